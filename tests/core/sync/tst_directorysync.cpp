// The sync run against a loopback HTTPS server: requests and paging, the three
// ends (completed, cancelled, failed) and what each leaves behind.
#include "core/errors/Exceptions.h"
#include "core/net/ServiceConfig.h"
#include "core/storage/Database.h"
#include "core/sync/DirectorySync.h"
#include "core/sync/SearchWindowLink.h"
#include "core/sync/SyncView.h"
#include "support/HttpsFakeServer.h"
#include "support/RecordingErrorSink.h"
#include "support/TestApp.h"
#include "support/TestTls.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <zlib.h>

namespace {

// The test application owns the database and the preferences that the sync reads and writes.
TestApp *app()
{
    return TestApp::instance();
}

// This fake records what the sync tells the panel. progressPeak keeps the highest value shown, so
// a test can see that progress reached 10 even after it was reset to 0.
struct FakeView : SyncView
{
    bool updateEnabled = true;
    QString dataCache, recordCount, hint;
    bool progressVisible = false, wheelVisible = false;
    double progress = 0;
    double progressPeak = 0;
    // The maximum starts at 4, so a reading of 6 shows the run set it.
    int maximum = 4;
    QStringList recordCountHistory;
    QString outcome;

    void SetUpdateButtonEnabled(bool enabled) override { updateEnabled = enabled; }
    void SetDataCacheText(const QString &text) override { dataCache = text; }
    void SetRecordCountText(const QString &text) override
    {
        recordCount = text;
        // The history keeps every text, so "Loading: students" can still be checked after the
        // final count has replaced it.
        recordCountHistory.append(text);
    }
    void SetCancelHint(const QString &text) override { hint = text; }
    void SetProgressVisible(bool visible) override { progressVisible = visible; }
    void SetProgressValue(double value) override
    {
        progress = value;
        progressPeak = qMax(progressPeak, value);
    }
    // The sync can read back the value it last set.
    double ProgressValue() const override { return progress; }
    void SetProgressMaximum(int m) override { maximum = m; }
    void SetWheelVisible(bool visible) override { wheelVisible = visible; }
    void SetOutcomeText(const QString &text) override { outcome = text; }
};

// This is the search window as the sync sees it. Its counters of cache rebuilds begun and ended
// let a test check that the two pair up.
struct FakeSearchWindow : SearchWindowLink
{
    QString dataCache, recordCount;
    bool searchEnabled = false, searchFocused = false, emptyShown = false;
    int rebuildsStarted = 0, rebuildsEnded = 0;
    QNetworkAccessManager network;

    // The window reports its settings complete in every test; missingSettings_changeNothing
    // empties the environment instead.
    bool HasAllRequiredPrefs() override { return true; }
    qint64 GetCachedRecordCount() override
    {
        // The count is read from the database, so after a cancelled or failed run it shows the
        // rows that really remain.
        return app()->DB->scalar("SELECT count(*) FROM people").toLongLong();
    }
    void SetDataCacheLabel(const QString &text) override { dataCache = text; }
    void SetRecordCountLabel(const QString &text) override { recordCount = text; }
    void EnableSearchField(bool focus) override
    {
        searchEnabled = true;
        // Focus, once asked for, stays set: a later call without focus does not clear it.
        searchFocused = searchFocused || focus;
    }
    void ShowEmptyCache() override
    {
        emptyShown = true;
        // The empty state turns search off as well.
        searchEnabled = false;
    }
    void CacheRebuildStarted() override { ++rebuildsStarted; }
    void CacheRebuildEnded() override { ++rebuildsEnded; }
    // The sync's requests go through this manager; environment() passes the same one as
    // env.network.
    QNetworkAccessManager *URLConnection1() override { return &network; }
};

// A small school served page by page, with "X-Total-Count" on every reply.
struct School
{
    QHash<QString, QJsonArray> records; // by resource key
    // Per target (path and query), a reply that replaces the served page.
    QHash<QString, HttpsFakeServer::Response> faults;
    // Headers of page 1 of a resource, in place of the usual "X-Total-Count".
    QHash<QString, QList<QPair<QByteArray, QByteArray>>> firstPageHeaders;

