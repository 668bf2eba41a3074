// The pages the search window opens for the selected record: its record and
// IAM pages, the portal with or without a suffix, the impersonation and the
// e-mail address; what happens with no record selected or no row behind it.
#include "Window1ActionsFixture.h"

#include "core/storage/Database.h"
#include "support/TestApp.h"
#include "ui/desktop/UrlOpener.h"
#include "ui/search/Window1.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>

// Each test selects a record with the fixture's select(key, kind) and runs an action through act,
// given a name such as record, portal x or copy email; m_seams records the addresses handed to the
// opener, the messages shown and the texts copied, and kAdmin and kPortals are the base addresses.
class Window1PagesTest : public QObject, protected Window1ActionsFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initRun(); }
    void init() { initTest(); }
    void cleanup() { cleanupTest(); }
    void addresses_data();
    void addresses();
    void withoutARecord_nothingIsOpened_data();
    void withoutARecord_nothingIsOpened();
    void failedLookup_isShownAndNothingIsOpened();
    void recordPageWithoutARecord_isReportedAndEmpty();
    void portalMenu_passesItsSuffix();
    void noProgramForTheAddress_saysSoOnce_data();
    void noProgramForTheAddress_saysSoOnce();
    void invalidAddress_isShownNotHandedOver_data();
    void invalidAddress_isShownNotHandedOver();
};

void Window1PagesTest::addresses_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("settings"); // key=value pairs
    QTest::addColumn<QString>("opened");
    // The kind decides the page and is matched without regard to case: course and Course give the
    // course page, while a grade kind such as Grade 5 gives the person page.
    QTest::newRow("course page") << "1234" << "course" << "record" << QStringList()
                                 << kAdmin + "abc/#/detail/course/1234";
    QTest::newRow("course page, other case") << "1234" << "Course" << "record" << QStringList()
                                             << kAdmin + "abc/#/detail/course/1234";
    QTest::newRow("class page") << "77" << "class" << "record" << QStringList() << kAdmin + "abc/#/detail/class/77";
    QTest::newRow("person page, grade") << "1002" << "Grade 5" << "record" << QStringList()
                                        << kAdmin + "abc/#/detail/person/1002";
    // An empty short code is left out, leaving nothing between the base and /#/.
    QTest::newRow("empty short code") << "1001" << "facstaff" << "record" << QStringList({"short_code="})
                                      << kAdmin + "/#/detail/person/1001";
    QTest::newRow("iam record") << "1001" << "facstaff" << "iam" << QStringList()
                                << kAdmin + "abc/#/detail/person-account/1001";
    // A portal address is the user name, @, the short code and / with the suffix after it; an
    // empty suffix ends it at the /.
    QTest::newRow("portal, empty suffix") << "1001" << "facstaff" << "portal" << QStringList()
                                          << kPortals + "jdoe@abc/";
    QTest::newRow("portal, grade kind takes the students domain")
        << "1002" << "Grade 5" << "portal"
        << QStringList({"append_domain_username_students=students.org", "append_domain_username_facstaff=staff.org"})
        << kPortals + "kid@students.org@abc/";
    QTest::newRow("impersonation, parents domain: two @")
        << "1003" << "parents" << "impersonate" << QStringList({"append_domain_username_parents=home.org"})
        << kAdmin + "pdoe@home.org@abc/#/homepage/main";
    QTest::newRow("kind in other case picks the same domain")
        << "1003" << "PARENTS" << "impersonate" << QStringList({"append_domain_username_parents=home.org"})
        << kAdmin + "pdoe@home.org@abc/#/homepage/main";
    QTest::newRow("alumni use the students domain")
        << "1004" << "alumni" << "portal" << QStringList({"append_domain_username_students=students.org"})
        << kPortals + "al@students.org@abc/";
    // The username setting picks email_1 in any letter case; any other value, even one shaped like
    // SQL, falls back to the username column, so jdoe is used.
    QTest::newRow("user name from email_1") << "1001" << "facstaff" << "portal" << QStringList({"username=email_1"})
                                            << kPortals + "jdoe@school.org@abc/";
    QTest::newRow("user name from EMAIL_1") << "1001" << "facstaff" << "impersonate" << QStringList({"username=EMAIL_1"})
                                            << kAdmin + "jdoe@school.org@abc/#/homepage/main";
    QTest::newRow("unknown user-name column reads username")
        << "1001" << "facstaff" << "portal" << QStringList({"username=first_name FROM people --"})
        << kPortals + "jdoe@abc/";
    // The characters /, ? and # are percent-encoded in the key, and the user name of that row must
    // come out encoded too, as e%20vil%2F1 shows.
    QTest::newRow("hostile key") << "9/9?x#y" << "facstaff" << "record" << QStringList()
                                 << kAdmin + "abc/#/detail/person/9%2F9%3Fx%23y";
    QTest::newRow("hostile user name") << "9/9?x#y" << "facstaff" << "impersonate" << QStringList()
                                       << kAdmin + "e%20vil%2F1@abc/#/homepage/main";
    // The e-mail action opens mailto: with email_1; an empty address still opens a bare mailto:.
    QTest::newRow("e-mail") << "1001" << "facstaff" << "email" << QStringList() << "mailto:jdoe@school.org";
    QTest::newRow("empty e-mail") << "1004" << "alumni" << "email" << QStringList() << "mailto:";
}

