#include "App.h"

#include "Navigator.h"
#include "WindowActivation.h"

#include "core/errors/DebugLog.h"
#include "core/errors/ErrorReport.h"
#include "core/errors/Exceptions.h"
#include "core/errors/Guard.h"
#include "core/net/ServiceConfig.h"
#include "core/secrets/SecretStore.h"
#include "core/settings/Preferences.h"
#include "core/settings/SettingKeys.h"
#include "core/storage/Database.h"
#include "core/storage/LocalDatabase.h"
#include "core/storage/PersonCount.h"
#include "core/storage/StartupFault.h"
#include "core/sync/ApiPassword.h"
#include "ui/desktop/Dialogs.h"
#include "ui/desktop/Pictures.h"
#include "ui/startup/StartupDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <optional>

App::App(int &argc, char **argv)
    : QApplication(argc, argv)
    , m_navigator(std::make_unique<Navigator>())
    , m_personCount(new PersonCount([this] { return DB; }, this, this))
{
    Constructor();
    setApplicationName(QStringLiteral("Tessorin"));
    setApplicationDisplayName(QStringLiteral("Tessorin"));
    setApplicationVersion(GetCurrentVersion());
    // Every window shows the program's icon; the desktop finds the launcher entry
    // (tessorin.desktop) by this name.
    setWindowIcon(appicon100());
    setDesktopFileName(QStringLiteral("tessorin"));
#ifdef Q_OS_MACOS
    // One menu bar serves the whole program; it stays when the last window closes.
    setQuitOnLastWindowClosed(false);
#else
    setQuitOnLastWindowClosed(true);
#endif
    Guard::setHandler([this](const std::exception *e) { Event_UnhandledException(e); });
    connect(this, &QCoreApplication::aboutToQuit, this, [this] { Event_Close(); });
    // When a window or box closes, the window it came from gets the keyboard back.
    auto *activation = new WindowActivation(this);
    activation->setHandOver([this](QWidget *window) { navigator().HandKeyboardTo(window); });
    installEventFilter(activation);
}

App::~App()
{
    Guard::setHandler({});
    // Windows go before the application object they belong to.
    DeleteWindows();
}

void App::DeleteWindows()
{
    // Menus and popups are top-level too but belong to a window: delete only
    // windows without a parent, and each once.
    QList<QPointer<QWidget>> windows;
    for (QWidget *widget : topLevelWidgets()) {
        if (!widget->parentWidget())
            windows.append(widget);
    }
    for (const QPointer<QWidget> &window : windows)
        delete window.data();
}

App *App::instance()
{
    return qobject_cast<App *>(QCoreApplication::instance());
}

void App::Constructor()
{
}

QString App::GetCurrentVersion()
{
    return QStringLiteral("%1.%2.%3").arg(MajorVersion).arg(MinorVersion).arg(BugVersion);
}

QString App::GetOS()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("Mac");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#else
    return QStringLiteral("Unknown");
#endif
}

QString App::GetMenuModifierSymbol()
{
#ifdef Q_OS_MACOS
    return QString(QChar(0x2318));
#else
    return QStringLiteral("Ctrl+");
#endif
}

QString App::GetServiceURL()
{
    return ServiceConfig::current().serviceUrl;
}

void App::setSecretStore(std::shared_ptr<SecretStore> store)
{
    m_secretStore = std::move(store);
}

QString App::DatabaseFile() const
{
    return QDir(LocalDatabase::DataFolder()).filePath(LocalDatabase::FileName());
}

Preferences App::preferences()
{
    return Preferences(DB.get(), this);
}

QString App::GetPref(const QString &key)
{
    return preferences().GetPref(key);
}

void App::SetPref(const QString &key, const QString &value)
{
    preferences().SetPref(key, value);
}

void App::CheckPref(const QString &key, const QString &defaultValue)
{
    preferences().CheckPref(key, defaultValue);
}

QString App::GetAPIToken()
{
    return apiPassword().Read();
}

ApiPassword App::apiPassword()
{
    return ApiPassword(preferences(), m_secretStore.get(), api_token);
}

void App::HandleUpdates()
{
    // The place for changes to an existing database; there are none yet.
}

QString App::GetDeviceID()
{
#ifdef Q_OS_MACOS
    // The platform device's entry of the I/O registry names the serial number.
    QProcess ioreg;
    ioreg.start(QStringLiteral("/usr/sbin/ioreg"), {QStringLiteral("-c"), QStringLiteral("IOPlatformExpertDevice"),
                                                    QStringLiteral("-d"), QStringLiteral("2")});
    int exitCode = -1;
    if (ioreg.waitForStarted(5000) && ioreg.waitForFinished(10000) && ioreg.exitStatus() == QProcess::NormalExit)
        exitCode = ioreg.exitCode();
    if (ioreg.state() != QProcess::NotRunning) {
        ioreg.kill();
        ioreg.waitForFinished(1000);
    }
    return SerialNumberFromCommand(exitCode, ioreg.readAllStandardOutput());
#else
    // The machine id is to be kept confidential: reports carry a value derived from it.
    return ErrorReport::DerivedDeviceId(QSysInfo::machineUniqueId());
#endif
}

QString App::SerialNumberFromCommand(int exitCode, const QByteArray &output)
{
    if (exitCode != 0) {
        Dialogs::current().message(QStringLiteral("Could not get Mac serial number: ") + QString::number(exitCode));
        return QString();
    }
    return ErrorReport::SerialNumberFromRegistry(QString::fromUtf8(output));
}