    // This builds the reply to one request target. A fault stored for that exact target, query
    // included, replaces the computed page.
    HttpsFakeServer::Response serve(const QString &target) const
    {
        if (faults.contains(target))
            return faults.value(target);
        const QUrl url(target);
        // The key is the last path segment up to its first dot: "/abc/v2/students.json" gives
        // "students".
        const QString resource = url.path().section('/', -1).section('.', 0, 0);
        // A missing page or count parses as 0.
        const int page = QUrlQuery(url).queryItemValue("page").toInt();
        const int count = QUrlQuery(url).queryItemValue("count").toInt();
        const QJsonArray all = records.value(resource);
        QJsonArray slice;
        // Page p with count c holds indices (p-1)*c to p*c-1. For example, page 2 of 1500 students
        // at 1000 per page gives indices 1000 to 1499. Page 0 would start at -1000, which i >= 0
        // stops at once, so the page is empty.
        for (int i = (page - 1) * count; i >= 0 && i < all.size() && i < page * count; ++i)
            slice.append(all.at(i));
        HttpsFakeServer::Response response;
        response.headers = {{"Content-Type", "application/json"}};
        // Only page 1 takes the override; later pages carry the real total, so a test changes only
        // what the sync learns from the first page.
        if (page == 1 && firstPageHeaders.contains(resource))
            response.headers += firstPageHeaders.value(resource);
        else
            response.headers.append({"X-Total-Count", QByteArray::number(all.size())});
        // An empty slice serialises as "[]".
        response.body = QJsonDocument(slice).toJson(QJsonDocument::Compact);
        return response;
    }
};

// Person i has first name Name<i>, key i and mail p<i>@school.example. The last name holds an
// apostrophe, which the stored display string must keep.
QJsonObject person(int i)
{
    return {{"first_name", QString("Name%1").arg(i)}, {"last_name", "O'Lee"}, {"person_pk", QString::number(i)},
            {"email_1", QString("p%1@school.example").arg(i)}, {"username", QString("u%1").arg(i)},
            {"current_grade", "Grade 5"}};
}

// This gives count persons numbered from "from": people(2, 100) yields persons 100 and 101.
QJsonArray people(int count, int from = 0)
{
    QJsonArray list;
    for (int i = from; i < from + count; ++i)
        list.append(person(i));
    return list;
}

qint64 rows(const char *table)
{
    // The table name goes into the SQL as given; every caller passes a fixed name.
    return app()->DB->scalar(QString("SELECT count(*) FROM %1").arg(table)).toLongLong();
}

// The body compressed as a Content-Encoding names it: "gzip" or "deflate" (zlib).
QByteArray compressed(const QByteArray &body, const QByteArray &encoding)
{
    z_stream stream{};
    // 16 + MAX_WBITS makes zlib write a gzip wrapper; plain MAX_WBITS gives the zlib format that
    // the HTTP coding "deflate" names.
    const int windowBits = encoding == "gzip" ? 16 + MAX_WBITS : MAX_WBITS;
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound is the most output one Z_FINISH call can produce, so a single deflate call with
    // this buffer can finish the stream.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(body.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.data()));
    stream.avail_in = uInt(body.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    // The buffer is cut down to what deflate actually wrote.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    // Any result short of a finished stream gives an empty array, never a partial one.
    return status == Z_STREAM_END ? out : QByteArray();
}

// Posts a cancel key as the keyboard would send it.
void pressCancelKey(QObject *receiver, bool period = false)
{
    // The key is posted, not sent, so it arrives only when the running sync next processes events,
    // just as a real key press would.
    QCoreApplication::postEvent(receiver, new QKeyEvent(QEvent::KeyPress, period ? Qt::Key_Period : Qt::Key_Escape,
                                                        period ? Qt::ControlModifier : Qt::NoModifier));
}

} // namespace

// This lets Response values be used as QTest data columns.
Q_DECLARE_METATYPE(HttpsFakeServer::Response)

class DirectorySyncTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void requestTargets_data();
    void requestTargets();
    void authorization_isOneLine();
    void completion();
    void completion_withoutPeople();
    void emptyReply_isAnEmptyPage();
    void cancelKey_data();
    void cancelKey();
    void cancelKey_duringAStalledRequest_endsAtOnce();
    void firstPageEnds_data();
    void firstPageEnds();
    void laterPageFailure_keepsTheOldCache_data();
    void laterPageFailure_keepsTheOldCache();
    void badReply_failsAndKeepsTheOldCache_data();
    void badReply_failsAndKeepsTheOldCache();
    void transferFault_isANetworkFailureOfItsPage_data();
    void transferFault_isANetworkFailureOfItsPage();
    void compressedPages_areLoaded_data();
    void compressedPages_areLoaded();
    void firstSync_endsInTheEmptyState_data();
    void firstSync_endsInTheEmptyState();
    void failure_alwaysTellsTheUser_data();
    void failure_alwaysTellsTheUser();
    void untrustedCertificate_isRefused();
    void commitPerRow_keepsWhatCameBeforeAFailure();
    void missingSettings_changeNothing_data();
    void missingSettings_changeNothing();

private:
    // The environment of one run is built afresh each time from the current server, windows and
    // preferences.
    DirectorySync::Environment environment();
    // Runs a sync; the class name of what it threw, or empty.
    QString run();
    // A completed earlier run: one person, one course, and its timestamp.
    void fillOldCache();

    School m_school;
    std::unique_ptr<HttpsFakeServer> m_server;
    std::unique_ptr<FakeView> m_view;
    std::unique_ptr<FakeSearchWindow> m_window;
    RecordingErrorSink m_errors;
    QStringList m_messages;
    // This counts calls to enableSetupNext; init resets it.
    int m_setupNext = 0;
    // Every request may take the normal time but the one that stalls on purpose.
    QString m_stalledTarget;
    QWidget *m_keyTarget = nullptr;
};

// This runs once for the whole class: it starts from fresh data, opens the database and sets the
// preferences the sync needs for its address and login.
void DirectorySyncTest::initTestCase()
{
    app()->removeData();
    app()->Event_Open();
    // "abc" is the short code that forms the first path segment of every target.
    app()->SetPref("short_code", "abc");
    app()->SetPref("api_username", "api");
    // This widget receives the posted cancel keys; it is created once and kept for all tests.
    m_keyTarget = new QWidget;
}

// Before each test: empty tables, no earlier run, a new school of 3 staff, 2 students and 1
// course, and a new server and new fakes.
void DirectorySyncTest::init()
{
    app()->DB->execute("delete from people; delete from courses; delete from classes;");
    // "Never" marks that no run has completed; the first-sync rows expect it unchanged.
    app()->SetPref("last_data_cache_timestamp", "Never");
    app()->SetPref("setup_done", "True");
    m_school = School();
    m_school.records["facstaff"] = people(3);
    m_school.records["students"] = people(2, 100);
    m_school.records["courses"] = QJsonArray{
        QJsonObject{{"course_id", "ENG"}, {"id", 1}, {"subject", "English"}, {"course_name", "Literature"}}};
    // A new server for each test means its lists of targets and authorizations start empty.
    m_server = std::make_unique<HttpsFakeServer>();
    QVERIFY(m_server->listen(TestTls::serverConfiguration(TestTls::Identity::Good)));
    // The route reads m_school as it is when each request arrives, so a test can change records or
    // faults after init.
    m_server->route = [this](const QString &target) { return m_school.serve(target); };
    m_view = std::make_unique<FakeView>();
    m_window = std::make_unique<FakeSearchWindow>();
    m_errors.reports.clear();
    m_messages.clear();
    m_setupNext = 0;
    m_stalledTarget.clear();
}

