// Sync runs that end before the directory changes: the cancel key, a first
// request refused or unanswered, an untrusted server, missing settings, and the
// empty state such an end leaves after a first sync.
#include "DirectorySyncFixture.h"

#include "core/storage/Database.h"
#include "support/CoreTestMain.h"
#include "support/TemporaryDatabase.h"
#include "support/TestTls.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>

// Runs the directory sync in ways that stop before the directory is replaced, and checks what each
// run leaves behind. Each test either arms the shared fake school (m_school faults and records) or
// hooks the server's requestReceived signal to press the cancel key at a chosen request. It then
// calls run(), which returns the kind of exception thrown, or an empty string when none is thrown.
// After the run, the tests read the table rows, the last_data_cache_timestamp preference, the view
// and window fields, the shown messages and the error reports. fillOldCache seeds a directory of
// one person and one course stamped "old time" for the tests that need a prior directory.
class DirectorySyncCancelTest : public DirectorySyncFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { openDirectory(); }
    void init() { startSchool(); }
    void cleanup() { stopSchool(); }
    void cancelKey_data();
    void cancelKey();
    void cancelKey_duringAStalledRequest_endsAtOnce();
    void firstPageEnds_data();
    void firstPageEnds();
    void firstSync_endsInTheEmptyState_data();
    void firstSync_endsInTheEmptyState();
    void untrustedCertificate_isRefused();
    void missingSettings_changeNothing_data();
    void missingSettings_changeNothing();
};

void DirectorySyncCancelTest::cancelKey_data()
{
    // pressedDuring is the exact request target at which the key is pressed; requests is how many
    // targets the server has seen when the run ends.
    QTest::addColumn<QString>("pressedDuring");
    QTest::addColumn<bool>("period");
    QTest::addColumn<int>("requests");

    // A key pressed while a request is under way counts before that page is stored.
    QTest::newRow("first request, Esc") << "/abc/v2/facstaff.json?roles=1,2&count=1000&page=1" << false << 1;
    // The rows name the two keys; period chooses which of them pressCancelKey sends.
    QTest::newRow("first request, Ctrl+period")
        << "/abc/v2/facstaff.json?roles=1,2&count=1000&page=1" << true << 1;
    // With 1500 students at 1000 per page, the requests go facstaff page 1, students pages 1 and
    // 2, parents, then courses. So students page 2 is the third request and courses the fifth,
    // which is what the requests column counts.
    QTest::newRow("a later page") << "/abc/v2/students.json?option=2&count=1000&page=2" << false << 3;
    QTest::newRow("a later resource") << "/abc/v2/courses.json?&count=1000&page=1" << false << 5;
}

void DirectorySyncCancelTest::cancelKey()
{
    QFETCH(QString, pressedDuring);
    QFETCH(bool, period);
    fillOldCache();
    m_school.records["students"] = people(1500, 100);
    // The lambda runs on every received request but presses only when the newest target matches,
    // so a run gets one press; it stays connected until the disconnect below.
    connect(m_server.get(), &HttpsFakeServer::requestReceived, this, [&] {
        if (m_server->targets.last() == pressedDuring)
            pressCancelKey(m_keyTarget, period);
    });

    // A cancel throws nothing, so run returns an empty string.
    QCOMPARE(run(), QString());
    // The target count shows that no request is sent after the press.
    QTEST(int(m_server->targets.size()), "requests");
    // The directory of the last completed run stays, whole, with its timestamp.
    QCOMPARE(rows("people"), 1);
    QCOMPARE(rows("courses"), 1);
    QCOMPARE(data()->GetPref("last_data_cache_timestamp"), QString("old time"));
    QCOMPARE(m_view->dataCache, QString("Last data cached: old time"));
    QCOMPARE(m_window->dataCache, QString("Last data cached: old time"));
    QCOMPARE(m_view->recordCount, QString("Person Records: 1"));
    QCOMPARE(m_window->recordCount, QString("Person Records: 1"));
    QCOMPARE(m_view->outcome, QString("Update canceled: the directory of old time is still in use."));
    QVERIFY(m_window->searchEnabled && !m_window->searchFocused && !m_window->emptyShown);
    QVERIFY(m_view->updateEnabled && !m_view->progressVisible && !m_view->wheelVisible);
    QCOMPARE(m_view->hint, QString());
    QVERIFY(m_messages.isEmpty());
    QVERIFY(m_errors.reports.isEmpty());
    // Every start the window heard is matched by an end, so a cancelled run is still closed for
    // its listeners.
    QCOMPARE(m_window->endsHeard, m_window->startsHeard);

    // The next run starts without the line, and completes.
    m_server->disconnect(this);
    QCOMPARE(run(), QString());
    QCOMPARE(m_view->outcome, QString());
    // Once the lambda is disconnected the run completes: 1503 is the 1500 students plus the
    // school's 3 other persons.
    QCOMPARE(rows("people"), 1503);
}

