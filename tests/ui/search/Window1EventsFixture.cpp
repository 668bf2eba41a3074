#include "Window1EventsFixture.h"

#include "core/net/ServiceConfig.h"
#include "core/storage/Database.h"
#include "support/DirectoryFixture.h"
#include "support/TestApp.h"
#include "support/TestTls.h"
#include "ui/search/Window1.h"

TestApp *Window1EventsFixture::app()
{
    return TestApp::instance();
}

Window1 *Window1EventsFixture::window()
{
    return Window1::instance();
}

void Window1EventsFixture::startReady(const QStringList &settings)
{
    app()->removeData();
    app()->Event_Open();
    app()->SetPref("eula_accept", "True");
    app()->SetPref("setup_done", "True");
    app()->SetPref("short_code", "abc");
    for (const QString &setting : settings)
        app()->SetPref(setting.section('=', 0, 0), setting.section('=', 1));
    Database &db = *app()->DB;
    DirectoryFixture::addPerson(db, {.first = "Anna", .last = "Lee", .email = "alee@school.org", .role = "facstaff",
                                     .key = "1001", .username = "alee"});
    DirectoryFixture::addPerson(db, {.first = "Ben", .last = "Leeds", .email = "ben@home.org", .role = "parents",
                                     .key = "1002", .username = "bleeds"});
    DirectoryFixture::addCourse(db, "c-9", "LIT", "Leeward Literature");
    app()->restart();
    app()->Event_Open();
}

void Window1EventsFixture::initRun()
{
    m_runHooks.emplace();
    ServiceConfig &config = m_runHooks->services();
    config.adminBaseUrl = kAdmin;
    config.portalsBaseUrl = kPortals;
    config.supportMailbox = "help@maker.test";
    config.extraCaFile = TestTls::trustedCaFile();
}

void Window1EventsFixture::initTest()
{
    m_seams = std::make_unique<WindowTesting::RecordedSeams>();
    m_hooks.emplace();
    m_hooks->services().serviceUrl.clear();
}

void Window1EventsFixture::cleanupTest()
{
    m_hooks.reset();
    m_seams.reset();
    app()->restart();
}