// The server is released after each test; init replaces the school and the fakes.
void DirectorySyncTest::cleanup()
{
    m_server.reset();
}

DirectorySync::Environment DirectorySyncTest::environment()
{
    DirectorySync::Environment env;
    env.db = app()->DB.get();
    env.errors = &m_errors;
    env.getPref = [](const QString &key) { return app()->GetPref(key); };
    env.setPref = [](const QString &key, const QString &value) { app()->SetPref(key, value); };
    // The token is "pw"; tests check that it never appears in a report.
    env.apiToken = [] { return QString("pw"); };
    env.message = [this](const QString &text) { m_messages.append(text); };
    env.enableSetupNext = [this] { ++m_setupNext; };
    // A fixed timestamp lets completed runs be checked against an exact text.
    env.timestamp = [] { return QString("12/12/26, 9:30 PM"); };
    env.searchWindow = m_window.get();
    // The sync uses the same manager the fake window hands out, so both routes share one.
    env.network = &m_window->network;
    env.apiBaseUrl = m_server->baseUrl();
    ServiceConfig config;
    config.extraCaFile = TestTls::trustedCaFile();
    env.tls = config.sslConfiguration();
    // Only a target marked as stalled gets 500 ms. A stall at any other target would wait the full
    // 30 s.
    env.requestTimeoutFor = [this](const QString &address) {
        // endsWith compares against the full address, so the stalled target must match its path
        // and query exactly.
        return !m_stalledTarget.isEmpty() && address.endsWith(m_stalledTarget) ? 500 : 30000;
    };
    // This hint shows during a run; tests check that it is empty afterwards.
    env.cancelHint = "Press Esc to cancel";
    return env;
}

// The sync handles some ends itself and returns normally; only what it throws is seen here, by its
// className.
QString DirectorySyncTest::run()
{
    try {
        DirectorySync(*m_view, environment()).Run();
    } catch (const AppException &e) {
        return e.className();
    }
    return QString();
}

// This leaves the database holding a completed run with person 900 and the one course, timestamped
// "old time". It then restores the school's records and makes fresh fakes, so the next run starts
// from that cache.
void DirectorySyncTest::fillOldCache()
{
    const QJsonArray courses = m_school.records["courses"];
    const QJsonArray facstaff = m_school.records["facstaff"];
    const QJsonArray students = m_school.records["students"];
    m_school.records["facstaff"] = people(1, 900);
    // With no students, the earlier run stores exactly one person.
    m_school.records["students"] = {};
    QCOMPARE(run(), QString());
    QCOMPARE(rows("people"), 1);
    // The run just stored the fixed timestamp; overwriting it lets later checks tell the old
    // cache's time from a new one.
    app()->SetPref("last_data_cache_timestamp", "old time");
    m_school.records["facstaff"] = facstaff;
    m_school.records["students"] = students;
    // This drops the earlier run's requests, so each test sees only its own.
    m_server->targets.clear();
    m_view = std::make_unique<FakeView>();
    m_window = std::make_unique<FakeSearchWindow>();
    m_messages.clear();
}

// Each row gives the page-1 headers for facstaff and students, and the pages of each resource the
// sync must request at 1000 per page.
void DirectorySyncTest::requestTargets_data()
{
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    QTest::addColumn<Headers>("facstaffHeaders");
    QTest::addColumn<Headers>("studentsHeaders");
    QTest::addColumn<QList<int>>("facstaffPages");
    QTest::addColumn<QList<int>>("studentsPages");

    // A total of 0 still requests page 1, because the first request is how the total is learned.
    QTest::newRow("total 0") << Headers{{"X-Total-Count", "0"}} << Headers{} << QList<int>{1} << QList<int>{1};
    QTest::newRow("total 1000") << Headers{{"X-Total-Count", "1000"}} << Headers{} << QList<int>{1} << QList<int>{1};
    // 1001 records need two pages of 1000; 2500 need three.
    QTest::newRow("total 1001") << Headers{{"X-Total-Count", "1001"}} << Headers{} << QList<int>{1, 2}
                                << QList<int>{1};
    QTest::newRow("total 2500") << Headers{{"X-Total-Count", "2500"}} << Headers{{"X-Total-Count", "1"}}
                                << QList<int>{1, 2, 3} << QList<int>{1};
    QTest::newRow("name in other letter case")
        << Headers{{"x-total-COUNT", "1001"}} << Headers{{"X-Total-Count", "1"}} << QList<int>{1, 2} << QList<int>{1};
    // The reply carries two totals, and the later value, 2500, gives three pages.
    QTest::newRow("repeated: the later one counts")
        << Headers{{"X-Total-Count", "5"}, {"X-Total-Count", "2500"}} << Headers{{"X-Total-Count", "1"}}
        << QList<int>{1, 2, 3} << QList<int>{1};
    QTest::newRow("missing on the first resource")
        << Headers{} << Headers{{"X-Total-Count", "1"}} << QList<int>{1} << QList<int>{1};
    // Each resource counts its own pages: a missing total means page 1 only.
    QTest::newRow("missing on a later resource")
        << Headers{{"X-Total-Count", "2500"}} << Headers{} << QList<int>{1, 2, 3} << QList<int>{1};
}

