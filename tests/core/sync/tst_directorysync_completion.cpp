// A sync run that completes, against a loopback HTTPS server: the requests it
// makes and how it pages, compressed replies, and the directory it stores.
#include "DirectorySyncFixture.h"

#include "core/storage/Database.h"
#include "support/CoreTestMain.h"
#include "support/TemporaryDatabase.h"

#include <QJsonArray>
#include <QTest>

// Checks sync runs that complete against the loopback fake school. It covers which request targets
// are sent and in what page order, how the short code and the credentials appear in each request,
// and what the stored directory, view and window show afterwards. Tests set m_school's records,
// first-page headers or faults, or replace the server's route, then call run() and compare the
// server's targets and authorizations, the row counts and the view fields. By default the school
// answers five resources with one page each and five persons, so counts such as 1237 are the given
// students plus three other persons.
class DirectorySyncCompletionTest : public DirectorySyncFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { openDirectory(); }
    void init() { startSchool(); }
    void cleanup() { stopSchool(); }
    void requestTargets_data();
    void requestTargets();
    void shortCode_isOnePathSegment_data();
    void shortCode_isOnePathSegment();
    void authorization_isOneLine();
    void completion();
    void completion_withoutPeople();
    void emptyReply_isAnEmptyPage();
    void compressedPages_areLoaded_data();
    void compressedPages_areLoaded();
};

void DirectorySyncCompletionTest::requestTargets_data()
{
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // The first-page headers of each resource decide how many pages follow; the pages columns list
    // the page numbers expected.
    QTest::addColumn<Headers>("facstaffHeaders");
    QTest::addColumn<Headers>("studentsHeaders");
    QTest::addColumn<QList<int>>("facstaffPages");
    QTest::addColumn<QList<int>>("studentsPages");

    // A total of 0 still requests page 1, never zero pages.
    QTest::newRow("total 0") << Headers{{"X-Total-Count", "0"}} << Headers{} << QList<int>{1} << QList<int>{1};
    QTest::newRow("total 1000") << Headers{{"X-Total-Count", "1000"}} << Headers{} << QList<int>{1} << QList<int>{1};
    // Students, without a total, page with the one before.
    QTest::newRow("total 1001") << Headers{{"X-Total-Count", "1001"}} << Headers{} << QList<int>{1, 2}
                                << QList<int>{1, 2};
    // 2500 needs three pages; students with a total of 1 stops at page 1.
    QTest::newRow("total 2500") << Headers{{"X-Total-Count", "2500"}} << Headers{{"X-Total-Count", "1"}}
                                << QList<int>{1, 2, 3} << QList<int>{1};
    // The header name is matched in any letter case.
    QTest::newRow("name in other letter case")
        << Headers{{"x-total-COUNT", "1001"}} << Headers{{"X-Total-Count", "1"}} << QList<int>{1, 2} << QList<int>{1};
    QTest::newRow("repeated: the later one counts")
        << Headers{{"X-Total-Count", "5"}, {"X-Total-Count", "2500"}} << Headers{{"X-Total-Count", "1"}}
        << QList<int>{1, 2, 3} << QList<int>{1};
    QTest::newRow("missing on the first resource")
        << Headers{} << Headers{{"X-Total-Count", "1"}} << QList<int>{1} << QList<int>{1};
    // A later resource without a total pages with the total before.
    QTest::newRow("missing on a later resource")
        << Headers{{"X-Total-Count", "2500"}} << Headers{} << QList<int>{1, 2, 3} << QList<int>{1, 2, 3};
    // A Status header is present but carries no total, and the earlier total was 0, so students
    // still gets only page 1.
    QTest::newRow("missing on a later resource, after a total of 0")
        << Headers{{"X-Total-Count", "0"}} << Headers{{"Status", "200 OK"}} << QList<int>{1} << QList<int>{1};
}

