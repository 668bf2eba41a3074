/*
 * Tests the search window's record actions from end to end. Before each test, init rebuilds a
 * database of six people of several kinds. One of them has a key and user name full of URL
 * characters, and one row has no key at all. Each test selects a record as a pick does, starts an
 * action through the same call the user's button or menu makes, and checks the recorded seams
 * (addresses opened, messages and choice dialogs, clipboard texts) along with the program's error
 * reports. The update-check tests run a local HTTPS server and wait for the window's network
 * manager to finish. initTestCase sets the addresses for the whole run, and each test changes them
 * only through its own hooks.
 */
#include "core/errors/DebugLog.h"
#include "core/net/ServiceConfig.h"
#include "core/search/ResultListModel.h"
#include "core/storage/Database.h"
#include "support/DirectoryFixture.h"
#include "support/HttpsFakeServer.h"
#include "support/TestApp.h"
#include "support/TestHooks.h"
#include "support/TestTls.h"
#include "support/Window1TestAccess.h"
#include "support/WindowTesting.h"
#include "ui/search/Window1.h"

#include <QLabel>
#include <QMap>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include <optional>

using namespace WindowTesting;

namespace {

// The expected addresses in the tables below are built from these two bases.
const QString kAdmin = "https://admin.example.test/";
const QString kPortals = "https://portals.example.test/";

TestApp *app()
{
    return TestApp::instance();
}

Window1 *window()
{
    return Window1::instance();
}

// Makes the record the selected one, as a pick does; the cases include keys
// without a row and kinds no pick gives.
void select(const QString &key, const QString &kind)
{
    Window1TestAccess::select(window(), key, kind);
}

// Matches menu items on their data, not their visible text, and returns null when no item matches.
QAction *copyItem(const QString &text)
{
    for (QAction *item : window()->BevelButtonCopy->menu()->actions()) {
        if (item->data().toString() == text)
            return item;
    }
    return nullptr;
}

// The actions the tables name, each started as the user starts it.
const QMap<QString, std::function<void(Window1 *)>> &actions()
{
    // Built once, on the first call. The keys are the action names used by the data tables.
    static const QMap<QString, std::function<void(Window1 *)>> table = {
        {"record", [](Window1 *w) { w->ActionPersonRecord(); }},
        {"iam", [](Window1 *w) { w->ActionAIMRecord(); }},
        // The portal button itself, and an item of its menu.
        {"portal", [](Window1 *w) { w->ActionPortal(QString()); }},
        {"portal x", [](Window1 *w) { w->ActionPortal("x"); }},
        {"impersonate", [](Window1 *w) { w->ActionImpersonate(); }},
        {"email", [](Window1 *w) { w->ActionEmail(); }},
        {"copy email", [](Window1 *) { copyItem("E-Mail")->trigger(); }},
        {"copy url", [](Window1 *) { copyItem("Record URL")->trigger(); }},
        {"support", [](Window1 *w) { w->_SupportMenu_Action(); }},
        {"update menu", [](Window1 *w) { w->_FileCheckforupdates_Action(); }},
        {"update", [](Window1 *w) { w->CheckAppUpdate(); }},
    };
    return table;
}

// Starts the named action on the window; false for a name the table lacks.
bool act(const QString &name)
{
    const auto action = actions().find(name);
    if (action == actions().end())
        return false;
    (*action)(window());
    return true;
}

} // namespace

class Window1ActionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void addresses_data();
    void addresses();
    void withoutARecord_nothingIsOpened_data();
    void withoutARecord_nothingIsOpened();
    void email_onlyASingleAddressIsOpened_data();
    void email_onlyASingleAddressIsOpened();
    void failedLookup_isShownAndNothingIsOpened();
    void portalMenu_passesItsSuffix();
    void copyMenu_data();
    void copyMenu();
    void keyLabelClick_copiesAndFades();
    void updateCheck_data();
    void updateCheck();
    void updateCheck_failuresToReachTheService_data();
    void updateCheck_failuresToReachTheService();
    void unconfiguredServices_sayNotSetUp_data();
    void unconfiguredServices_sayNotSetUp();

private:
    std::unique_ptr<RecordedSeams> m_seams;
    // Hooks of the whole run, and of the current test.
    std::optional<TestHooks> m_runHooks;
    std::optional<TestHooks> m_hooks;
};