void DirectorySyncCancelTest::cancelKey_duringAStalledRequest_endsAtOnce()
{
    fillOldCache();
    m_school.records["students"] = people(1500, 100);
    const QString stalled = "/abc/v2/students.json?option=2&count=1000&page=2";
    HttpsFakeServer::Response r;
    r.stall = true;
    // A stalled reply is never answered, so only the cancel key can end this request.
    m_school.faults[stalled] = r;
    QElapsedTimer sinceKey;
    connect(m_server.get(), &HttpsFakeServer::requestReceived, this, [&] {
        if (m_server->targets.last() != stalled)
            return;
        // Pressed once the request has reached the server and waits there.
        QTimer::singleShot(50, this, [&] {
            sinceKey.start();
            pressCancelKey(m_keyTarget);
        });
    });

    // Each request may take the normal 30 s.
    QCOMPARE(run(), QString());
    // Proves the press happened at all; without it the elapsed check would measure nothing.
    QVERIFY(sinceKey.isValid());
    const qint64 elapsed = sinceKey.elapsed();
    // Under 1000 ms, against the 30 s a request may take, shows the press abandons the waiting
    // request instead of waiting it out.
    QVERIFY2(elapsed < 1000, qPrintable(QString("%1 ms").arg(elapsed)));
    // The stalled page is the last target, so nothing is requested after the cancel.
    QCOMPARE(m_server->targets.last(), stalled);
    QVERIFY(m_messages.isEmpty());
    QVERIFY(m_errors.reports.isEmpty());
    QCOMPARE(rows("people"), 1);
    QCOMPARE(data()->GetPref("last_data_cache_timestamp"), QString("old time"));
    QCOMPARE(m_view->outcome, QString("Update canceled: the directory of old time is still in use."));
}

void DirectorySyncCancelTest::firstPageEnds_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<HttpsFakeServer::Response>("reply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reportKind"); // empty: none

    // Refusals give the invalid-credentials message and no report; connection failures give the
    // connecting message and a NetworkException report.
    const QString invalid = "Invalid API username or token. Please confirm these values.";
    const QString connecting = "Error conecting to 127.0.0.1. Please contact your school information system's support.";
    HttpsFakeServer::Response r;
    // The refusal here comes from a Status header with an empty-array body, while the HTTP status
    // itself is left unset.
    r.headers = {{"Status", "401 Unauthorized"}};
    r.body = "[]";
    QTest::newRow("Status 401") << "facstaff" << r << invalid << "";
    // Only the headers change, so this row keeps the "[]" body.
    r.headers = {{"status", "404 not found"}};
    QTest::newRow("Status 404, other letter case, later resource") << "parents" << r << invalid << "";
    // Clearing the headers leaves the HTTP status alone to decide.
    r.headers = {};
    r.status = 401;
    r.body = R"({"error":"unauthorized"})";
    QTest::newRow("HTTP 401") << "facstaff" << r << invalid << "";
    r.status = 404;
    QTest::newRow("HTTP 404") << "courses" << r << invalid << "";
    r.status = 500;
    // The 500 reply carries a usable one-person array, so this row shows that the status fails the
    // run regardless of the body.
    r.body = "[" + QJsonDocument(QJsonArray{person(1)}).toJson() + "]";
    QTest::newRow("HTTP 500") << "students" << r << connecting << "NetworkException";
    // Resetting r clears the status and body left over from the earlier rows.
    r = {};
    r.status = 302;
    r.headers = {{"Location", "https://elsewhere.invalid/abc/v2/facstaff.json"}};
    QTest::newRow("redirect to another origin") << "facstaff" << r << connecting << "NetworkException";
    r = {};
    r.drop = true;
    QTest::newRow("dropped connection") << "facstaff" << r << connecting << "NetworkException";
    r = {};
    r.stall = true;
    QTest::newRow("time-out") << "students" << r << connecting << "NetworkException";
}

