#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

// Message boxes of the program. The running program shows real ones; tests
// install their own Dialogs to answer and record them.
class Dialogs
{
public:
    struct Choice
    {
        QString title;
        QString text;
        QString informativeText;
        QStringList buttons;   // from left to right as the platform orders them
        int defaultButton = 0; // pressed by Return
        int escapeButton = -1; // pressed by Escape; -1: none
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };

    virtual ~Dialogs() = default;

    // A modal message with one OK button.
    virtual void message(const QString &text);
    // A modal choice; returns the index of the button pressed.
    virtual int choose(const Choice &choice);
    // The system's alert sound.
    virtual void alert();

    static Dialogs &current();
    // Installs the dialogs in use; null restores the real ones. Not owned.
    static void install(Dialogs *dialogs);
};
