/*
 * Prepares the Window1 action tests: a fixed directory of people, and a way to start actions by
 * name. Each run sets the services' download address. Each test removes stored data, opens it
 * again, sets a short code, adds six people and clears the reports made along the way. act looks a
 * name up in a static table of lambdas; each lambda calls one of the window's action methods or
 * triggers an item of the copy button's menu. act returns false for an unknown name.
 */
#include "Window1ActionsFixture.h"

#include "core/net/ServiceConfig.h"
#include "core/storage/Database.h"
#include "support/DirectoryFixture.h"
#include "support/Window1TestAccess.h"
#include "core/search/SearchSession.h"
#include "ui/search/Window1.h"

#include <QAction>
#include <QMap>
#include <QMenu>
#include <QToolButton>
#include <functional>

namespace {

// Items are matched by their data string, not their caption; returns null when none matches.
QAction *findCopyItem(const QString &text)
{
    for (QAction *item : Window1::instance()->BevelButtonCopy->menu()->actions()) {
        if (item->data().toString() == text)
            return item;
    }
    return nullptr;
}

// The actions the tables name, each started as the user starts it.
const QMap<QString, std::function<void(Window1 *)>> &actions()
{
    static const QMap<QString, std::function<void(Window1 *)>> table = {
        {"record", [](Window1 *w) { w->ActionPersonRecord(); }},
        {"iam", [](Window1 *w) { w->ActionAIMRecord(); }},
        // The portal button itself, and an item of its menu.
        {"portal", [](Window1 *w) { w->ActionPortal(QString()); }},
        {"portal x", [](Window1 *w) { w->ActionPortal("x"); }},
        {"impersonate", [](Window1 *w) { w->ActionImpersonate(); }},
        {"email", [](Window1 *w) { w->ActionEmail(); }},
        {"copy email", [](Window1 *) { findCopyItem("E-Mail")->trigger(); }},
        {"copy url", [](Window1 *) { findCopyItem("Record URL")->trigger(); }},
        {"support", [](Window1 *w) { w->_SupportMenu_Action(); }},
        {"update menu", [](Window1 *w) { w->_FileCheckforupdates_Action(); }},
        {"update", [](Window1 *w) { w->CheckAppUpdate(); }},
    };
    return table;
}

} // namespace

void Window1ActionsFixture::select(const QString &key, const QString &kind)
{
    Window1TestAccess::select(window(), key, kind);
}

QAction *Window1ActionsFixture::copyItem(const QString &text)
{
    return findCopyItem(text);
}

bool Window1ActionsFixture::act(const QString &name)
{
    // The table is built once, on first use, and shared by every later call.
    const auto action = actions().find(name);
    if (action == actions().end())
        return false;
    (*action)(window());
    return true;
}

void Window1ActionsFixture::initRun()
{
    Window1Fixture::initRun();
    m_runHooks->services().downloadUrl = "https://download.example.test/tessorin";
}

void Window1ActionsFixture::initTest()
{
    Window1Fixture::initTest();
    // Removing the data and opening again gives each test an empty store before the people are
    // added.
    app()->removeData();
    app()->Event_Open();
    app()->SetPref("short_code", "abc");
    Database &db = *app()->DB;
    DirectoryFixture::addPerson(db, {.first = "Jo", .last = "Doe", .email = "jdoe@school.org", .role = "facstaff",
                                     .key = "1001", .username = "jdoe"});
    DirectoryFixture::addPerson(db, {.first = "Kid", .last = "Doe", .email = "kid@school.org", .grade = "Grade 5",
                                     .role = "students", .key = "1002", .username = "kid"});
    DirectoryFixture::addPerson(db, {.first = "Pat", .last = "Doe", .email = "pat@home.org", .role = "parents",
                                     .key = "1003", .username = "pdoe"});
    DirectoryFixture::addPerson(db, {.first = "Al", .last = "Umnus", .email = "", .role = "alumni", .key = "1004",
                                     .username = "al"});
    // This person has a key with slashes, '?' and '#', a username with a space and a slash, and
    // two comma-joined email addresses.
    DirectoryFixture::addPerson(db, {.first = "Evil", .last = "Key", .email = "a@x.org,b@y.org", .role = "facstaff",
                                     .key = "9/9?x#y", .username = "e vil/1"});
    // A row the directory sent without a key: no action may ever reach it.
    DirectoryFixture::addPerson(db, {.first = "No", .last = "Key", .email = "stray@x.org", .role = "facstaff",
                                     .key = "", .username = "stray"});
    window()->Search()->RebuildEnded(true);
    // Reports made during setup are dropped so that each test sees only its own.
    app()->reports.clear();
}
