// The update check, from the menu and automatic, against a loopback server:
// its answers, the service out of reach; and every action whose service is not
// set up in this copy of the program.
#include "Window1ActionsFixture.h"

#include "core/net/ServiceConfig.h"
#include "support/HttpsFakeServer.h"
#include "support/TestApp.h"
#include "support/TestTls.h"
#include "support/Window1TestAccess.h"
#include "ui/search/Window1.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

// The tests run through the window's action fixture. Qt Test calls initTestCase once, then init
// and cleanup around every data row of each test, so each row starts from the fixture's initTest
// state.
class Window1ServicesTest : public QObject, protected Window1ActionsFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initRun(); }
    void init() { initTest(); }
    void cleanup() { cleanupTest(); }
    void updateCheck_data();
    void updateCheck();
    void updateCheck_failuresToReachTheService_data();
    void updateCheck_failuresToReachTheService();
    void unconfiguredServices_sayNotSetUp_data();
    void unconfiguredServices_sayNotSetUp();
};

// Each row gives the server's status and body and the dialog answer to queue, and says what must
// follow: the messages, the report kind, the addresses opened and whether the download page is
// set. A current version only says so when asked from the menu: the automatic row expects silence
// for the same body.
void Window1ServicesTest::updateCheck_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("answer"); // button pressed in an update dialog
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<bool>("downloadSetUp");
    // Taking an update is expected to open exactly this address, so the fixture's download address
    // must equal it.
    const QString download = "https://download.example.test/tessorin";
    QTest::newRow("current, from the menu") << true << 200 << QByteArray("no_update_needed") << ""
                                            << QStringList({"No updates available."}) << "" << QStringList() << true;
    QTest::newRow("current, automatic") << false << 200 << QByteArray("no_update_needed") << "" << QStringList() << ""
                                        << QStringList() << true;
    // The keyword is still recognised in capitals and with a trailing line break.
    QTest::newRow("current, capitals and line break")
        << true << 200 << QByteArray("NO_UPDATE_NEEDED\n") << "" << QStringList({"No updates available."}) << ""
        << QStringList() << true;
    // An update answer is "version|notes": "1.0.11|Fixes" becomes the dialog text ending in 1.0.11
    // with "Fixes" as its informative text.
    QTest::newRow("update, taken") << false << 200 << QByteArray("1.0.11|Fixes") << "Update" << QStringList() << ""
                                   << QStringList({download}) << true;
    // With the download address cleared, taking the update opens nothing and says the page is not
    // set up.
    QTest::newRow("update, taken, no download page")
        << false << 200 << QByteArray("1.0.11|Fixes") << "Update"
        << QStringList({"The download page is not set up in this copy of Tessorin."}) << "" << QStringList() << false;
    // A third field after the notes still shows the same dialog, and "Not now" opens nothing and
    // says nothing.
    QTest::newRow("update, not now") << true << 200 << QByteArray("1.0.11|Fixes|more") << "Not now" << QStringList()
                                     << "" << QStringList() << true;
    // The error keyword files a report but shows no message, even for a menu-started check.
    QTest::newRow("service error") << true << 200 << QByteArray("update_check_error") << "" << QStringList()
                                   << "update_check_error" << QStringList() << true;
    // A 500 status is reported as an error although its body is the up-to-date keyword, so the
    // status is checked before the body.
    QTest::newRow("server error status") << true << 500 << QByteArray("no_update_needed") << "" << QStringList()
                                         << "update_check_error" << QStringList() << true;
    QTest::newRow("neither keyword nor update") << true << 200 << QByteArray("hello") << "" << QStringList()
                                                << "update_check_error" << QStringList() << true;
}

