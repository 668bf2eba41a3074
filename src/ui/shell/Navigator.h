#pragma once

#include <QStringList>

class QNetworkAccessManager;
class QWidget;
class SearchSession;
class SyncListener;

// What a window asks of the program's other windows. Windows never include one
// another's headers: they say here what happened, and the composition root
// (installed on the application object) decides which window shows next and
// passes things on. The base answers as a program without other windows would,
// which is what a test of a lone window gets.
class Navigator
{
public:
    virtual ~Navigator() = default;

    // Where the user is on the way to the search window.
    enum class Step {
        Start,             // the local database is open and its settings are in place
        AgreementAccepted, // the agreement window closed on Accept
        SetupDone,         // the setup assistant closed on "Done!"
    };
    // Shows the window that comes after this step.
    virtual void ShowNext(Step) { }
    // The main window exists from here on, shown or not (the start-up's last step).
    virtual void MainWindowNeeded() { }

    // Menu commands that open another window.
    virtual void ShowPreferences() { }
    virtual void ShowAbout() { }

    // The preferences stored a new list of portal suffixes.
    virtual void PortalSuffixesSaved(const QStringList &) { }

    // Whether the program has a search window, made or still to be made: the
    // required settings are checked, and the count of persons shown, as it does.
    virtual bool HasSearchWindow() const { return false; }
    // The parties of a directory sync that the windows hold, each of which
    // hears the sync's events; none while its window does not exist, and
    // asking creates no window.
    // The search window, which draws the sync from its events.
    virtual SyncListener *SearchWindow() { return nullptr; }
    // The search window's search, which drops what it reads when the sync
    // starts and searches the directory again when it ends.
    virtual SearchSession *Search() { return nullptr; }
    // The connection the directory sync's requests go through; none without a
    // search window (the sync panel then has one of its own).
    virtual QNetworkAccessManager *DirectoryConnection() { return nullptr; }
    // The setup assistant's side of a directory sync (a completed one with
    // people in the directory opens the way on); none without the assistant.
    virtual SyncListener *SetupAssistant() { return nullptr; }

    // Asks the windows that may refuse to close to close, as quitting does, and
    // lets the setup assistant's panel save; false when one refused.
    virtual bool CloseWindowsToQuit() { return true; }
    // Shows a report in the error-report window, brought to the front.
    virtual void ShowErrorReport(const QString &) { }
    // Gives the keyboard back to a window after the one above it closed.
    virtual void HandKeyboardTo(QWidget *window);
};