void DirectorySyncTest::requestTargets()
{
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    QFETCH(Headers, facstaffHeaders);
    QFETCH(Headers, studentsHeaders);
    QFETCH(QList<int>, facstaffPages);
    QFETCH(QList<int>, studentsPages);
    // An empty header list for students means page 1 carries no total at all, because the override
    // replaces X-Total-Count.
    m_school.firstPageHeaders["facstaff"] = facstaffHeaders;
    m_school.firstPageHeaders["students"] = studentsHeaders;

    QCOMPARE(run(), QString());
    QStringList expected;
    for (int page : facstaffPages)
        expected << QString("/abc/v2/facstaff.json?roles=1,2&count=1000&page=%1").arg(page);
    for (int page : studentsPages)
        expected << QString("/abc/v2/students.json?option=2&count=1000&page=%1").arg(page);
    // Parents, courses and classes fit on one page here; courses and classes have no filter, which
    // leaves "?&" in their queries.
    expected << "/abc/v2/parents.json?option=1&count=1000&page=1"
             << "/abc/v2/courses.json?&count=1000&page=1"
             << "/abc/v2/classes.json?&count=1000&page=1";
    QCOMPARE(m_server->targets, expected);
    // The progress maximum is 6 in every row, whatever the page counts.
    QCOMPARE(m_view->maximum, 6);
}

void DirectorySyncTest::authorization_isOneLine()
{
    // The user name is about 126 characters, so the Basic credential is well past 80 characters, a
    // length at which line-wrapping base64 encoders break their output.
    const QString user = QString("a-rather-long-api-user-name@school.example").repeated(3);
    app()->SetPref("api_username", user);
    QCOMPARE(run(), QString());
    app()->SetPref("api_username", "api");
    const QByteArray expected = "Basic " + (user + ":pw").toUtf8().toBase64();
    // This confirms that the row really covers a value longer than a wrapped line.
    QVERIFY(expected.size() > 80);
    // One request per resource gives five here, each carrying the identical header.
    QCOMPARE(m_server->authorizations.size(), 5);
    for (const QByteArray &header : m_server->authorizations)
        QCOMPARE(header, expected);
}

void DirectorySyncTest::completion()
{
    // With setup not done, completion must call enableSetupNext exactly once.
    app()->SetPref("setup_done", "False");
    // 3 staff + 1234 students = 1237 persons; the students span two pages.
    m_school.records["students"] = people(1234, 100);
    QCOMPARE(run(), QString());

    QCOMPARE(rows("people"), 1237);
    QCOMPARE(rows("courses"), 1);
    QCOMPARE(app()->GetPref("last_data_cache_timestamp"), QString("12/12/26, 9:30 PM"));
    QCOMPARE(m_view->dataCache, QString("Last data cached: 12/12/26, 9:30 PM"));
    QCOMPARE(m_window->dataCache, m_view->dataCache);
    QCOMPARE(m_view->recordCount, QString("Person Records: 1237"));
    QCOMPARE(m_window->recordCount, m_view->recordCount);
    // A completion with persons enables search and focuses it.
    QVERIFY(m_window->searchEnabled && m_window->searchFocused);
    QCOMPARE(m_setupNext, 1);
    QVERIFY(m_view->updateEnabled);
    QVERIFY(!m_view->progressVisible && !m_view->wheelVisible);
    QCOMPARE(m_view->progress, 0.0);
    // 10 is the highest progress shown; afterwards progress is back at 0 and hidden.
    QCOMPARE(m_view->progressPeak, 10.0);
    QCOMPARE(m_view->hint, QString());
    QCOMPARE(m_window->rebuildsStarted, 1);
    QCOMPARE(m_window->rebuildsEnded, 1);
    QVERIFY(m_view->recordCountHistory.contains("Loading: students"));
    QVERIFY(m_messages.isEmpty());
    QVERIFY(m_errors.reports.isEmpty());
    const QString display =
        app()->DB->scalar("SELECT display_string FROM people WHERE person_pk = '100'");
    // The display string is the name, then the mail and the grade in brackets, with the apostrophe
    // kept.
    QCOMPARE(display, QString("Name100 O'Lee (p100@school.example) (Grade 5)"));
}

// A run with no persons still completes and stores the course, but search stays off and setup does
// not advance.
void DirectorySyncTest::completion_withoutPeople()
{
    app()->SetPref("setup_done", "False");
    m_school.records["facstaff"] = {};
    m_school.records["students"] = {};
    QCOMPARE(run(), QString());
    QCOMPARE(rows("courses"), 1);
    QCOMPARE(m_view->recordCount, QString("Person Records: 0"));
    QCOMPARE(app()->GetPref("last_data_cache_timestamp"), QString("12/12/26, 9:30 PM"));
    QVERIFY(!m_window->searchEnabled);
    QCOMPARE(m_setupNext, 0);
    QVERIFY(m_view->updateEnabled);
}

// A reply with a total but no body, given for students page 1, counts as a page without records,
// so only the 3 staff are stored.
void DirectorySyncTest::emptyReply_isAnEmptyPage()
{
    HttpsFakeServer::Response r;
    r.headers = {{"X-Total-Count", "2"}};
    m_school.faults["/abc/v2/students.json?option=2&count=1000&page=1"] = r;
    QCOMPARE(run(), QString());
    QCOMPARE(rows("people"), 3);
    QCOMPARE(m_view->recordCount, QString("Person Records: 3"));
    QCOMPARE(app()->GetPref("last_data_cache_timestamp"), QString("12/12/26, 9:30 PM"));
}

// Each row gives the target whose request triggers the key, whether Ctrl+period is used instead of
// Esc, and how many requests reach the server before the run stops.
void DirectorySyncTest::cancelKey_data()
{
    QTest::addColumn<QString>("pressedDuring");
    QTest::addColumn<bool>("period");
    QTest::addColumn<int>("requests");

    // A key pressed while a request is under way counts before that page is stored.
    QTest::newRow("first request, Esc") << "/abc/v2/facstaff.json?roles=1,2&count=1000&page=1" << false << 1;
    QTest::newRow("first request, Ctrl+period")
        << "/abc/v2/facstaff.json?roles=1,2&count=1000&page=1" << true << 1;
    // With 1500 students, students page 2 is the third request: facstaff 1, students 1, students
    // 2.
    QTest::newRow("a later page") << "/abc/v2/students.json?option=2&count=1000&page=2" << false << 3;
    // Courses page 1 is the fifth request, after facstaff, two student pages and parents.
    QTest::newRow("a later resource") << "/abc/v2/courses.json?&count=1000&page=1" << false << 5;
}

