// Sync runs that fail once the directory is under way: a later page lost, a bad
// reply, a transfer cut or garbled, and what the user is told; the directory of
// the last completed run stays in use.
#include "DirectorySyncFixture.h"

#include "core/errors/Exceptions.h"
#include "core/storage/Database.h"
#include "support/CoreTestMain.h"
#include "support/TemporaryDatabase.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

class DirectorySyncFailureTest : public DirectorySyncFixture
{
    Q_OBJECT

private Q_SLOTS:
    // The directory is opened once for the whole class, while the school server is started before
    // each row and stopped after it, so a fault set in one row never reaches the next.
    void initTestCase() { openDirectory(); }
    void init() { startSchool(); }
    void cleanup() { stopSchool(); }
    void laterPageFailure_keepsTheOldCache_data();
    void laterPageFailure_keepsTheOldCache();
    void badReply_failsAndKeepsTheOldCache_data();
    void badReply_failsAndKeepsTheOldCache();
    void transferFault_isANetworkFailureOfItsPage_data();
    void transferFault_isANetworkFailureOfItsPage();
    void failure_alwaysTellsTheUser_data();
    void failure_alwaysTellsTheUser();
    void earlierPagesFault_isToldFirst_data();
    void earlierPagesFault_isToldFirst();
    void pagesFault_comesAfterEveryPageOfItsResource_data();
    void pagesFault_comesAfterEveryPageOfItsResource();
    void commitPerRow_keepsWhatCameBeforeAFailure();
};

// Four ways for page 3 of students to fail; each row's reply replaces that page's normal answer.
void DirectorySyncFailureTest::laterPageFailure_keepsTheOldCache_data()
{
    QTest::addColumn<HttpsFakeServer::Response>("reply");
    HttpsFakeServer::Response r;
    r.drop = true;
    QTest::newRow("dropped connection") << r;
    // Resetting to a default reply keeps the drop flag of the row before out of the time-out row.
    r = {};
    r.stall = true;
    QTest::newRow("time-out") << r;
    r = {};
    r.status = 500;
    r.body = "<html>Internal Server Error</html>";
    QTest::newRow("HTTP 500") << r;
    // r is not reset here, so the 401 row keeps the HTML body of the 500 row and differs only in
    // status.
    r.status = 401;
    QTest::newRow("HTTP 401") << r;
}

void DirectorySyncFailureTest::laterPageFailure_keepsTheOldCache()
{
    QFETCH(HttpsFakeServer::Response, reply);
    fillOldCache();
    m_school.records["students"] = people(2500, 100);
    // 2500 students at count=1000 make pages 1, 2 and 3 (1000, 1000 and 500 records), so page 3 is
    // the last page and fails after two pages came whole.
    m_school.faults["/abc/v2/students.json?option=2&count=1000&page=3"] = reply;
    // Only a stall also needs m_stalledTarget; the other replies are taken from the faults map
    // alone.
    if (reply.stall)
        m_stalledTarget = "/abc/v2/students.json?option=2&count=1000&page=3";

    // A later page's failure leaves run() by the exception, unlike a first request's failure,
    // which is told and then returns normally.
    QCOMPARE(run(), QString("NetworkException"));
    // The failed page is the last request made: nothing after it was asked for.
    QCOMPARE(m_server->targets.last(), QString("/abc/v2/students.json?option=2&count=1000&page=3"));
    // The earlier cache and its timestamp, together.
    QCOMPARE(rows("people"), 1);
    QCOMPARE(rows("courses"), 1);
    QCOMPARE(data()->GetPref("last_data_cache_timestamp"), QString("old time"));
    QVERIFY(m_messages.isEmpty());
    QVERIFY(m_errors.reports.isEmpty());
    // Both windows are idle again.
    QVERIFY(m_view->updateEnabled && !m_view->progressVisible && !m_view->wheelVisible);
    QCOMPARE(m_view->hint, QString());
    QCOMPARE(m_view->dataCache, QString("Last data cached: old time"));
    QCOMPARE(m_window->dataCache, QString("Last data cached: old time"));
    QCOMPARE(m_view->recordCount, QString("Person Records: 1"));
    QCOMPARE(m_window->recordCount, QString("Person Records: 1"));
    QCOMPARE(m_view->outcome, QString("Update failed: the directory of old time is still in use."));
    QVERIFY(m_window->searchEnabled && !m_window->emptyShown);
    // Every start the window heard was matched by an end, so no search is left waiting.
    QCOMPARE(m_window->endsHeard, m_window->startsHeard);
    // The search goes on with the directory it had.
    QCOMPARE(m_window->endsReplaced, QList<bool>{false});

    // A retry works.
    m_school.faults.clear();
    // With the faults map empty the same run completes, so the failure left nothing behind that
    // blocks the next one.
    QCOMPARE(run(), QString());
    // As in the other cases (1503, 60003), the person count is three above the students served.
    QCOMPARE(rows("people"), 2503);
    QCOMPARE(data()->GetPref("last_data_cache_timestamp"), QString("12/12/26, 9:30 PM"));
}