void Window1ActionsTest::initTestCase()
{
    // The run's hooks live until the process ends. The download address set here is the one a
    // taken update opens.
    m_runHooks.emplace();
    ServiceConfig &config = m_runHooks->services();
    config.adminBaseUrl = kAdmin;
    config.portalsBaseUrl = kPortals;
    config.downloadUrl = "https://download.example.test/tessorin";
    config.extraCaFile = TestTls::trustedCaFile();
}

void Window1ActionsTest::init()
{
    m_seams = std::make_unique<RecordedSeams>();
    m_hooks.emplace();
    // No test reaches the update service unless it sets a server's address.
    m_hooks->services().serviceUrl.clear();
    // Every test starts from empty data, opened afresh.
    app()->removeData();
    app()->Event_Open();
    // The short code "abc" appears in every expected address as "abc/".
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
    // A key holding "/", "?" and "#", a user name holding a blank and "/", and an e-mail field
    // holding two addresses. The tests expect every action to encode or refuse these.
    DirectoryFixture::addPerson(db, {.first = "Evil", .last = "Key", .email = "a@x.org,b@y.org", .role = "facstaff",
                                     .key = "9/9?x#y", .username = "e vil/1"});
    // A row the directory sent without a key: no action may ever reach it.
    DirectoryFixture::addPerson(db, {.first = "No", .last = "Key", .email = "stray@x.org", .role = "facstaff",
                                     .key = "", .username = "stray"});
    window()->CacheRebuildEnded();
    // Reports left over from setup are dropped, so each test counts only the reports its actions
    // cause.
    app()->reports.clear();
}

void Window1ActionsTest::cleanup()
{
    // The test's hooks are dropped before its seams.
    m_hooks.reset();
    m_seams.reset();
}

void Window1ActionsTest::addresses_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("settings"); // key=value pairs
    QTest::addColumn<QString>("opened");
    QTest::newRow("course page") << "1234" << "course" << "record" << QStringList()
                                 << kAdmin + "abc/#/detail/course/1234";
    // The kind is lowercased in the address.
    QTest::newRow("course page, other case") << "1234" << "Course" << "record" << QStringList()
                                             << kAdmin + "abc/#/detail/course/1234";
    QTest::newRow("class page") << "77" << "class" << "record" << QStringList() << kAdmin + "abc/#/detail/class/77";
    // A grade kind opens a person page.
    QTest::newRow("person page, grade") << "1002" << "Grade 5" << "record" << QStringList()
                                        << kAdmin + "abc/#/detail/person/1002";
    // With an empty short code, only "/#/detail/person/1001" follows the base, so the address gets
    // two slashes in a row.
    QTest::newRow("empty short code") << "1001" << "facstaff" << "record" << QStringList({"short_code="})
                                      << kAdmin + "/#/detail/person/1001";
    QTest::newRow("iam record") << "1001" << "facstaff" << "iam" << QStringList()
                                << kAdmin + "abc/#/detail/person-account/1001";
    QTest::newRow("portal, empty suffix") << "1001" << "facstaff" << "portal" << QStringList()
                                          << kPortals + "jdoe@abc/";
    // A grade kind takes the students' domain, and the short code follows after a second "@":
    // "kid" + "@students.org" + "@abc/".
    QTest::newRow("portal, grade kind takes the students domain")
        << "1002" << "Grade 5" << "portal"
        << QStringList({"append_domain_username_students=students.org", "append_domain_username_facstaff=staff.org"})
        << kPortals + "kid@students.org@abc/";
    QTest::newRow("impersonation, parents domain: two @")
        << "1003" << "parents" << "impersonate" << QStringList({"append_domain_username_parents=home.org"})
        << kAdmin + "pdoe@home.org@abc/#/homepage/main";
    // The kind's case does not matter when choosing the domain setting.
    QTest::newRow("kind in other case picks the same domain")
        << "1003" << "PARENTS" << "impersonate" << QStringList({"append_domain_username_parents=home.org"})
        << kAdmin + "pdoe@home.org@abc/#/homepage/main";
    QTest::newRow("alumni use the students domain")
        << "1004" << "alumni" << "portal" << QStringList({"append_domain_username_students=students.org"})
        << kPortals + "al@students.org@abc/";
    QTest::newRow("user name from email_1") << "1001" << "facstaff" << "portal" << QStringList({"username=email_1"})
                                            << kPortals + "jdoe@school.org@abc/";
    // A setting that names no known column falls back to the username column.
    QTest::newRow("unknown user-name column reads username")
        << "1001" << "facstaff" << "portal" << QStringList({"username=first_name FROM people --"})
        << kPortals + "jdoe@abc/";
    // The key is percent-encoded: "/" becomes %2F, "?" becomes %3F and "#" becomes %23.
    QTest::newRow("hostile key") << "9/9?x#y" << "facstaff" << "record" << QStringList()
                                 << kAdmin + "abc/#/detail/person/9%2F9%3Fx%23y";
    // The user name is encoded the same way: the blank becomes %20 and "/" becomes %2F.
    QTest::newRow("hostile user name") << "9/9?x#y" << "facstaff" << "impersonate" << QStringList()
                                       << kAdmin + "e%20vil%2F1@abc/#/homepage/main";
    QTest::newRow("e-mail") << "1001" << "facstaff" << "email" << QStringList() << "mailto:jdoe@school.org";
    // An empty e-mail address still opens a bare "mailto:".
    QTest::newRow("empty e-mail") << "1004" << "alumni" << "email" << QStringList() << "mailto:";
}