void DirectorySyncTest::cancelKey()
{
    QFETCH(QString, pressedDuring);
    QFETCH(bool, period);
    fillOldCache();
    m_school.records["students"] = people(1500, 100);
    // The key is posted when the server receives the chosen request, so it lands while that
    // request is under way.
    connect(m_server.get(), &HttpsFakeServer::requestReceived, this, [&] {
        if (m_server->targets.last() == pressedDuring)
            pressCancelKey(m_keyTarget, period);
    });

    QCOMPARE(run(), QString());
    QTEST(int(m_server->targets.size()), "requests");
    // The directory of the last completed run stays, whole, with its timestamp.
    QCOMPARE(rows("people"), 1);
    QCOMPARE(rows("courses"), 1);
    QCOMPARE(app()->GetPref("last_data_cache_timestamp"), QString("old time"));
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
    // Every rebuild that began also ended.
    QCOMPARE(m_window->rebuildsEnded, m_window->rebuildsStarted);

    // The next run starts without the line, and completes.
    m_server->disconnect(this);
    QCOMPARE(run(), QString());
    QCOMPARE(m_view->outcome, QString());
    // The run gets 3 staff + 1500 students = 1503 persons.
    QCOMPARE(rows("people"), 1503);
}

void DirectorySyncTest::cancelKey_duringAStalledRequest_endsAtOnce()
{
    fillOldCache();
    m_school.records["students"] = people(1500, 100);
    const QString stalled = "/abc/v2/students.json?option=2&count=1000&page=2";
    HttpsFakeServer::Response r;
    // The server accepts this request and never answers it.
    r.stall = true;
    m_school.faults[stalled] = r;
    QElapsedTimer sinceKey;
    connect(m_server.get(), &HttpsFakeServer::requestReceived, this, [&] {
        if (m_server->targets.last() != stalled)
            return;
        // Pressed once the request has reached the server and waits there.
        QTimer::singleShot(50, this, [&] {
            // Timing starts at the key press, so the elapsed time measures only how long the run
            // took to end after it.
            sinceKey.start();
            pressCancelKey(m_keyTarget);
        });
    });

    // Each request may take the normal 30 s.
    QCOMPARE(run(), QString());
    QVERIFY(sinceKey.isValid());
    const qint64 elapsed = sinceKey.elapsed();
    // This is far below the 30 s the request could wait, so the key ended the waiting request
    // itself.
    QVERIFY2(elapsed < 1000, qPrintable(QString("%1 ms").arg(elapsed)));
    QCOMPARE(m_server->targets.last(), stalled);
    QVERIFY(m_messages.isEmpty());
    QVERIFY(m_errors.reports.isEmpty());
    QCOMPARE(rows("people"), 1);
    QCOMPARE(app()->GetPref("last_data_cache_timestamp"), QString("old time"));
    QCOMPARE(m_view->outcome, QString("Update canceled: the directory of old time is still in use."));
}

// Each row gives the resource whose page 1 fails, the reply, the single message the user sees, and
// the kind of error report expected (empty: none).
void DirectorySyncTest::firstPageEnds_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<HttpsFakeServer::Response>("reply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reportKind"); // empty: none

    // 401 and 404, whether given in a Status header or as the HTTP status, both produce this
    // credentials message.
    const QString invalid = "Invalid API username or token. Please confirm these values.";
    const QString connecting = "Error conecting to 127.0.0.1. Please contact your school information system's support.";
    HttpsFakeServer::Response r;
    // Here the status is sent as a "Status" header, apart from the HTTP status line.
    r.headers = {{"Status", "401 Unauthorized"}};
    r.body = "[]";
    QTest::newRow("Status 401") << "facstaff" << r << invalid << "";
    // A header name and text in lower case still count.
    r.headers = {{"status", "404 not found"}};
    QTest::newRow("Status 404, other letter case, later resource") << "parents" << r << invalid << "";
    r.headers = {};
    r.status = 401;
    r.body = R"({"error":"unauthorized"})";
    QTest::newRow("HTTP 401") << "facstaff" << r << invalid << "";
    r.status = 404;
    QTest::newRow("HTTP 404") << "courses" << r << invalid << "";
    r.status = 500;
    // An error status fails the run even when the body is a valid page.
    r.body = "[" + QJsonDocument(QJsonArray{person(1)}).toJson() + "]";
    QTest::newRow("HTTP 500") << "students" << r << connecting << "NetworkException";
    r = {};
    r.status = 302;
    // A redirect to another host is not followed; it ends as a network error.
    r.headers = {{"Location", "https://elsewhere.invalid/abc/v2/facstaff.json"}};
    QTest::newRow("redirect to another origin") << "facstaff" << r << connecting << "NetworkException";
    r = {};
    r.drop = true;
    QTest::newRow("dropped connection") << "facstaff" << r << connecting << "NetworkException";
    r = {};
    r.stall = true;
    // The test marks this target as stalled, so it times out after 500 ms.
    QTest::newRow("time-out") << "students" << r << connecting << "NetworkException";
}