// Serves one canned answer from a loopback HTTPS server, runs the check, and once the connection
// has finished compares the request, the dialogs, the reports and what was opened.
void Window1ServicesTest::updateCheck()
{
    QFETCH(bool, fromMenu);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, answer);
    QFETCH(QStringList, messages);
    QFETCH(QString, report);
    QFETCH(QStringList, opened);
    QFETCH(bool, downloadSetUp);
    // This must happen before the action runs, because the address is read when the update is
    // taken.
    if (!downloadSetUp)
        m_hooks->services().downloadUrl.clear();
    HttpsFakeServer server;
    QVERIFY(server.listen(TestTls::serverConfiguration(TestTls::Identity::Good)));
    server.status = status;
    server.body = body;
    // Points the check at the loopback server, so the request target and the full address can be
    // compared.
    m_hooks->services().serviceUrl = server.baseUrl();
    // Only rows that expect the choice dialog queue an answer; the others expect no choice dialog
    // at all.
    if (!answer.isEmpty())
        m_seams->dialogs.answers = {answer};

    // The connection's own signal comes after the window has handled the reply.
    QSignalSpy handled(Window1TestAccess::URLConnection2(window()), &QNetworkAccessManager::finished);
    QVERIFY(act(fromMenu ? "update menu" : "update"));
    QVERIFY(handled.wait(10000));

    // Exactly one request must arrive, and its query is compared literally, including the fixed
    // stagecode.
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
    // At most one report is filed; its detail is the full address, the base URL plus the target
    // the server saw.
    QCOMPARE(app()->reports.size(), report.isEmpty() ? 0 : 1);
    if (!report.isEmpty()) {
        QCOMPARE(app()->reports[0].kind, report);
        QCOMPARE(app()->reports[0].detail, server.baseUrl() + server.targets.value(0));
        QCOMPARE(app()->reports[0].place, QString("Window1.URLConnection2.ContentReceived"));
    }
    QCOMPARE(m_seams->opened.addresses, opened);
    // The menu flag is cleared once the reply is handled, in menu rows as well as automatic ones.
    QVERIFY(!app()->update_action_from_menu);
}

// The failure names how the service is out of reach. Only menu rows set a reason, which must
// appear, ignoring case, in the report's message.
void Window1ServicesTest::updateCheck_failuresToReachTheService_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<QString>("reason"); // in the report of a menu-started check
    QTest::newRow("untrusted certificate, automatic") << "untrusted" << false << "";
    QTest::newRow("stalled server, automatic") << "stall" << false << "";
    QTest::newRow("closed port, automatic") << "closed" << false << "";
    QTest::newRow("unknown host, automatic") << "unknown host" << false << "";
    QTest::newRow("untrusted certificate, from the menu") << "untrusted" << true << "SSL";
    // This identity is expected to fail with a reason that the certificate is not made out to
    // 127.0.0.1.
    QTest::newRow("certificate made out to another server, from the menu")
        << "common name only" << true << "not made out to 127.0.0.1";
    QTest::newRow("stalled server, from the menu") << "stall" << true << "did not answer";
    QTest::newRow("closed port, from the menu") << "closed" << true << "refused";
    QTest::newRow("unknown host, from the menu") << "unknown host" << true << "not found";
}