void DirectorySyncCompletionTest::requestTargets()
{
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    QFETCH(Headers, facstaffHeaders);
    QFETCH(Headers, studentsHeaders);
    QFETCH(QList<int>, facstaffPages);
    QFETCH(QList<int>, studentsPages);
    m_school.firstPageHeaders["facstaff"] = facstaffHeaders;
    m_school.firstPageHeaders["students"] = studentsHeaders;

    QCOMPARE(run(), QString());
    QStringList expected;
    for (int page : facstaffPages)
        expected << QString("/abc/v2/facstaff.json?roles=1,2&count=1000&page=%1").arg(page);
    for (int page : studentsPages)
        expected << QString("/abc/v2/students.json?option=2&count=1000&page=%1").arg(page);
    expected << "/abc/v2/parents.json?option=1&count=1000&page=1"
             << "/abc/v2/courses.json?&count=1000&page=1"
             << "/abc/v2/classes.json?&count=1000&page=1";
    QCOMPARE(m_server->targets, expected);
    // The maximum is 6 in every row while the request count ranges from 5 to 8, so it does not
    // follow the page count.
    QCOMPARE(m_view->maximum, 6);
}

void DirectorySyncCompletionTest::shortCode_isOnePathSegment_data()
{
    QTest::addColumn<QString>("shortCode");
    QTest::addColumn<QString>("segment"); // as the server sees it; null: nothing is requested
    QTest::newRow("plain") << "abc-1.x_y~z" << "abc-1.x_y~z";
    QTest::newRow("number sign") << "ab#c" << "ab%23c";
    QTest::newRow("question mark") << "ab?c" << "ab%3Fc";
    QTest::newRow("slash") << "ab/c" << "ab%2Fc";
    QTest::newRow("blank") << "ab c" << "ab%20c";
    // The percent sign is itself encoded, so "%2F" reaches the server as "%252F" and not as a
    // slash.
    QTest::newRow("percent sign") << "ab%2F" << "ab%252F";
    QTest::newRow("not ASCII") << QString::fromUtf8("äb") << "%C3%A4b";
    // An address drops these segments or reads them as a step up.
    QTest::newRow("dot") << "." << QString();
    QTest::newRow("two dots") << ".." << QString();
}

// Whatever the setting holds, the request keeps its form: the short code is one
// segment of the path, followed by the resource and the whole query.
void DirectorySyncCompletionTest::shortCode_isOnePathSegment()
{
    QFETCH(QString, shortCode);
    QFETCH(QString, segment);
    data()->SetPref("short_code", shortCode);
    const QString outcome = run();
    // The preference is restored before any comparison, since a failed comparison returns at once
    // and would leave the odd code for later tests.
    data()->SetPref("short_code", "abc");
    QCOMPARE(outcome, QString());
    // Dot segments are refused before any request is made, with an InvalidArgumentException
    // report; no people are stored because this test fills no old cache.
    if (segment.isNull()) {
        QCOMPARE(m_server->targets, QStringList());
        QCOMPARE(m_messages, QStringList({"Invalid API username or token: the short code \"" + shortCode
                                          + "\" cannot be part of an address."}));
        QCOMPARE(m_errors.reports.size(), 1);
        QCOMPARE(m_errors.reports[0].kind, QString("InvalidArgumentException"));
        QCOMPARE(rows("people"), 0);
        return;
    }
    QVERIFY(!m_server->targets.isEmpty());
    QCOMPARE(m_server->targets.first(), "/" + segment + "/v2/facstaff.json?roles=1,2&count=1000&page=1");
    // Five targets and five people: one page for each of the five resources.
    QCOMPARE(m_server->targets.size(), 5);
    QCOMPARE(m_messages, QStringList());
    QCOMPARE(rows("people"), 5);
}

void DirectorySyncCompletionTest::authorization_isOneLine()
{
    // Repeated three times so the Base64 of user and password runs past 80 characters, where any
    // line break put into the value would show.
    const QString user = QString("a-rather-long-api-user-name@school.example").repeated(3);
    data()->SetPref("api_username", user);
    QCOMPARE(run(), QString());
    data()->SetPref("api_username", "api");
    const QByteArray expected = "Basic " + (user + ":pw").toUtf8().toBase64();
    QVERIFY(expected.size() > 80);
    // Every one of the five requests carries the same single-line header.
    QCOMPARE(m_server->authorizations.size(), 5);
    for (const QByteArray &header : m_server->authorizations)
        QCOMPARE(header, expected);
}