void DirectorySyncTest::firstPageEnds()
{
    QFETCH(QString, resource);
    QFETCH(HttpsFakeServer::Response, reply);
    QFETCH(QString, reportKind);
    QFETCH(QString, message);
    fillOldCache();
    // The target is page 1 of the named resource, each resource with its own filter.
    const QString target = resource == "facstaff"   ? "/abc/v2/facstaff.json?roles=1,2&count=1000&page=1"
                         : resource == "students" ? "/abc/v2/students.json?option=2&count=1000&page=1"
                         : resource == "parents"  ? "/abc/v2/parents.json?option=1&count=1000&page=1"
                                                  : "/abc/v2/courses.json?&count=1000&page=1";
    m_school.faults[target] = reply;
    if (reply.stall)
        m_stalledTarget = target;

    QCOMPARE(run(), QString());
    // The run stops at the failed request and asks for nothing after it.
    QCOMPARE(m_server->targets.last(), target);
    QCOMPARE(m_messages, QStringList{message});
    QCOMPARE(m_errors.reports.size(), reportKind.isEmpty() ? 0 : 1);
    if (!reportKind.isEmpty()) {
        QCOMPARE(m_errors.reports[0].kind, reportKind);
        // The report names the address without its page parameter, e.g. the base URL +
        // "/abc/v2/facstaff.json?roles=1,2&count=1000".
        QCOMPARE(m_errors.reports[0].detail, m_server->baseUrl() + target.left(target.indexOf("&page=")));
        QCOMPARE(m_errors.reports[0].place, QString("APIContainerControl.CallAPItoCache"));
        // The token "pw" must not be written into the report.
        QVERIFY(!m_errors.reports[0].message.contains("pw"));
    }
    QCOMPARE(rows("people"), 1);
    QCOMPARE(rows("courses"), 1);
    QCOMPARE(app()->GetPref("last_data_cache_timestamp"), QString("old time"));
    QCOMPARE(m_view->dataCache, QString("Last data cached: old time"));
    QCOMPARE(m_window->recordCount, QString("Person Records: 1"));
    QCOMPARE(m_view->outcome, QString("Update failed: the directory of old time is still in use."));
    QVERIFY(m_window->searchEnabled && !m_window->emptyShown);
    QVERIFY(m_view->updateEnabled && !m_view->progressVisible && !m_view->wheelVisible);
}

void DirectorySyncTest::laterPageFailure_keepsTheOldCache_data()
{
    QTest::addColumn<HttpsFakeServer::Response>("reply");
    HttpsFakeServer::Response r;
    r.drop = true;
    QTest::newRow("dropped connection") << r;
    r = {};
    r.stall = true;
    QTest::newRow("time-out") << r;
    r = {};
    r.status = 500;
    r.body = "<html>Internal Server Error</html>";
    QTest::newRow("HTTP 500") << r;
    r.status = 401;
    QTest::newRow("HTTP 401") << r;
}

void DirectorySyncTest::laterPageFailure_keepsTheOldCache()
{
    QFETCH(HttpsFakeServer::Response, reply);
    fillOldCache();
    // 2500 students take three pages, so page 3 fails after two pages have arrived.
    m_school.records["students"] = people(2500, 100);
    m_school.faults["/abc/v2/students.json?option=2&count=1000&page=3"] = reply;
    if (reply.stall)
        m_stalledTarget = "/abc/v2/students.json?option=2&count=1000&page=3";

    // A failure after page 1 is thrown out of Run instead of being shown as a message, unlike the
    // rows of firstPageEnds.
    QCOMPARE(run(), QString("NetworkException"));
    QCOMPARE(m_server->targets.last(), QString("/abc/v2/students.json?option=2&count=1000&page=3"));
    // The earlier cache and its timestamp, together.
    QCOMPARE(rows("people"), 1);
    QCOMPARE(rows("courses"), 1);
    QCOMPARE(app()->GetPref("last_data_cache_timestamp"), QString("old time"));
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
    QCOMPARE(m_window->rebuildsEnded, m_window->rebuildsStarted);

    // A retry works.
    m_school.faults.clear();
    // The retry stores 3 + 2500 = 2503 persons and the new timestamp.
    QCOMPARE(run(), QString());
    QCOMPARE(rows("people"), 2503);
    QCOMPARE(app()->GetPref("last_data_cache_timestamp"), QString("12/12/26, 9:30 PM"));
}

// Each row gives the body and total of students page 1, and the class name of what the run must
// throw.
void DirectorySyncTest::badReply_failsAndKeepsTheOldCache_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("error");
    QTest::newRow("HTML") << QByteArray("<html><body>Maintenance</body></html>") << "1" << "JSONException";
    QTest::newRow("object") << QByteArray(R"({"error":"rate limited"})") << "1" << "JSONException";
    // The record has no "username" key, so mapping it fails.
    QTest::newRow("record without a user name")
        << QByteArray(R"([{"first_name":"A","last_name":"B","person_pk":"1","email_1":"","current_grade":"K"}])")
        << "1" << "KeyNotFoundException";
    // A total of 10000000001 is beyond the 32-bit int range.
    QTest::newRow("a total beyond reason") << QByteArray("[]") << "10000000001" << "OutOfBoundsException";
}

void DirectorySyncTest::badReply_failsAndKeepsTheOldCache()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, total);
    fillOldCache();
    HttpsFakeServer::Response r;
    r.headers = {{"X-Total-Count", total.toLatin1()}};
    r.body = body;
    m_school.faults["/abc/v2/students.json?option=2&count=1000&page=1"] = r;

    QTEST(run(), "error");
    QCOMPARE(rows("people"), 1);
    QCOMPARE(app()->GetPref("last_data_cache_timestamp"), QString("old time"));
    QVERIFY(m_view->updateEnabled && !m_view->progressVisible);
    QCOMPARE(m_view->dataCache, QString("Last data cached: old time"));
    QCOMPARE(m_view->outcome, QString("Update failed: the directory of old time is still in use."));
}