// Each row is a page 1 of students whose body the client can't use, and the exception class it
// should raise.
void DirectorySyncFailureTest::badReply_failsAndKeepsTheOldCache_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("error");
    QTest::newRow("HTML") << QByteArray("<html><body>Maintenance</body></html>") << "1" << "JSONException";
    QTest::newRow("object") << QByteArray(R"({"error":"rate limited"})") << "1" << "JSONException";
    QTest::newRow("record without a user name")
        << QByteArray(R"([{"first_name":"A","last_name":"B","person_pk":"1","email_1":"","current_grade":"K"}])")
        << "1" << "KeyNotFoundException";
    // An empty array whose X-Total-Count is too large to fit in a 32-bit int.
    QTest::newRow("a total beyond reason") << QByteArray("[]") << "10000000001" << "OutOfBoundsException";
}

void DirectorySyncFailureTest::badReply_failsAndKeepsTheOldCache()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, total);
    fillOldCache();
    HttpsFakeServer::Response r;
    // The total column goes into the X-Total-Count header, so one reply can pair any body with any
    // count.
    r.headers = {{"X-Total-Count", total.toLatin1()}};
    r.body = body;
    m_school.faults["/abc/v2/students.json?option=2&count=1000&page=1"] = r;

    // QTEST compares the class name that run() returns with this row's error column.
    QTEST(run(), "error");
    QCOMPARE(rows("people"), 1);
    QCOMPARE(data()->GetPref("last_data_cache_timestamp"), QString("old time"));
    QVERIFY(m_view->updateEnabled && !m_view->progressVisible);
    QCOMPARE(m_view->dataCache, QString("Last data cached: old time"));
    QCOMPARE(m_view->outcome, QString("Update failed: the directory of old time is still in use."));
}

// Six transfer faults, each at three places: a first page of one resource, a later page of
// students, and the first page of the resource the run asks for last.
void DirectorySyncFailureTest::transferFault_isANetworkFailureOfItsPage_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("firstRequest");

    // Each place holds its request target and whether it is the first request of its resource,
    // which decides the path the failure takes.
    const QList<QPair<QString, QPair<QString, bool>>> places = {
        {"page 1", {"/abc/v2/facstaff.json?roles=1,2&count=1000&page=1", true}},
        {"page 2", {"/abc/v2/students.json?option=2&count=1000&page=2", false}},
        {"the last resource", {"/abc/v2/classes.json?&count=1000&page=1", true}},
    };
    // Six faults times three places give eighteen rows.
    for (const char *fault : {"close after headers", "short body", "corrupt gzip", "unknown encoding",
                              "gzip cut short", "gzip cut after headers"}) {
        for (const auto &place : places)
            QTest::addRow("%s, %s", fault, qPrintable(place.first))
                << QString(fault) << place.second.first << place.second.second;
    }
}