void Window1ActionsTest::addresses()
{
    QFETCH(QString, key);
    QFETCH(QString, kind);
    QFETCH(QString, action);
    QFETCH(QStringList, settings);
    QFETCH(QString, opened);
    // section splits at the first "=". "short_code=" gives an empty value, and
    // "username=first_name FROM people --" keeps everything after the "=" as the value.
    for (const QString &setting : settings)
        app()->SetPref(setting.section('=', 0, 0), setting.section('=', 1));
    select(key, kind);
    QVERIFY2(act(action), qPrintable(action));
    // Exactly one address is opened, with no message and no report.
    QCOMPARE(m_seams->opened.addresses, QStringList({opened}));
    QCOMPARE(m_seams->dialogs.messages, QStringList());
    QCOMPARE(app()->reports.size(), 0);
}

void Window1ActionsTest::withoutARecord_nothingIsOpened_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");
    QTest::newRow("record") << "record" << "No Match";
    QTest::newRow("iam") << "iam" << "No Match";
    QTest::newRow("portal") << "portal x" << "No Match";
    QTest::newRow("impersonate") << "impersonate" << "No Match";
    QTest::newRow("e-mail, person kind still selected") << "email" << "No Match";
    QTest::newRow("copy e-mail, person kind still selected") << "copy email" << "No Match";
}

void Window1ActionsTest::withoutARecord_nothingIsOpened()
{
    QFETCH(QString, action);
    QFETCH(QString, message);
    // An empty key with a person kind: the kind alone must not let any action through.
    select("", "facstaff");
    QVERIFY2(act(action), qPrintable(action));
    QCOMPARE(m_seams->dialogs.messages, QStringList({message}));
    QCOMPARE(m_seams->opened.addresses, QStringList());
    QCOMPARE(m_seams->clipboard.texts, QStringList());
}

void Window1ActionsTest::email_onlyASingleAddressIsOpened_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("opened");
    QTest::newRow("ordinary") << "ann@school.org" << true;
    QTest::newRow("two addresses") << "a@x.org,b@y.org" << false;
    QTest::newRow("extra headers") << "a@x.org?bcc=spy@evil.org" << false;
    QTest::newRow("line break") << "a@x.org\r\nBcc: spy@evil.org" << false;
    QTest::newRow("encoded comma") << "a@x.org%2Cb@y.org" << false;
    QTest::newRow("encoded header") << "a@x.org%0ABcc:c@z.org" << false;
}

void Window1ActionsTest::email_onlyASingleAddressIsOpened()
{
    QFETCH(QString, email);
    QFETCH(bool, opened);
    // The address is bound as a parameter, so every test row's text reaches the column exactly as
    // written.
    Statement s = app()->DB->prepare("UPDATE people SET email_1 = ?1 WHERE person_pk = '1001'");
    s.bindText(1, email);
    s.execute();
    select("1001", "facstaff");
    window()->ActionEmail();
    // Only a plain single address is opened. Any other value opens nothing and shows one message.
    QCOMPARE(m_seams->opened.addresses, opened ? QStringList({"mailto:" + email}) : QStringList());
    QCOMPARE(m_seams->dialogs.messages.size(), opened ? 0 : 1);

    // E-mail for a course or a class does nothing at all.
    m_seams->dialogs.messages.clear();
    // E-mail for a course shows no message at all.
    select("1234", "course");
    window()->ActionEmail();
    QCOMPARE(m_seams->dialogs.messages, QStringList());
}

