/*
 * Prepares the program for the events tests. startReady wipes the data and opens it, marks the
 * agreement and setup as done, sets the short code and any extra "key=value" settings, and adds
 * two people and a course. It then restarts and opens again. initRun adds a support mailbox to the
 * run's service addresses, and cleanupTest restarts the program after each test.
 */
#include "Window1EventsFixture.h"

#include "core/net/ServiceConfig.h"
#include "core/storage/Database.h"
#include "support/DirectoryFixture.h"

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
    // The restart and the second open come after the rows and settings are written, so the window
    // starts on a database that already holds them.
    app()->restart();
    app()->Event_Open();
}

void Window1EventsFixture::initRun()
{
    Window1Fixture::initRun();
    m_runHooks->services().supportMailbox = "help@maker.test";
}

void Window1EventsFixture::cleanupTest()
{
    Window1Fixture::cleanupTest();
    app()->restart();
}