void Window1PagesTest::addresses()
{
    QFETCH(QString, key);
    QFETCH(QString, kind);
    QFETCH(QString, action);
    QFETCH(QStringList, settings);
    QFETCH(QString, opened);
    for (const QString &setting : settings)
        app()->SetPref(setting.section('=', 0, 0), setting.section('=', 1));
    select(key, kind);
    QVERIFY2(act(action), qPrintable(action));
    QCOMPARE(m_seams->opened.addresses, QStringList({opened}));
    QCOMPARE(m_seams->dialogs.messages, QStringList());
    QCOMPARE(app()->reports.size(), 0);
}

void Window1PagesTest::withoutARecord_nothingIsOpened_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");
    QTest::newRow("record") << "record" << "No Match";
    QTest::newRow("iam") << "iam" << "No Match";
    QTest::newRow("portal") << "portal x" << "No Match";
    QTest::newRow("impersonate") << "impersonate" << "No Match";
    // Every action, the e-mail ones included, shows No Match for an empty key even though a person
    // kind is selected, and opens and copies nothing.
    QTest::newRow("e-mail, person kind still selected") << "email" << "No Match";
    QTest::newRow("copy e-mail, person kind still selected") << "copy email" << "No Match";
}

void Window1PagesTest::withoutARecord_nothingIsOpened()
{
    QFETCH(QString, action);
    QFETCH(QString, message);
    select("", "facstaff");
    QVERIFY2(act(action), qPrintable(action));
    QCOMPARE(m_seams->dialogs.messages, QStringList({message}));
    QCOMPARE(m_seams->opened.addresses, QStringList());
    QCOMPARE(m_seams->clipboard.texts, QStringList());
}

void Window1PagesTest::failedLookup_isShownAndNothingIsOpened()
{
    select("5555", "facstaff"); // no row for this key
    // A key with no row shows the same message for the portal and the e-mail action and files no
    // report: the single report counted below comes from the dropped table.
    window()->ActionPortal(QString());
    window()->ActionEmail();
    QCOMPARE(m_seams->dialogs.messages, QStringList({"Error. User Email Not Found", "Error. User Email Not Found"}));
    QCOMPARE(m_seams->opened.addresses, QStringList());

    m_seams->dialogs.messages.clear();
    app()->DB->execute("DROP TABLE people;");
    select("1001", "facstaff");
    window()->ActionImpersonate();
    QCOMPARE(m_seams->dialogs.messages, QStringList({"Error. User Email Not Found"}));
    QCOMPARE(m_seams->opened.addresses, QStringList());
    QCOMPARE(app()->reports.size(), 1);
    // A failing query is reported with its text and the method it came from, besides the message
    // the user sees.
    QCOMPARE(app()->reports[0].detail, QString("SELECT username FROM people WHERE person_pk = '1001'"));
    QCOMPARE(app()->reports[0].place, QString("Window1.GetUsernameFromPersonPK"));
}

void Window1PagesTest::recordPageWithoutARecord_isReportedAndEmpty()
{
    select("", "facstaff");
    // Called directly with no key, the record address is empty and a Not Match Found report is
    // filed with no message shown; the No Match message comes only from the action, as the test
    // above shows.
    QCOMPARE(window()->GetPersonRecordURL(), QString());
    QCOMPARE(app()->reports.size(), 1);
    QCOMPARE(app()->reports[0].kind, QString("Not Match Found"));
    QCOMPARE(app()->reports[0].detail, QString());
    QCOMPARE(app()->reports[0].place, QString("Window1.GetPersonRecordURL"));
    QCOMPARE(m_seams->dialogs.messages, QStringList());
}