void Window1ActionsTest::failedLookup_isShownAndNothingIsOpened()
{
    select("5555", "facstaff"); // no row for this key
    window()->ActionPortal(QString());
    window()->ActionEmail();
    // Each action shows the not-found message once when the key has no row.
    QCOMPARE(m_seams->dialogs.messages, QStringList({"Error. User Email Not Found", "Error. User Email Not Found"}));
    QCOMPARE(m_seams->opened.addresses, QStringList());

    m_seams->dialogs.messages.clear();
    // With the table gone, the lookup fails; that failure is shown to the user and also raises one
    // report, naming the query and the place it ran.
    app()->DB->execute("DROP TABLE people;");
    select("1001", "facstaff");
    window()->ActionImpersonate();
    QCOMPARE(m_seams->dialogs.messages, QStringList({"Error. User Email Not Found"}));
    QCOMPARE(m_seams->opened.addresses, QStringList());
    QCOMPARE(app()->reports.size(), 1);
    QCOMPARE(app()->reports[0].detail, QString("SELECT username FROM people WHERE person_pk = '1001'"));
    QCOMPARE(app()->reports[0].place, QString("Window1.GetUsernameFromPersonPK"));
}

void Window1ActionsTest::portalMenu_passesItsSuffix()
{
    // The trailing comma gives a third, empty suffix. The window is restarted and opened again so
    // its menu is rebuilt from the setting.
    app()->SetPref("portal_sufixes", "staff home,parents & more,");
    app()->restart();
    app()->Event_Open();
    Window1 *w = window();
    QMenu *menu = w->BevelButtonPortal->menu();
    QVERIFY(menu);
    QStringList items;
    for (QAction *item : menu->actions())
        items.append(item->data().toString());
    // Suffixes are kept in order and as written, including the trailing empty one.
    QCOMPARE(items, QStringList({"staff home", "parents & more", ""}));

    select("1001", "facstaff");
    w->EnableActions();
    menu->actions().at(1)->trigger();
    w->BevelButtonPortal->click();
    // The menu item appends its suffix raw after "jdoe@abc/". The button itself uses the empty
    // suffix, so its address ends in "/".
    QCOMPARE(m_seams->opened.addresses, QStringList({kPortals + "jdoe@abc/parents & more", kPortals + "jdoe@abc/"}));
}

void Window1ActionsTest::copyMenu_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("copied");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("key") << "1001" << "facstaff" << "Record PK" << QStringList({"1001"}) << QStringList();
    QTest::newRow("class page") << "77" << "class" << "Record URL"
                                << QStringList({kAdmin + "abc/#/detail/class/77"}) << QStringList();
    QTest::newRow("e-mail") << "1003" << "parents" << "E-Mail" << QStringList({"pat@home.org"}) << QStringList();
    QTest::newRow("e-mail of a course") << "1234" << "course" << "E-Mail" << QStringList()
                                        << QStringList({"No email for this record type"});
    // An empty key shows the no-match message for any kind.
    QTest::newRow("key, none selected") << "" << "course" << "Record PK" << QStringList() << QStringList({"No Match"});
    QTest::newRow("page, none selected") << "" << "facstaff" << "Record URL" << QStringList()
                                         << QStringList({"No Match"});
    // A key with no row shows the not-found message and copies nothing.
    QTest::newRow("e-mail, no row") << "4242" << "facstaff" << "E-Mail" << QStringList()
                                    << QStringList({"Error. User Email Not Found"});
}

void Window1ActionsTest::copyMenu()
{
    QFETCH(QString, key);
    QFETCH(QString, kind);
    QFETCH(QString, item);
    QFETCH(QStringList, copied);
    QFETCH(QStringList, messages);
    select(key, kind);
    copyItem(item)->trigger();
    QCOMPARE(m_seams->clipboard.texts, copied);
    QCOMPARE(m_seams->dialogs.messages, messages);
    // Copying from the menu never starts the fade timer; only a click on the key label does.
    QVERIFY(!window()->Timer1->isActive());
}