void App::HandleError(const QString &kind, const QString &detail, const QString &place,
                      const std::exception *exception)
{
    try {
        if (QThread::currentThread() != thread()) {
            // Windows and the database belong to the main thread: the report goes there.
            std::optional<ExceptionInfo> info;
            if (exception)
                info = ExceptionInfo::of(*exception);
            const bool damage = exception && StartupFault::showsDamage(*exception);
            QMetaObject::invokeMethod(
                this,
                [this, kind, detail, place, info, damage] {
                    Report(kind, detail, place, info ? &*info : nullptr, damage);
                },
                Qt::QueuedConnection);
            return;
        }
        if (!exception) {
            Report(kind, detail, place, nullptr, false);
            return;
        }
        const ExceptionInfo info = ExceptionInfo::of(*exception);
        Report(kind, detail, place, &info, StartupFault::showsDamage(*exception));
    } catch (...) {
        DebugLog::write(QStringLiteral("The error report could not be made."));
    }
}

void App::Report(const QString &kind, const QString &detail, const QString &place, const ExceptionInfo *exception,
                 bool damage)
{
    // Reading the setting can fail and report itself again: such a report, made
    // while the setting is being read, ends here. Reports that arrive while one is
    // being shown (from a nested event loop, say) are shown up to a few levels deep.
    constexpr int MaxNestedReports = 3;
    if (m_readingErrorSetting) {
        m_errorSettingFailed = true;
        return;
    }
    QString body;
    try {
        // While the start-up opens the database, the box it shows tells what
        // failed, and the report's setting (and the window's) could only be
        // read from a file that is not open, or one about to be set aside: the
        // report goes to the debug log alone.
        if (m_openingDatabase) {
            DebugLog::write(ErrorReport::Body(kind, detail, place, exception));
            return;
        }
        // Damage the start-up did not meet: the file may be set aside instead.
        if (damage && exception && OfferSetAside(exception->message))
            return;
        if (m_reportDepth >= MaxNestedReports) {
            DebugLog::write(ErrorReport::Body(kind, detail, place, exception));
            return;
        }
        const QScopedValueRollback depth(m_reportDepth, m_reportDepth + 1);
        QString setting;
        bool unreadable = false;
        {
            const QScopedValueRollback reading(m_readingErrorSetting, true);
            m_errorSettingFailed = false;
            try {
                setting = GetPref(SettingKeys::ErrorReporting);
            } catch (const std::exception &) {
                unreadable = true;
            }
            unreadable = unreadable || m_errorSettingFailed;
        }
        // A setting that cannot be read does not silence the report: the user
        // must learn why nothing works.
        if (!unreadable && !SettingKeys::ErrorReporting.isOn(setting))
            return;
        body = ErrorReport::Body(kind, detail, place, exception);
        navigator().ShowErrorReport(body);
        DebugLog::write(body);
    } catch (const std::exception &e) {
        DebugLog::write(QStringLiteral("The error report could not be shown: ") + QString::fromUtf8(e.what())
                        + QLatin1Char('\n') + body);
    } catch (...) {
        DebugLog::write(QStringLiteral("The error report could not be shown.\n") + body);
    }
}

bool App::Event_UnhandledException(const std::exception *exception)
{
    try {
        if (!exception) {
            DebugLog::write(QStringLiteral("An exception of an unknown type was not handled."));
            return true;
        }
        HandleError(ExceptionInfo::of(*exception).className, QStringLiteral("Unhandled Excpetion"),
                    QStringLiteral("App.UnhandledException"), exception);
    } catch (...) {
        // Reporting never throws back into the event loop.
    }
    return true;
}

bool App::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        Event_UnhandledException(&e);
    } catch (...) {
        Event_UnhandledException(nullptr);
    }
    return false;
}

bool App::CloseWindowsToQuit()
{
    return navigator().CloseWindowsToQuit();
}

void App::setNavigator(std::unique_ptr<Navigator> navigator)
{
    m_navigator = navigator ? std::move(navigator) : std::make_unique<Navigator>();
}

void App::Quit(int exitCode)
{
    if (!CloseWindowsToQuit())
        return;
    m_quitRequested = true;
    m_exitCode = exitCode;
    QCoreApplication::exit(exitCode);
}

void App::Event_Close()
{
}

void App::StartUp()
{
    QTimer::singleShot(0, this, [this] {
        Guard::run([this] { Event_Open(); });
        if (!m_quitRequested)
            Guard::run([this] { navigator().MainWindowNeeded(); });
    });
}

void App::Event_Open()
{
    // A message box closed before any other window is shown must not count as
    // the last window closing.
    const bool quitOnLastWindow = quitOnLastWindowClosed();
    setQuitOnLastWindowClosed(false);
    const auto restore = qScopeGuard([quitOnLastWindow] { setQuitOnLastWindowClosed(quitOnLastWindow); });

    // Each start may offer to set a file that turns out damaged aside once.
    m_databaseInUse = false;
    m_setAsideOffered = false;
    if (!OpenDatabase())
        return;
    m_databaseInUse = true;
    // The persons of the file just opened are counted off the main thread:
    // the first window never waits for a read of the whole directory.
    m_personCount->CountSoon();

    navigator().ShowNext(Navigator::Step::Start);
}

bool App::OpenDatabase()
{
    StartupDatabase startup(m_secretStore.get(), this);
    StartupDatabase::Outcome outcome;
    {
        const QScopedValueRollback opening(m_openingDatabase, true);
        outcome = startup.Open(DatabaseFile(), DB);
    }
    if (!outcome.opened) {
        Quit(1);
        return false;
    }
    if (outcome.existing)
        HandleUpdates();
    return true;
}
