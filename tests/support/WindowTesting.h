#pragma once

#include "RecordingClipboard.h"
#include "RecordingDialogs.h"
#include "RecordingUrlOpener.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

// Helpers for tests that drive windows as a user does.
namespace WindowTesting {

// Shows, raises and activates the window; false when it never became active.
bool bringToFront(QWidget *window);

// A key as the platform delivers it: to the active window, whose focused widget
// sees it after the menu shortcuts had their chance.
void press(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Letters, digits and blanks typed one key at a time into the window.
void type(QWidget *window, const QString &text);

// Tells the program that the directory tables were rewritten, as the sync does
// when it ends (the persons are counted again), and waits until the window's
// index has been read again.
// False when it was not ready in time.
bool directoryRewritten();

// A fresh local database whose agreement and setup are done, then the given
// "key=value" settings.
void startSetUp(const QStringList &settings = {});

// Runs action inside the event loop, as a click would, then lets every event
// it posted be handled; true when that asked the program to quit (a last
// window closing does so by a posted event). The quit itself is held back.
bool quitsTheProgram(const std::function<void()> &action);

// Whether the first-run windows and the main window are on screen.
bool agreementShown();
bool setupShown();
bool mainWindowShown();

// "  " + the command-key text + digit, as the action buttons end their captions.
QString captionSuffix(const char *digit);

// Every seam a window talks to the outside through, recording: message boxes,
// opened addresses and the clipboard. Installed while it exists.
struct RecordedSeams
{
    RecordingDialogs dialogs;
    RecordingUrlOpener opened;
    RecordingClipboard clipboard;
};

} // namespace WindowTesting