void Window1ActionsTest::keyLabelClick_copiesAndFades()
{
    Window1 *w = window();
    w->show();
    // An empty label copies nothing.
    QTest::mouseClick(w->SelectedPKLabel, Qt::LeftButton);
    QCOMPARE(m_seams->clipboard.texts, QStringList());
    QVERIFY(!w->Timer1->isActive());

    select("12345", "facstaff");
    // The clipboard is expected to receive "12345", not the label's whole text.
    w->SelectedPKLabel->setText("Record ID: 12345");
    // Two rounds show that the second copy starts a fresh fade.
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(w->SelectedPKLabel, Qt::LeftButton);
        QCOMPARE(m_seams->clipboard.texts.size(), round + 1);
        QCOMPARE(m_seams->clipboard.texts.last(), QString("12345"));
        QVERIFY(!w->SelectedPKLabel->isVisible());
        QVERIFY(w->CopiedLabel1->isVisible());
        QVERIFY(w->Timer1->isActive());
        QCOMPARE(w->CopiedLabel1->palette().color(QPalette::WindowText).alpha(), 255);

        w->Timer1->stop(); // the test drives the ticks
        // 254 ticks take the label's alpha from 255 down to 1, one step per tick.
        for (int tick = 0; tick < 254; ++tick)
            w->Timer1_Action();
        QVERIFY(w->CopiedLabel1->isVisible());
        QCOMPARE(w->CopiedLabel1->palette().color(QPalette::WindowText).alpha(), 1);
        // The timer is restarted so the 255th tick can be seen to stop it.
        w->Timer1->start();
        w->Timer1_Action(); // the 255th tick ends the fade
        QVERIFY(!w->Timer1->isActive());
        QVERIFY(!w->CopiedLabel1->isVisible());
        QVERIFY(w->SelectedPKLabel->isVisible());
        // The next fade starts from opaque again.
        QCOMPARE(w->CopiedLabel1->palette().color(QPalette::WindowText).alpha(), 255);
    }
}

void Window1ActionsTest::updateCheck_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("answer"); // button pressed in an update dialog
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<bool>("downloadSetUp");
    // The same address initTestCase gives the run.
    const QString download = "https://download.example.test/tessorin";
    QTest::newRow("current, from the menu") << true << 200 << QByteArray("no_update_needed") << ""
                                            << QStringList({"No updates available."}) << "" << QStringList() << true;
    QTest::newRow("current, automatic") << false << 200 << QByteArray("no_update_needed") << "" << QStringList() << ""
                                        << QStringList() << true;
    // The keyword is matched regardless of case and with a trailing line break.
    QTest::newRow("current, capitals and line break")
        << true << 200 << QByteArray("NO_UPDATE_NEEDED\n") << "" << QStringList({"No updates available."}) << ""
        << QStringList() << true;
    // The body is the version and the notes separated by "|".
    QTest::newRow("update, taken") << false << 200 << QByteArray("1.0.11|Fixes") << "Update" << QStringList() << ""
                                   << QStringList({download}) << true;
    // With the download address cleared for this test, taking the update shows a message instead
    // of opening anything.
    QTest::newRow("update, taken, no download page")
        << false << 200 << QByteArray("1.0.11|Fixes") << "Update"
        << QStringList({"The download page is not set up in this copy of Tessorin."}) << "" << QStringList() << false;
    // Fields after the second "|" are ignored: the dialog still shows "Fixes" as its notes.
    QTest::newRow("update, not now") << true << 200 << QByteArray("1.0.11|Fixes|more") << "Not now" << QStringList()
                                     << "" << QStringList() << true;
    QTest::newRow("service error") << true << 200 << QByteArray("update_check_error") << "" << QStringList()
                                   << "update_check_error" << QStringList() << true;
    // A 500 status raises a report even when the body is valid.
    QTest::newRow("server error status") << true << 500 << QByteArray("no_update_needed") << "" << QStringList()
                                         << "update_check_error" << QStringList() << true;
    // A body that is neither the keyword nor a version line is reported as an error.
    QTest::newRow("neither keyword nor update") << true << 200 << QByteArray("hello") << "" << QStringList()
                                                << "update_check_error" << QStringList() << true;
}