void DirectorySyncFailureTest::transferFault_isANetworkFailureOfItsPage()
{
    QFETCH(QString, fault);
    QFETCH(QString, target);
    QFETCH(bool, firstRequest);
    fillOldCache();
    // 1500 students make two pages, so the page 2 target exists, and the one class gives the
    // classes page a body.
    m_school.records["students"] = people(1500, 100);
    m_school.records["classes"] = QJsonArray{QJsonObject{{"class_pk", "5"}, {"class_id", "ENG-1"}, {"school_level", "Upper"},
                                                         {"course", "English"}, {"description", "Section 1"}}};
    // The reply the school would send for this target, which each fault then alters.
    HttpsFakeServer::Response r = m_school.serve(target);
    // The body must hold more than "[]", so a cut or garbled body is never still a valid empty
    // page.
    QVERIFY(r.body.size() > 2);
    if (fault == "close after headers") {
        // Headers promise 50000 bytes and none follow, so the connection ends inside the body.
        r.contentLength = 50000;
        r.body.clear();
    } else if (fault == "short body") {
        // Content-Length still gives the whole body while only its first half is sent.
        r.contentLength = r.body.size();
        r.body.truncate(r.body.size() / 2);
    } else if (fault == "corrupt gzip") {
        // The header says gzip but the body is plain JSON, so inflating it fails.
        r.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    } else if (fault == "unknown encoding") {
        // An encoding the client is expected to refuse rather than read as plain text.
        r.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("br")));
    } else if (fault == "gzip cut short") {
        // Sent whole as far as Content-Length goes; the stream in it stops halfway.
        r.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
        r.body = compressed(r.body, "gzip");
        r.body.truncate(r.body.size() / 2);
    } else if (fault == "gzip cut after headers") {
        r.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
        // Headers promise the whole compressed body, and the connection ends before any of it.
        r.contentLength = compressed(r.body, "gzip").size();
        r.body.clear();
    }
    m_school.faults[target] = r;

    const QString thrown = run();
    QCOMPARE(m_server->targets.last(), target);
    // The report names the resource without its page: for page 1 of facstaff it is the base URL
    // plus "/abc/v2/facstaff.json?roles=1,2&count=1000".
    const QString address = m_server->baseUrl() + target.left(target.indexOf("&page="));
    if (firstRequest) {
        // The first request's path: its message and report, then the run ends.
        QCOMPARE(thrown, QString());
        QCOMPARE(m_messages, QStringList{"Error conecting to 127.0.0.1. Please contact your school information "
                                         "system's support."});
        QCOMPARE(m_errors.reports.size(), 1);
        QCOMPARE(m_errors.reports[0].kind, QString("NetworkException"));
        QCOMPARE(m_errors.reports[0].detail, address);
    } else {
        // The failure exit: the error goes on to the program's report.
        QCOMPARE(thrown, QString("NetworkException"));
        QVERIFY(m_messages.isEmpty());
    }
    // No classes row: the failed run stored nothing of the new data.
    QCOMPARE(rows("people"), 1);
    QCOMPARE(rows("courses"), 1);
    QCOMPARE(rows("classes"), 0);
    QCOMPARE(data()->GetPref("last_data_cache_timestamp"), QString("old time"));
    QCOMPARE(m_view->dataCache, QString("Last data cached: old time"));
    QCOMPARE(m_view->outcome, QString("Update failed: the directory of old time is still in use."));

    // A good sync right after.
    m_school.faults.clear();
    QCOMPARE(run(), QString());
    QCOMPARE(rows("people"), 1503);
    QCOMPARE(rows("classes"), 1);
    QCOMPARE(data()->GetPref("last_data_cache_timestamp"), QString("12/12/26, 9:30 PM"));
}

// Whether a mapping failure reaches the user with error reporting on or off, with or without an
// earlier cache.
void DirectorySyncFailureTest::failure_alwaysTellsTheUser_data()
{
    QTest::addColumn<QString>("reporting");
    QTest::addColumn<bool>("oldCache");
    QTest::addColumn<QStringList>("messages");
    const QString why = "The directory was not updated. Loading students failed: Key: username";
    // With reporting on, no message is expected here; the program's report tells the user instead.
    QTest::newRow("reporting on: the report tells") << "True" << true << QStringList();
    QTest::newRow("reporting off") << "False" << true
                                   << QStringList{why + "\n\nThe directory of old time is still in use."};
    // With no earlier cache there is no old directory to name, so the "still in use" sentence is
    // left off.
    QTest::newRow("reporting off, first sync") << "False" << false << QStringList{why};
}

void DirectorySyncFailureTest::failure_alwaysTellsTheUser()
{
    QFETCH(QString, reporting);
    QFETCH(bool, oldCache);
    if (oldCache)
        fillOldCache();
    data()->SetPref("error_reporting", reporting);
    HttpsFakeServer::Response r;
    r.headers = {{"X-Total-Count", "1"}};
    r.body = R"([{"first_name":"A","last_name":"B","person_pk":"1","email_1":"","current_grade":"K"}])";
    m_school.faults["/abc/v2/students.json?option=2&count=1000&page=1"] = r;

    const QString thrown = run();
    // Restored before any check, so a failed comparison, which returns from the case, can't leave
    // reporting off for later rows.
    data()->SetPref("error_reporting", "True");
    // The error goes on to the program's report, which shows only with reporting on.
    QCOMPARE(thrown, QString("KeyNotFoundException"));
    QTEST(m_messages, "messages");
    // A first sync that fails leaves the people table empty.
    QCOMPARE(rows("people"), oldCache ? 1 : 0);
}

