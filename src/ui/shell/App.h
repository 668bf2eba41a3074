#pragma once

#include "BuildConfig.h"
#include "core/errors/ErrorSink.h"

#include <QApplication>
#include <memory>

class Database;
class Navigator;
class PersonCount;
class ApiPassword;
class Preferences;
class SecretStore;
struct ExceptionInfo;

// The application object: one per process, created by main() before any window.
// Owns the connection to the local database and the settings and secrets the
// windows read.
class App : public QApplication, public ErrorSink
{
    Q_OBJECT

public:
    // The version is the project's, set in the top CMakeLists.txt: major,
    // minor, bug-fix, and the build number of a non-release build.
    static constexpr int MajorVersion = TESSORIN_VERSION_MAJOR;
    static constexpr int MinorVersion = TESSORIN_VERSION_MINOR;
    static constexpr int BugVersion = TESSORIN_VERSION_PATCH;
    static constexpr int NonReleaseVersion = TESSORIN_VERSION_TWEAK;
    static constexpr int StageCode = 3; // final release

    App(int &argc, char **argv);
    ~App() override;

    // The registered application object; never creates one.
    static App *instance();

    // The one connection to the local database, set by the Open event.
    std::shared_ptr<Database> DB;
    // The API password while the user keeps it out of the secret store.
    QString api_token;
    // True while an update check started from the File menu awaits its reply.
    bool update_action_from_menu = false;

    // Arranges the start-up to run once the event loop turns: the Open event, then
    // the main window's creation.
    void StartUp();
    // Prepares the database and the settings, then shows the first window.
    void Event_Open();
    void Event_Close();
    // Reports an exception nobody caught; the program runs on.
    bool Event_UnhandledException(const std::exception *exception);

    QString GetPref(const QString &key);
    void SetPref(const QString &key, const QString &value);
    QString GetAPIToken();
    // The settings store and the API password, as core code reads them.
    Preferences preferences();
    ApiPassword apiPassword();
    void CheckPref(const QString &key, const QString &defaultValue);
    void HandleUpdates();
    // The machine's serial number (where the platform has none, a value derived
    // from its machine identifier), or the empty text.
    QString GetDeviceID();
    // The one entry for reporting a failure. When error_reporting is "True" the
    // report is shown in the error-report window and written to the debug log;
    // otherwise nothing happens. Never throws; may be called from any thread.
    void HandleError(const QString &kind, const QString &detail, const QString &place,
                     const std::exception *exception) override;
    QString GetServiceURL();

    static QString GetCurrentVersion();
    static QString GetOS();
    static QString GetMenuModifierSymbol();
    // The serial number from the output of the registry command; when the command
    // failed, says so in a message box and gives the empty text.
    static QString SerialNumberFromCommand(int exitCode, const QByteArray &output);

    void Constructor();

    // Ends the event loop with the given status. Also records the request, so that
    // a quit asked for before the loop runs is not lost. First asks the windows
    // that may refuse to close to close; when one refuses, the program runs on.
    void Quit(int exitCode);
    // Asks the windows that may refuse to close (the preferences window) to
    // close as quitting does; false when one refused.
    bool CloseWindowsToQuit();
    bool quitRequested() const { return m_quitRequested; }
    int requestedExitCode() const { return m_exitCode; }
    void resetQuitRequest()
    {
        m_quitRequested = false;
        m_exitCode = 0;
    }

    // How windows reach one another: the composition root installs it before the
    // start-up runs. Until then a navigator without other windows answers.
    void setNavigator(std::unique_ptr<Navigator> navigator);
    Navigator &navigator() const { return *m_navigator; }

    // The number of persons in the cached directory, kept where it changes.
    PersonCount &personCount() const { return *m_personCount; }

    // The secret store in use (the platform's, or a test's).
    void setSecretStore(std::shared_ptr<SecretStore> store);
    SecretStore *secretStore() const { return m_secretStore.get(); }

    QString DatabaseFile() const;
    // Closes every window at once, as quitting does.
    static void DeleteWindows();

    bool notify(QObject *receiver, QEvent *event) override;

private:
    bool OpenDatabase();
    void Report(const QString &kind, const QString &detail, const QString &place, const ExceptionInfo *exception,
                bool damage);
    // Damage met once the database is open: the first time in a run of the
    // program, the user is offered to set the file aside and start over. True
    // when that was chosen (no report follows then).
    bool OfferSetAside(const QString &cause);
    // Once no nested event loop runs: closes every window and the database,
    // sets the file aside with its key and runs the start-up again.
    void StartOverSoon(const QByteArray &key);
    void StartOver(const QByteArray &key);

    std::shared_ptr<SecretStore> m_secretStore;
    std::unique_ptr<Navigator> m_navigator;
    PersonCount *m_personCount = nullptr;
    // The start-up is opening the database (or setting it aside): its boxes
    // tell the user what fails, and no setting can be read from it meanwhile.
    bool m_openingDatabase = false;
    bool m_readingErrorSetting = false;
    bool m_errorSettingFailed = false;
    int m_reportDepth = 0;
    // The database opened at start-up is in use (damage met now is offered a set-aside).
    bool m_databaseInUse = false;
    bool m_setAsideOffered = false;
    bool m_quitRequested = false;
    int m_exitCode = 0;
};