void DirectorySyncCancelTest::firstPageEnds()
{
    QFETCH(QString, resource);
    QFETCH(HttpsFakeServer::Response, reply);
    QFETCH(QString, reportKind);
    QFETCH(QString, message);
    fillOldCache();
    // For a later resource such as parents, the earlier resources' pages were fetched first, yet
    // the directory below is still the old one.
    const QString target = resource == "facstaff"   ? "/abc/v2/facstaff.json?roles=1,2&count=1000&page=1"
                         : resource == "students" ? "/abc/v2/students.json?option=2&count=1000&page=1"
                         : resource == "parents"  ? "/abc/v2/parents.json?option=1&count=1000&page=1"
                                                  : "/abc/v2/courses.json?&count=1000&page=1";
    m_school.faults[target] = reply;
    if (reply.stall)
        m_stalledTarget = target;

    QCOMPARE(run(), QString());
    QCOMPARE(m_server->targets.last(), target);
    QCOMPARE(m_messages, QStringList{message});
    // An empty reportKind means no report is expected.
    QCOMPARE(m_errors.reports.size(), reportKind.isEmpty() ? 0 : 1);
    if (!reportKind.isEmpty()) {
        QCOMPARE(m_errors.reports[0].kind, reportKind);
        // The detail is the base URL plus the target cut at "&page=", for example ending
        // "/abc/v2/facstaff.json?roles=1,2&count=1000", so the page number is left out.
        QCOMPARE(m_errors.reports[0].detail, m_server->baseUrl() + target.left(target.indexOf("&page=")));
        QCOMPARE(m_errors.reports[0].place, QString("APIContainerControl.CallAPItoCache"));
        // The credentials sent are the user name and "pw", so this checks that the report text
        // carries no password.
        QVERIFY(!m_errors.reports[0].message.contains("pw"));
    }
    QCOMPARE(rows("people"), 1);
    QCOMPARE(rows("courses"), 1);
    QCOMPARE(data()->GetPref("last_data_cache_timestamp"), QString("old time"));
    QCOMPARE(m_view->dataCache, QString("Last data cached: old time"));
    QCOMPARE(m_window->recordCount, QString("Person Records: 1"));
    // A refusal or failure shows "Update failed", where the cancel key shows "Update canceled".
    QCOMPARE(m_view->outcome, QString("Update failed: the directory of old time is still in use."));
    QVERIFY(m_window->searchEnabled && !m_window->emptyShown);
    QVERIFY(m_view->updateEnabled && !m_view->progressVisible && !m_view->wheelVisible);
}

void DirectorySyncCancelTest::firstSync_endsInTheEmptyState_data()
{
    // end picks how the run stops, thrown is the expected exception kind (empty for none), and
    // dataCache is the line both view and window show.
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("thrown");
    QTest::addColumn<QString>("dataCache");
    QTest::newRow("cancel key") << "cancel key" << "" << "Last data cached: Canceled";
    QTest::newRow("401") << "401" << "" << "Last data cached: Canceled";
    QTest::newRow("dropped first request") << "drop 1" << "" << "Last data cached: Canceled";
    // Only a dropped later page throws and shows Never; a cancel, a refusal or a dropped first
    // request all show Canceled.
    QTest::newRow("dropped later page") << "drop 2" << "NetworkException" << "Last data cached: Never";
}