// Each of six transfer faults is tried at three places: page 1 of the first resource, students
// page 2, and page 1 of classes, the last resource.
void DirectorySyncTest::transferFault_isANetworkFailureOfItsPage_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("firstRequest");

    // The bool says whether the target is page 1 of its resource, which decides how the failure
    // ends.
    const QList<QPair<QString, QPair<QString, bool>>> places = {
        {"page 1", {"/abc/v2/facstaff.json?roles=1,2&count=1000&page=1", true}},
        {"page 2", {"/abc/v2/students.json?option=2&count=1000&page=2", false}},
        {"the last resource", {"/abc/v2/classes.json?&count=1000&page=1", true}},
    };
    for (const char *fault : {"close after headers", "short body", "corrupt gzip", "unknown encoding",
                              "gzip cut short", "gzip cut after headers"}) {
        for (const auto &place : places)
            QTest::addRow("%s, %s", fault, qPrintable(place.first))
                << QString(fault) << place.second.first << place.second.second;
    }
}

void DirectorySyncTest::transferFault_isANetworkFailureOfItsPage()
{
    QFETCH(QString, fault);
    QFETCH(QString, target);
    QFETCH(bool, firstRequest);
    fillOldCache();
    m_school.records["students"] = people(1500, 100);
    m_school.records["classes"] = QJsonArray{QJsonObject{{"class_pk", "5"}, {"class_id", "ENG-1"}, {"school_level", "Upper"},
                                                         {"course", "English"}, {"description", "Section 1"}}};
    // The fault starts from the real page for the target and alters it.
    HttpsFakeServer::Response r = m_school.serve(target);
    QVERIFY(r.body.size() > 2);
    if (fault == "close after headers") {
        // The reply announces 50000 bytes but sends none.
        r.contentLength = 50000;
        r.body.clear();
    } else if (fault == "short body") {
        // The reply announces the full length but sends only half.
        r.contentLength = r.body.size();
        r.body.truncate(r.body.size() / 2);
    } else if (fault == "corrupt gzip") {
        // The reply claims gzip over a plain JSON body, which cannot be inflated.
        r.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    } else if (fault == "unknown encoding") {
        // The reply names a coding the test expects the client to refuse.
        r.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("br")));
    } else if (fault == "gzip cut short") {
        // Sent whole as far as Content-Length goes; the stream in it stops halfway.
        r.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
        r.body = compressed(r.body, "gzip");
        r.body.truncate(r.body.size() / 2);
    } else if (fault == "gzip cut after headers") {
        r.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
        // The announced length is that of the whole compressed page, but not one byte of it is
        // sent.
        r.contentLength = compressed(r.body, "gzip").size();
        r.body.clear();
    }
    m_school.faults[target] = r;

    const QString thrown = run();
    QCOMPARE(m_server->targets.last(), target);
    // The report's detail is the base URL plus the target up to, but not including, "&page=".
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
    QCOMPARE(rows("people"), 1);
    QCOMPARE(rows("courses"), 1);
    // The old cache has no classes, and the failed run adds none.
    QCOMPARE(rows("classes"), 0);
    QCOMPARE(app()->GetPref("last_data_cache_timestamp"), QString("old time"));
    QCOMPARE(m_view->dataCache, QString("Last data cached: old time"));
    QCOMPARE(m_view->outcome, QString("Update failed: the directory of old time is still in use."));

    // A good sync right after.
    m_school.faults.clear();
    QCOMPARE(run(), QString());
    QCOMPARE(rows("people"), 1503);
    QCOMPARE(rows("classes"), 1);
    QCOMPARE(app()->GetPref("last_data_cache_timestamp"), QString("12/12/26, 9:30 PM"));
}

void DirectorySyncTest::compressedPages_areLoaded_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::newRow("gzip") << QByteArray("gzip");
    QTest::newRow("deflate") << QByteArray("deflate");
    QTest::newRow("identity") << QByteArray("identity");
}

void DirectorySyncTest::compressedPages_areLoaded()
{
    QFETCH(QByteArray, encoding);
    m_school.records["students"] = people(1500, 100);
    // This replaces the route: every reply carries the encoding, and its body is compressed unless
    // the encoding is identity.
    m_server->route = [this, encoding](const QString &target) {
        HttpsFakeServer::Response r = m_school.serve(target);
        r.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray(encoding)));
        if (encoding != "identity")
            r.body = compressed(r.body, encoding);
        return r;
    };
    QCOMPARE(run(), QString());
    QCOMPARE(rows("people"), 1503);
    QCOMPARE(rows("courses"), 1);
    QVERIFY(m_messages.isEmpty());
}

// Each row gives how a first run (with no earlier cache) ends, what it throws, and the data-cache
// label it leaves.
void DirectorySyncTest::firstSync_endsInTheEmptyState_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("thrown");
    QTest::addColumn<QString>("dataCache");
    QTest::newRow("cancel key") << "cancel key" << "" << "Last data cached: Canceled";
    QTest::newRow("401") << "401" << "" << "Last data cached: Canceled";
    QTest::newRow("dropped first request") << "drop 1" << "" << "Last data cached: Canceled";
    // A drop on a later page is thrown and leaves "Never"; the other ends show "Canceled".
    QTest::newRow("dropped later page") << "drop 2" << "NetworkException" << "Last data cached: Never";
}