void Window1ActionsTest::updateCheck()
{
    QFETCH(bool, fromMenu);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, answer);
    QFETCH(QStringList, messages);
    QFETCH(QString, report);
    QFETCH(QStringList, opened);
    QFETCH(bool, downloadSetUp);
    if (!downloadSetUp)
        m_hooks->services().downloadUrl.clear();
    HttpsFakeServer server;
    // The server presents a certificate issued by the trusted test CA.
    QVERIFY(server.listen(TestTls::serverConfiguration(TestTls::Identity::Good)));
    server.status = status;
    server.body = body;
    m_hooks->services().serviceUrl = server.baseUrl();
    if (!answer.isEmpty())
        m_seams->dialogs.answers = {answer};

    // The connection's own signal comes after the window has handled the reply.
    QSignalSpy handled(window()->URLConnection2, &QNetworkAccessManager::finished);
    QVERIFY(act(fromMenu ? "update menu" : "update"));
    QVERIFY(handled.wait(10000));

    // Exactly one request was made, carrying the version, stage code 3 and the platform.
    QCOMPARE(server.targets, QStringList({"/versionUpdateCheck/?version=" + App::GetCurrentVersion() +
                                          "&stagecode=3&os=" + App::GetOS()}));
    QCOMPARE(m_seams->dialogs.messages, messages);
    if (!answer.isEmpty()) {
        QCOMPARE(m_seams->dialogs.choices.size(), 1);
        QCOMPARE(m_seams->dialogs.choices[0].title, QString("Update Available"));
        QCOMPARE(m_seams->dialogs.choices[0].text, QString("A newer version of Tessorin is available: 1.0.11"));
        QCOMPARE(m_seams->dialogs.choices[0].informativeText, QString("Fixes"));
        QCOMPARE(m_seams->dialogs.choices[0].buttons, QStringList({"Not now", "Update"}));
    } else {
        QCOMPARE(m_seams->dialogs.choices.size(), 0);
    }
    QCOMPARE(app()->reports.size(), report.isEmpty() ? 0 : 1);
    if (!report.isEmpty()) {
        QCOMPARE(app()->reports[0].kind, report);
        // The report's detail is the full request address: the server's base followed by the path
        // it saw.
        QCOMPARE(app()->reports[0].detail, server.baseUrl() + server.targets.value(0));
        QCOMPARE(app()->reports[0].place, QString("Window1.URLConnection2.ContentReceived"));
    }
    QCOMPARE(m_seams->opened.addresses, opened);
    // The from-menu flag is cleared once the reply has been handled.
    QVERIFY(!app()->update_action_from_menu);
}

void Window1ActionsTest::updateCheck_failuresToReachTheService_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<QString>("reason"); // in the message of a menu-started check
    QTest::newRow("untrusted certificate, automatic") << "untrusted" << false << "";
    QTest::newRow("stalled server, automatic") << "stall" << false << "";
    QTest::newRow("closed port, automatic") << "closed" << false << "";
    QTest::newRow("untrusted certificate, from the menu") << "untrusted" << true << "SSL";
    QTest::newRow("certificate made out to another server, from the menu")
        << "common name only" << true << "not made out to 127.0.0.1";
    QTest::newRow("stalled server, from the menu") << "stall" << true << "did not answer";
    QTest::newRow("closed port, from the menu") << "closed" << true << "refused";
}