void DirectorySyncCancelTest::firstSync_endsInTheEmptyState()
{
    QFETCH(QString, end);
    m_school.records["students"] = people(1500, 100);
    // r starts with drop set so the two drop rows reuse it; the 401 row resets it.
    HttpsFakeServer::Response r;
    r.drop = true;
    if (end == "cancel key") {
        connect(m_server.get(), &HttpsFakeServer::requestReceived, this, [&] {
            // The third request is students page 2, so the pages already fetched are thrown away.
            if (m_server->targets.size() == 3)
                pressCancelKey(m_keyTarget);
        });
    } else if (end == "401") {
        r = {};
        r.status = 401;
        m_school.faults["/abc/v2/facstaff.json?roles=1,2&count=1000&page=1"] = r;
    } else if (end == "drop 1") {
        m_school.faults["/abc/v2/students.json?option=2&count=1000&page=1"] = r;
    } else {
        m_school.faults["/abc/v2/students.json?option=2&count=1000&page=2"] = r;
    }

    QTEST(run(), "thrown");
    // No old cache is filled here, so every table ends empty whatever the end.
    QCOMPARE(rows("people") + rows("courses") + rows("classes"), 0);
    // The stored timestamp stays Never in all four rows; only the shown line differs.
    QCOMPARE(data()->GetPref("last_data_cache_timestamp"), QString("Never"));
    QTEST(m_view->dataCache, "dataCache");
    QTEST(m_window->dataCache, "dataCache");
    QCOMPARE(m_view->recordCount, QString("Person Records: 0"));
    QCOMPARE(m_window->recordCount, QString("Person Records: 0"));
    // Nothing is in use, so no line says so.
    QCOMPARE(m_view->outcome, QString());
    // With no persons stored, search stays disabled.
    QVERIFY(!m_window->searchEnabled);
    QVERIFY(m_view->updateEnabled && !m_view->progressVisible && !m_view->wheelVisible);
}

void DirectorySyncCancelTest::untrustedCertificate_isRefused()
{
    fillOldCache();
    // A second server presents the untrusted identity but routes to the same school data, so only
    // the certificate differs.
    HttpsFakeServer untrusted;
    QVERIFY(untrusted.listen(TestTls::serverConfiguration(TestTls::Identity::Untrusted)));
    untrusted.route = [this](const QString &target) { return m_school.serve(target); };
    DirectorySync::Environment env = environment();
    env.apiBaseUrl = untrusted.baseUrl();
    sync(env, tuning());
    // The password never went to the unverified server.
    QVERIFY(untrusted.targets.isEmpty());
    // The refused handshake counts as a connection failure: one connecting message, one
    // NetworkException report, and the old directory kept.
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(m_messages[0].startsWith("Error conecting to 127.0.0.1."));
    QCOMPARE(m_errors.reports.size(), 1);
    QCOMPARE(m_errors.reports[0].kind, QString("NetworkException"));
    QCOMPARE(rows("people"), 1);
    QCOMPARE(m_view->dataCache, QString("Last data cached: old time"));
}

void DirectorySyncCancelTest::missingSettings_changeNothing_data()
{
    // A false value clears that setting in the environment before the sync.
    QTest::addColumn<bool>("password");
    QTest::addColumn<bool>("apiAddress");
    QTest::addColumn<QString>("message");
    QTest::newRow("no password") << false << true << "Missing Required Prefs";
    // A build that names no directory server.
    QTest::newRow("no API address") << true << false
                                    << "Updating the directory is not set up in this copy of Tessorin.\n"
                                       "It was built without the school's API address, the build setting "
                                       "TESSORIN_API_BASE_URL.";
}

void DirectorySyncCancelTest::missingSettings_changeNothing()
{
    QFETCH(bool, password);
    QFETCH(bool, apiAddress);
    fillOldCache();
    DirectorySync::Environment env = environment();
    if (!password)
        env.password.clear();
    if (!apiAddress)
        env.apiBaseUrl.clear();
    // A marker value, so any write to the view's dataCache line would show.
    m_view->dataCache = "before";
    sync(env, tuning(), false);
    // Joining with '|' makes the comparison catch extra messages as well as wrong text.
    QTEST(m_messages.join('|'), "message");
    // Neither missing setting lets a single request go out.
    QVERIFY(m_server->targets.isEmpty());
    QCOMPARE(rows("people"), 1);
    QCOMPARE(m_view->dataCache, QString("before"));
    QVERIFY(m_view->updateEnabled && !m_view->progressVisible);
}

TESSORIN_CORE_GUI_TEST_MAIN(DirectorySyncCancelTest)
#include "tst_directorysync_cancel.moc"
