#include "TestApp.h"

#include "MemorySecretStore.h"

#include "app/WindowFlow.h"
#include "core/errors/AppException.h"
#include "core/net/ServiceConfig.h"
#include "core/settings/Preferences.h"
#include "core/storage/Database.h"
#include "core/storage/LocalDatabase.h"

#include <QDir>
#include <QStandardPaths>
#include <QWidget>

TestApp::TestApp(int &argc, char **argv)
    : App(argc, argv)
    , m_store(std::make_shared<MemorySecretStore>())
{
    setSecretStore(m_store);
    WindowFlow::Install(*this);
    // No test reaches the maker's service unless it starts one of its own.
    ServiceConfig::current().serviceUrl.clear();
}

TestApp::~TestApp() = default;

TestApp *TestApp::instance()
{
    return static_cast<TestApp *>(App::instance());
}

void TestApp::HandleError(const QString &kind, const QString &detail, const QString &place,
                          const std::exception *exception)
{
    // HandleError reads error_reporting itself; on a database that cannot be read
    // that read fails and reports again, which HandleError drops. Record only the
    // reports the program makes.
    const bool nested = place == QLatin1String("App.GetPref") && detail == Preferences::selectText("error_reporting");
    if (!nested)
        reports.append({kind, detail, place, exception != nullptr,
                        exception ? ExceptionInfo::of(*exception).message : QString()});
    App::HandleError(kind, detail, place, exception);
}

void TestApp::restart()
{
    DeleteWindows();
    DB.reset();
    api_token.clear();
    update_action_from_menu = false;
    resetQuitRequest();
    reports.clear();
}

void TestApp::removeData()
{
    restart();
    QDir(LocalDatabase::DataFolder()).removeRecursively();
}