void DirectorySyncTest::firstSync_endsInTheEmptyState()
{
    QFETCH(QString, end);
    m_school.records["students"] = people(1500, 100);
    HttpsFakeServer::Response r;
    r.drop = true;
    if (end == "cancel key") {
        connect(m_server.get(), &HttpsFakeServer::requestReceived, this, [&] {
            // The third request is students page 2, after facstaff page 1 and students page 1.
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
    // A first run that does not complete leaves nothing at all stored.
    QCOMPARE(rows("people") + rows("courses") + rows("classes"), 0);
    QCOMPARE(app()->GetPref("last_data_cache_timestamp"), QString("Never"));
    QTEST(m_view->dataCache, "dataCache");
    QTEST(m_window->dataCache, "dataCache");
    QCOMPARE(m_view->recordCount, QString("Person Records: 0"));
    QCOMPARE(m_window->recordCount, QString("Person Records: 0"));
    // Nothing is in use, so no line says so.
    QCOMPARE(m_view->outcome, QString());
    QVERIFY(!m_window->searchEnabled);
    QVERIFY(m_view->updateEnabled && !m_view->progressVisible && !m_view->wheelVisible);
}

void DirectorySyncTest::failure_alwaysTellsTheUser_data()
{
    QTest::addColumn<QString>("reporting");
    QTest::addColumn<bool>("oldCache");
    QTest::addColumn<QStringList>("messages");
    // The user's text names the resource that failed and the missing key.
    const QString why = "The directory was not updated. Loading students failed: Key: username";
    // With reporting on, the report tells the user, so no message is expected.
    QTest::newRow("reporting on: the report tells") << "True" << true << QStringList();
    QTest::newRow("reporting off") << "False" << true
                                   << QStringList{why + "\n\nThe directory of old time is still in use."};
    QTest::newRow("reporting off, first sync") << "False" << false << QStringList{why};
}

void DirectorySyncTest::failure_alwaysTellsTheUser()
{
    QFETCH(QString, reporting);
    QFETCH(bool, oldCache);
    if (oldCache)
        fillOldCache();
    // The preference is set back to "True" right after the run.
    app()->SetPref("error_reporting", reporting);
    HttpsFakeServer::Response r;
    r.headers = {{"X-Total-Count", "1"}};
    // The record lacks "username", so students page 1 throws KeyNotFoundException.
    r.body = R"([{"first_name":"A","last_name":"B","person_pk":"1","email_1":"","current_grade":"K"}])";
    m_school.faults["/abc/v2/students.json?option=2&count=1000&page=1"] = r;

    const QString thrown = run();
    app()->SetPref("error_reporting", "True");
    // The error goes on to the program's report, which shows only with reporting on.
    QCOMPARE(thrown, QString("KeyNotFoundException"));
    QTEST(m_messages, "messages");
    QCOMPARE(rows("people"), oldCache ? 1 : 0);
}

void DirectorySyncTest::untrustedCertificate_isRefused()
{
    fillOldCache();
    HttpsFakeServer untrusted;
    // This server's certificate is not accepted under the client's CA settings.
    QVERIFY(untrusted.listen(TestTls::serverConfiguration(TestTls::Identity::Untrusted)));
    untrusted.route = [this](const QString &target) { return m_school.serve(target); };
    DirectorySync::Environment env = environment();
    env.apiBaseUrl = untrusted.baseUrl();
    // Run is called directly here: this end is shown as a message and nothing is thrown.
    DirectorySync(*m_view, env).Run();
    // The password never went to the unverified server.
    QVERIFY(untrusted.targets.isEmpty());
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(m_messages[0].startsWith("Error conecting to 127.0.0.1."));
    QCOMPARE(m_errors.reports.size(), 1);
    QCOMPARE(m_errors.reports[0].kind, QString("NetworkException"));
    QCOMPARE(rows("people"), 1);
    QCOMPARE(m_view->dataCache, QString("Last data cached: old time"));
}

void DirectorySyncTest::commitPerRow_keepsWhatCameBeforeAFailure()
{
    // The benchmark's comparison run: every statement commits alone.
    fillOldCache();
    m_school.records["students"] = people(3500, 100);
    HttpsFakeServer::Response r;
    r.drop = true;
    // 3500 students need four pages; the fourth one drops.
    m_school.faults["/abc/v2/students.json?option=2&count=1000&page=4"] = r;
    DirectorySync::Environment env = environment();
    // With this off, each statement commits on its own, so rows stored before the failure stay.
    env.transactionPerRun = false;
    // The lambda returns true only if Run threw a NetworkException, so any other outcome fails the
    // compare.
    QCOMPARE([&] {
        try {
            DirectorySync(*m_view, env).Run();
        } catch (const NetworkException &) {
            return true;
        }
        return false;
    }(), true);
    // The old cache is gone; what was stored before the failure stays (page 1;
    // pages 2 and 3 were still being mapped).
    QCOMPARE(rows("people"), 3 + 1000);
    // The old course is gone, and the run ended before any courses were stored.
    QCOMPARE(rows("courses"), 0);
    // The timestamp is left unchanged even though the rows were not.
    QCOMPARE(app()->GetPref("last_data_cache_timestamp"), QString("old time"));
    QVERIFY(m_view->updateEnabled);
}

void DirectorySyncTest::missingSettings_changeNothing_data()
{
    QTest::addColumn<bool>("password");
    QTest::addColumn<bool>("apiAddress");
    QTest::addColumn<QString>("message");
    QTest::newRow("no password") << false << true << "Missing Required Prefs";
    // A build that names no directory server.
    QTest::newRow("no API address") << true << false
                                    << "Updating the directory is not set up in this copy of Tessorin.";
}

void DirectorySyncTest::missingSettings_changeNothing()
{
    QFETCH(bool, password);
    QFETCH(bool, apiAddress);
    fillOldCache();
    DirectorySync::Environment env = environment();
    // These runs have no search window.
    env.searchWindow = nullptr;
    // An empty token means the sync finds no password.
    if (!password)
        env.apiToken = [] { return QString(); };
    if (!apiAddress)
        env.apiBaseUrl.clear();
    // This marker must survive, which shows the run left the view untouched.
    m_view->dataCache = "before";
    DirectorySync(*m_view, env).Run();
    QTEST(m_messages.join('|'), "message");
    // Without these settings, no request is sent.
    QVERIFY(m_server->targets.isEmpty());
    QCOMPARE(rows("people"), 1);
    QCOMPARE(m_view->dataCache, QString("before"));
    QVERIFY(m_view->updateEnabled && !m_view->progressVisible);
}

TESSORIN_APP_TEST_MAIN(DirectorySyncTest)
#include "tst_directorysync.moc"