void DirectorySyncFailureTest::earlierPagesFault_isToldFirst_data()
{
    // What happens to the next resource's first request while the last page of
    // the resource before is still being mapped and stored.
    QTest::addColumn<QString>("next");
    QTest::addColumn<HttpsFakeServer::Response>("reply");
    HttpsFakeServer::Response r;
    // A default reply: the students request is answered without fault.
    QTest::newRow("answered") << "answered" << r;
    r.status = 401;
    QTest::newRow("HTTP 401") << "reply" << r;
    r.status = 404;
    QTest::newRow("HTTP 404") << "reply" << r;
    r = {};
    // The fault is carried only by a Status header, in a reply whose body is an empty array.
    r.headers = {{"Status", "401 Unauthorized"}};
    r.body = "[]";
    QTest::newRow("Status 401") << "reply" << r;
    r = {};
    r.drop = true;
    QTest::newRow("network failure") << "reply" << r;
    r = {};
    r.contentLength = 50000;
    QTest::newRow("transfer cut after the headers") << "reply" << r;
    // In the cancel row the reply is unused; the key is pressed when the students request arrives.
    QTest::newRow("cancel key") << "cancel key" << HttpsFakeServer::Response();
}

void DirectorySyncFailureTest::earlierPagesFault_isToldFirst()
{
    QFETCH(QString, next);
    QFETCH(HttpsFakeServer::Response, reply);
    fillOldCache();
    data()->SetPref("error_reporting", "False");
    // Two pages of staff; the last record has no user name.
    QJsonArray staff = people(1000);
    QJsonObject broken = person(1000);
    broken.remove("username");
    staff.append(broken);
    m_school.records["facstaff"] = staff;
    const QString nextTarget = "/abc/v2/students.json?option=2&count=1000&page=1";
    if (next == "cancel key") {
        // requestReceived fires for every request; only the students page 1 request presses the
        // cancel key.
        connect(m_server.get(), &HttpsFakeServer::requestReceived, this, [&] {
            if (m_server->targets.last() == nextTarget)
                pressCancelKey(m_keyTarget);
        });
    } else if (next == "reply") {
        m_school.faults[nextTarget] = reply;
    }

    const QString thrown = run();
    data()->SetPref("error_reporting", "True");
    // The fault, as when its page is the last of the run.
    QCOMPARE(thrown, QString("KeyNotFoundException"));
    QCOMPARE(m_thrownMessage, QString("Key: username"));
    QCOMPARE(m_messages, QStringList{"The directory was not updated. Loading facstaff failed: Key: username"
                                     "\n\nThe directory of old time is still in use."});
    // Nothing of the next resource's request is told.
    QVERIFY(m_errors.reports.isEmpty());
    QCOMPARE(rows("people"), 1);
    QCOMPARE(rows("courses"), 1);
    QCOMPARE(data()->GetPref("last_data_cache_timestamp"), QString("old time"));
    QCOMPARE(m_view->outcome, QString("Update failed: the directory of old time is still in use."));
    QVERIFY(m_view->updateEnabled && !m_view->progressVisible);
}

// Rows pair a page holding a record without its user name with a page whose transfer is cut, or
// with no cut at all.
void DirectorySyncFailureTest::pagesFault_comesAfterEveryPageOfItsResource_data()
{
    // A resource's pages are all fetched before the first is mapped: a page
    // that fails to come is told before a fault in the mapping of any page.
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("brokenPage"); // holds a record without its user name
    QTest::addColumn<int>("cutPage");    // cut after its headers; 0: none
    QTest::addColumn<QString>("error");
    // Even when the broken page comes before the cut page, the network failure is the one raised.
    QTest::newRow("2 pages, page 2 cut") << 2 << 1 << 2 << "NetworkException";
    QTest::newRow("3 pages, page 3 cut") << 3 << 1 << 3 << "NetworkException";
    QTest::newRow("4 pages, page 4 cut") << 4 << 1 << 4 << "NetworkException";
    QTest::newRow("4 pages, page 2 broken, page 4 cut") << 4 << 2 << 4 << "NetworkException";
    QTest::newRow("6 pages, page 6 cut") << 6 << 1 << 6 << "NetworkException";
    QTest::newRow("6 pages, page 5 cut") << 6 << 2 << 5 << "NetworkException";
    QTest::newRow("4 pages, none cut") << 4 << 1 << 0 << "KeyNotFoundException";
    QTest::newRow("4 pages, page 4 broken") << 4 << 4 << 0 << "KeyNotFoundException";
    QTest::newRow("6 pages, page 3 broken") << 6 << 3 << 0 << "KeyNotFoundException";
}