// The automatic check keeps quiet when it cannot reach the service; a check the
// user asked for says so in one message, and files a report of the failure.
void Window1ServicesTest::updateCheck_failuresToReachTheService()
{
    QFETCH(QString, failure);
    QFETCH(bool, fromMenu);
    QFETCH(QString, reason);
    HttpsFakeServer server;
    // The two certificate rows pick their own identity and every other row listens with the good
    // one.
    QVERIFY(server.listen(TestTls::serverConfiguration(failure == "untrusted" ? TestTls::Identity::Untrusted
                                                       : failure == "common name only"
                                                           ? TestTls::Identity::CommonNameOnly
                                                           : TestTls::Identity::Good)));
    // The stall row is expected to end through the 500 ms timeout set below, with a reason
    // containing "did not answer".
    server.stall = failure == "stall";
    // Port 1 on loopback is expected to refuse, and a host under .invalid never resolves. In both
    // cases the local server is left unused.
    m_hooks->services().serviceUrl = failure == "closed"         ? "https://127.0.0.1:1"
                                   : failure == "unknown host" ? "https://update-check.invalid"
                                                               : server.baseUrl();
    const QString address = m_hooks->services().serviceUrl + "/versionUpdateCheck/?version=1.0.10&stagecode=3&os="
                          + App::GetOS();
    // A short timeout lets the stalled row finish within the wait, and it is set back to 30000
    // once the failure is logged.
    Window1TestAccess::setUpdateCheckTimeout(window(), 500);
    QStringList logged;
    // Every debug log line is collected, and the first one must name the address tried.
    m_hooks->observeDebugLog([&logged](const QString &text) { logged.append(text); });

    QSignalSpy handled(Window1TestAccess::URLConnection2(window()), &QNetworkAccessManager::finished);
    QVERIFY(act(fromMenu ? "update menu" : "update"));
    QVERIFY(handled.wait(10000));
    // A refused certificate is told one turn of the event loop later.
    QTRY_VERIFY(!logged.isEmpty());
    Window1TestAccess::setUpdateCheckTimeout(window(), 30000);

    QVERIFY2(logged[0].contains(address), qPrintable(logged[0]));
    // A menu-started check shows one fixed message and files one NetworkException report. An
    // automatic one shows nothing, files nothing and logs a single line.
    if (fromMenu) {
        QCOMPARE(m_seams->dialogs.messages,
                 QStringList({"Error conecting to the update server. Please contact support."}));
        QCOMPARE(app()->reports.size(), 1);
        QCOMPARE(app()->reports[0].kind, QString("NetworkException"));
        QCOMPARE(app()->reports[0].detail, address);
        QCOMPARE(app()->reports[0].place, QString("Window1.CheckAppUpdate"));
        QVERIFY(app()->reports[0].hasException);
        QVERIFY2(app()->reports[0].message.contains(reason, Qt::CaseInsensitive),
                 qPrintable(app()->reports[0].message));
    } else {
        QCOMPARE(m_seams->dialogs.messages, QStringList());
        QCOMPARE(app()->reports.size(), 0);
        QCOMPARE(logged.size(), 1);
    }
    // A server whose certificate was refused never saw the request.
    if (failure != "stall")
        QVERIFY(server.targets.isEmpty());
    // The menu flag is cleared after a failure too.
    QVERIFY(!app()->update_action_from_menu);
}

// Each row clears one address and runs one action. The update check's address is cleared in every
// row, so the two update rows need no address of their own.
void Window1ServicesTest::unconfiguredServices_sayNotSetUp_data()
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
    // The automatic check with no service set up must say nothing.
    QTest::newRow("automatic update check") << "service" << "update" << "";
}

// After an unset address, the action must say at most its one message and open nothing, copy
// nothing, report nothing and start no request.
void Window1ServicesTest::unconfiguredServices_sayNotSetUp()
{
    QFETCH(QString, unset);
    QFETCH(QString, action);
    QFETCH(QString, message);
    ServiceConfig &config = m_hooks->services();
    // Rows whose unset is "service" take none of the branches below and rely on this line alone.
    config.serviceUrl.clear();
    if (unset == "admin")
        config.adminBaseUrl.clear();
    else if (unset == "portals")
        config.portalsBaseUrl.clear();
    else if (unset == "support")
        config.supportMailbox.clear();
    // A record is selected, so the record actions run with a selection present.
    select("1001", "facstaff");
    Window1 *w = window();
    // A request under way is a reply object of the connection until it has finished.
    const auto requestsUnderWay = [w] {
        return Window1TestAccess::URLConnection2(w)->findChildren<QNetworkReply *>().size();
    };
    // Replies already under way before the action are counted here, so equality afterwards means
    // the action started none.
    const qsizetype before = requestsUnderWay();
    // act must know the action's name. An unknown name fails the test with that name as the
    // message.
    const bool known = act(action);
    QVERIFY2(known, qPrintable(action));
    QCOMPARE(m_seams->dialogs.messages, message.isEmpty() ? QStringList() : QStringList({message}));
    QCOMPARE(m_seams->opened.addresses, QStringList());
    // The copy-url row must not place anything on the clipboard.
    QCOMPARE(m_seams->clipboard.texts, QStringList());
    QCOMPARE(app()->reports.size(), 0);
    QCOMPARE(requestsUnderWay(), before);
    QVERIFY(!app()->update_action_from_menu);
}

TESSORIN_APP_TEST_MAIN(Window1ServicesTest)
#include "tst_window1_services.moc"