// Not reaching the service is no fault of the program: no error report. The
// automatic check keeps quiet; a check the user asked for answers in one message.
void Window1ActionsTest::updateCheck_failuresToReachTheService()
{
    QFETCH(QString, failure);
    QFETCH(bool, fromMenu);
    QFETCH(QString, reason);
    HttpsFakeServer server;
    // Each failure is produced by a different server identity: an untrusted certificate, a
    // certificate carrying only a common name, or a good one for the stall and closed-port cases.
    QVERIFY(server.listen(TestTls::serverConfiguration(failure == "untrusted" ? TestTls::Identity::Untrusted
                                                       : failure == "common name only"
                                                           ? TestTls::Identity::CommonNameOnly
                                                           : TestTls::Identity::Good)));
    server.stall = failure == "stall";
    // Port 1 on the local host stands for a port where nothing listens.
    m_hooks->services().serviceUrl = failure == "closed" ? "https://127.0.0.1:1" : server.baseUrl();
    // A 500 ms timeout makes the stalled case fail quickly; the 30000 ms timeout is put back once
    // the reply has been handled.
    Window1TestAccess::setUpdateCheckTimeout(window(), 500);
    QStringList logged;
    // Collects the debug log; each failure writes exactly one line to it.
    m_hooks->observeDebugLog([&logged](const QString &text) { logged.append(text); });

    QSignalSpy handled(window()->URLConnection2, &QNetworkAccessManager::finished);
    QVERIFY(act(fromMenu ? "update menu" : "update"));
    QVERIFY(handled.wait(10000));
    // A refused certificate is told one turn of the event loop later.
    QTRY_COMPARE(logged.size(), 1);
    Window1TestAccess::setUpdateCheckTimeout(window(), 30000);

    QCOMPARE(app()->reports.size(), 0);
    QCOMPARE(m_seams->dialogs.messages.size(), fromMenu ? 1 : 0);
    if (fromMenu) {
        const QString message = m_seams->dialogs.messages[0];
        QVERIFY2(message.startsWith("The update server could not be reached"), qPrintable(message));
        QVERIFY2(message.contains(reason, Qt::CaseInsensitive), qPrintable(message));
    }
    QCOMPARE(logged.size(), 1);
    // The log line names the request that failed.
    QVERIFY(logged[0].contains("/versionUpdateCheck/?version=1.0.10&stagecode=3&os=" + App::GetOS()));
    // A server whose certificate was refused never saw the request.
    if (failure != "stall")
        QVERIFY(server.targets.isEmpty());
    QVERIFY(!app()->update_action_from_menu);
}

void Window1ActionsTest::unconfiguredServices_sayNotSetUp_data()
{
    QTest::addColumn<QString>("unset"); // the address left empty
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message"); // empty: nothing is said
    const QString admin = "The school's administrative web site is not set up in this copy of Tessorin.";
    const QString portals = "The school's portals web site is not set up in this copy of Tessorin.";
    QTest::newRow("record page") << "admin" << "record" << admin;
    QTest::newRow("iam record") << "admin" << "iam" << admin;
    QTest::newRow("impersonation") << "admin" << "impersonate" << admin;
    QTest::newRow("copy record url") << "admin" << "copy url" << admin;
    QTest::newRow("portal") << "portals" << "portal x" << portals;
    QTest::newRow("support") << "support" << "support"
                             << "Contact Support is not set up in this copy of Tessorin.";
    QTest::newRow("update check from the menu")
        << "service" << "update menu" << "Checking for updates is not set up in this copy of Tessorin.";
    QTest::newRow("automatic update check") << "service" << "update" << "";
}

void Window1ActionsTest::unconfiguredServices_sayNotSetUp()
{
    QFETCH(QString, unset);
    QFETCH(QString, action);
    QFETCH(QString, message);
    ServiceConfig &config = m_hooks->services();
    // The service address is cleared for every row, so the "service" rows need no branch of their
    // own; each other row clears one more address.
    config.serviceUrl.clear();
    if (unset == "admin")
        config.adminBaseUrl.clear();
    else if (unset == "portals")
        config.portalsBaseUrl.clear();
    else if (unset == "support")
        config.supportMailbox.clear();
    select("1001", "facstaff");
    Window1 *w = window();
    // A request under way is a reply object of the connection until it has finished.
    const auto requestsUnderWay = [w] { return w->URLConnection2->findChildren<QNetworkReply *>().size(); };
    const qsizetype before = requestsUnderWay();
    // The action is started before the check, so the expected message is compared after it has
    // run.
    const bool known = act(action);
    QVERIFY2(known, qPrintable(action));
    QCOMPARE(m_seams->dialogs.messages, message.isEmpty() ? QStringList() : QStringList({message}));
    QCOMPARE(m_seams->opened.addresses, QStringList());
    QCOMPARE(m_seams->clipboard.texts, QStringList());
    QCOMPARE(app()->reports.size(), 0);
    // An unchanged count means no request was started.
    QCOMPARE(requestsUnderWay(), before);
    QVERIFY(!app()->update_action_from_menu);
}

TESSORIN_APP_TEST_MAIN(Window1ActionsTest)
#include "tst_window1_actions.moc"