void DirectorySyncFailureTest::pagesFault_comesAfterEveryPageOfItsResource()
{
    QFETCH(int, pages);
    QFETCH(int, brokenPage);
    QFETCH(int, cutPage);
    fillOldCache();
    data()->SetPref("error_reporting", "False");
    // pages*1000 - 500 records leave the last page half full: 4 pages means 3500 students, the
    // fourth holding 500.
    QJsonArray students = people(pages * 1000 - 500, 100);
    // Index of the eighth record of brokenPage: for brokenPage 2 it is 1007, on page 2.
    const int broken = (brokenPage - 1) * 1000 + 7;
    QJsonObject record = students.at(broken).toObject();
    record.remove("username");
    students.replace(broken, record);
    m_school.records["students"] = students;
    const QString pageTarget = "/abc/v2/students.json?option=2&count=1000&page=";
    // cutPage 0 sends every page whole.
    if (cutPage > 0) {
        HttpsFakeServer::Response r = m_school.serve(pageTarget + QString::number(cutPage));
        r.contentLength = 50000;
        r.body.clear();
        m_school.faults[pageTarget + QString::number(cutPage)] = r;
    }

    const QString thrown = run();
    data()->SetPref("error_reporting", "True");
    QTEST(thrown, "error");
    const QString failed = "The directory was not updated. Loading students failed: ";
    QCOMPARE(m_messages.size(), 1);
    if (cutPage > 0) {
        // The message is the one for the failed page and carries no "Key: " text, so the mapping
        // fault was never told.
        QVERIFY2(m_messages[0].startsWith(failed) && !m_messages[0].contains("Key: "), qPrintable(m_messages[0]));
        // The cut page was the last request, so no later page or resource was asked for.
        QCOMPARE(m_server->targets.last(), pageTarget + QString::number(cutPage));
    } else {
        QCOMPARE(m_thrownMessage, QString("Key: username"));
        QVERIFY2(m_messages[0].startsWith(failed + "Key: username"), qPrintable(m_messages[0]));
        // Every page came; nothing of the next resource was asked for.
        QCOMPARE(m_server->targets.last(), pageTarget + QString::number(pages));
    }
    // With reporting off, the user hears only the single message and no report is recorded.
    QVERIFY(m_errors.reports.isEmpty());
    QCOMPARE(rows("people"), 1);
    QCOMPARE(rows("courses"), 1);
    QCOMPARE(data()->GetPref("last_data_cache_timestamp"), QString("old time"));
    QCOMPARE(m_view->outcome, QString("Update failed: the directory of old time is still in use."));
}

void DirectorySyncFailureTest::commitPerRow_keepsWhatCameBeforeAFailure()
{
    // The benchmark's comparison run: every statement commits alone.
    fillOldCache();
    // 3500 students make four pages; the dropped page 4 is the last.
    m_school.records["students"] = people(3500, 100);
    HttpsFakeServer::Response r;
    r.drop = true;
    m_school.faults["/abc/v2/students.json?option=2&count=1000&page=4"] = r;
    DirectorySync::Tuning eachAlone = tuning();
    // Without one transaction per run each statement commits alone, so a failure can't roll back
    // rows already stored.
    eachAlone.transactionPerRun = false;
    // true only for a NetworkException; a normal return gives false, and any other exception
    // leaves the case.
    QCOMPARE([&] {
        try {
            sync(environment(), eachAlone);
        } catch (const NetworkException &) {
            return true;
        }
        return false;
    }(), true);
    // The old cache is gone; what was stored before the failure stays (page 1;
    // pages 2 and 3 were still being mapped).
    QCOMPARE(rows("people"), 3 + 1000);
    QCOMPARE(rows("courses"), 0);
    // The rows changed but the timestamp did not, since only a completed run writes it.
    QCOMPARE(data()->GetPref("last_data_cache_timestamp"), QString("old time"));
    QVERIFY(m_view->updateEnabled);
}

TESSORIN_CORE_GUI_TEST_MAIN(DirectorySyncFailureTest)
#include "tst_directorysync_failures.moc"