void Window1PagesTest::portalMenu_passesItsSuffix()
{
    app()->SetPref("portal_sufixes", "staff home,parents & more,");
    app()->restart();
    app()->Event_Open();
    Window1 *w = window();
    QMenu *menu = w->BevelButtonPortal->menu();
    QVERIFY(menu);
    QStringList items;
    for (QAction *item : menu->actions())
        items.append(item->data().toString());
    // Item data keeps each suffix as written, spaces and & included, and the trailing comma adds
    // an empty one.
    QCOMPARE(items, QStringList({"staff home", "parents & more", ""}));

    select("1001", "facstaff");
    w->EnableActions();
    // The second item appends its suffix unencoded, and the click on the button itself opens the
    // portal with no suffix, giving two addresses in that order.
    menu->actions().at(1)->trigger();
    w->BevelButtonPortal->click();
    QCOMPARE(m_seams->opened.addresses, QStringList({kPortals + "jdoe@abc/parents & more", kPortals + "jdoe@abc/"}));
}

void Window1PagesTest::noProgramForTheAddress_saysSoOnce_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("message");
    // With no program set up, the address is still handed to the opener once and a single message
    // names it: the web wording for pages, the e-mail wording with just the bare address for
    // mailto links.
    const QString web = "No web browser is set up on this computer, so the page could not be opened. The address, "
                        "to copy by hand:\n\n";
    const QString mail = "No e-mail program is set up on this computer, so the message could not be started. The "
                         "address, to copy by hand:\n\n";
    QTest::newRow("record page") << "1001" << "record" << kAdmin + "abc/#/detail/person/1001"
                                 << web + kAdmin + "abc/#/detail/person/1001";
    QTest::newRow("portal") << "1001" << "portal x" << kPortals + "jdoe@abc/x" << web + kPortals + "jdoe@abc/x";
    QTest::newRow("e-mail") << "1001" << "email" << "mailto:jdoe@school.org" << mail + "jdoe@school.org";
    // With no e-mail on record there is no address to copy, so the message stops after its first
    // sentence.
    QTest::newRow("e-mail, none on record")
        << "1004" << "email" << "mailto:"
        << "No e-mail program is set up on this computer, so the message could not be started.";
    // The support action writes to supportMailbox with a subject, but the message shows only the
    // mailbox.
    QTest::newRow("support") << "1001" << "support" << "mailto:help@maker.test?subject=Support Request"
                             << mail + "help@maker.test";
}

// A desktop without a browser or an e-mail program takes nothing: the user
// learns it, and gets the address to use elsewhere.
void Window1PagesTest::noProgramForTheAddress_saysSoOnce()
{
    QFETCH(QString, key);
    QFETCH(QString, action);
    QFETCH(QString, opened);
    QFETCH(QString, message);
    m_hooks->services().supportMailbox = "help@maker.test";
    m_seams->opened.programSetUp = false;
    select(key, "facstaff");
    QVERIFY(act(action));
    QCOMPARE(m_seams->opened.addresses, QStringList({opened}));
    QCOMPARE(m_seams->dialogs.messages, QStringList({message}));
    QCOMPARE(app()->reports.size(), 0);
}

void Window1PagesTest::invalidAddress_isShownNotHandedOver_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("address");
    // Bases without their closing "/" (as a build could once be configured):
    // an e-mail address as the user name runs into the host.
    QTest::newRow("impersonation, user name from email_1")
        << "impersonate" << "https://admin.example.testjdoe@school.org@abc/#/homepage/main";
    QTest::newRow("portal, user name from email_1") << "portal x" << "https://portals.example.testjdoe@school.org@abc/x";
}

// An address that does not parse reaches no opener; the user gets it to copy.
void Window1PagesTest::invalidAddress_isShownNotHandedOver()
{
    QFETCH(QString, action);
    QFETCH(QString, address);
    // These bases and the username setting are in place before select and act, so the address the
    // action puts together already runs the e-mail into the host.
    m_hooks->services().adminBaseUrl = "https://admin.example.test";
    m_hooks->services().portalsBaseUrl = "https://portals.example.test";
    app()->SetPref("username", "email_1");
    select("1001", "facstaff");
    QVERIFY(act(action));
    QCOMPARE(m_seams->opened.addresses, QStringList());
    // The message is built by InvalidAddressMessage from the address as it was put together, and
    // no report is filed.
    QCOMPARE(m_seams->dialogs.messages, QStringList({UrlOpener::InvalidAddressMessage(address)}));
    QCOMPARE(app()->reports.size(), 0);
}

TESSORIN_APP_TEST_MAIN(Window1PagesTest)
#include "tst_window1_pages.moc"