void DirectorySyncCompletionTest::completion()
{
    // setup_done set to False lets a run with people move setup on; m_setupNext is 1 here and 0 in
    // completion_withoutPeople.
    data()->SetPref("setup_done", "False");
    m_school.records["students"] = people(1234, 100);
    QCOMPARE(run(), QString());

    // 1237 is the 1234 students plus the three other persons.
    QCOMPARE(rows("people"), 1237);
    QCOMPARE(rows("courses"), 1);
    QCOMPARE(data()->GetPref("last_data_cache_timestamp"), QString("12/12/26, 9:30 PM"));
    QCOMPARE(m_view->dataCache, QString("Last data cached: 12/12/26, 9:30 PM"));
    QCOMPARE(m_window->dataCache, m_view->dataCache);
    QCOMPARE(m_view->recordCount, QString("Person Records: 1237"));
    QCOMPARE(m_window->recordCount, m_view->recordCount);
    QVERIFY(m_window->searchEnabled && m_window->searchFocused);
    QCOMPARE(m_setupNext, 1);
    QVERIFY(m_view->updateEnabled);
    QVERIFY(!m_view->progressVisible && !m_view->wheelVisible);
    // Progress returns to 0 at the end, while progressPeak keeps the highest value reached, which
    // is 10.
    QCOMPARE(m_view->progress, 0.0);
    QCOMPARE(m_view->progressPeak, 10.0);
    QCOMPARE(m_view->hint, QString());
    QCOMPARE(m_window->startsHeard, 1);
    QCOMPARE(m_window->endsHeard, 1);
    QCOMPARE(m_window->endsReplaced, QList<bool>{true});
    QVERIFY(m_view->recordCountHistory.contains("Loading: students"));
    QVERIFY(m_messages.isEmpty());
    QVERIFY(m_errors.reports.isEmpty());
    // The display string for person 100 joins name, email and grade; the apostrophe shows that
    // quoting survives storage.
    const QString display =
        data()->DB->scalar("SELECT display_string FROM people WHERE person_pk = '100'");
    QCOMPARE(display, QString("Name100 O'Lee (p100@school.example) (Grade 5)"));
}

void DirectorySyncCompletionTest::completion_withoutPeople()
{
    data()->SetPref("setup_done", "False");
    // With no facstaff or students the run still completes and stores courses, but search stays
    // off and setup does not move on.
    m_school.records["facstaff"] = {};
    m_school.records["students"] = {};
    QCOMPARE(run(), QString());
    QCOMPARE(rows("courses"), 1);
    QCOMPARE(m_view->recordCount, QString("Person Records: 0"));
    QCOMPARE(data()->GetPref("last_data_cache_timestamp"), QString("12/12/26, 9:30 PM"));
    QVERIFY(!m_window->searchEnabled);
    QCOMPARE(m_setupNext, 0);
    QVERIFY(m_view->updateEnabled);
}

void DirectorySyncCompletionTest::emptyReply_isAnEmptyPage()
{
    HttpsFakeServer::Response r;
    // The reply claims a total of 2 but has no body, so it counts as an empty page: only the other
    // resources' 3 persons are stored and the run completes.
    r.headers = {{"X-Total-Count", "2"}};
    m_school.faults["/abc/v2/students.json?option=2&count=1000&page=1"] = r;
    QCOMPARE(run(), QString());
    QCOMPARE(rows("people"), 3);
    QCOMPARE(m_view->recordCount, QString("Person Records: 3"));
    QCOMPARE(data()->GetPref("last_data_cache_timestamp"), QString("12/12/26, 9:30 PM"));
}

void DirectorySyncCompletionTest::compressedPages_areLoaded_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::newRow("gzip") << QByteArray("gzip");
    QTest::newRow("deflate") << QByteArray("deflate");
    QTest::newRow("identity") << QByteArray("identity");
}

void DirectorySyncCompletionTest::compressedPages_areLoaded()
{
    QFETCH(QByteArray, encoding);
    m_school.records["students"] = people(1500, 100);
    // The route wraps the school's normal reply, adds the encoding header and compresses the body,
    // except for identity, which is sent as is; the 1500 students span two pages.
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

TESSORIN_CORE_GUI_TEST_MAIN(DirectorySyncCompletionTest)
#include "tst_directorysync_completion.moc"
