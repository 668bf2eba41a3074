// Sync runs that meet a page larger than a page may be, as sent or once
// decoded (a compressed body that inflates without end): the page fails as a
// network failure of its own, the directory of the last completed run stays,
// and the memory the run takes stays bounded. A large page under the limit loads.
#include "DirectorySyncFixture.h"

#include "ProcessMemory.h"
#include "core/errors/Exceptions.h"
#include "core/sync/ApiClient.h"
#include "support/CoreTestMain.h"
#include "support/TemporaryDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

constexpr qsizetype MiB = 1024 * 1024;
const QString kConnecting = "Error conecting to 127.0.0.1. Please contact your school information system's support.";

QString studentsPage(int page)
{
    return QString("/abc/v2/students.json?option=2&count=1000&page=%1").arg(page);
}

} // namespace

class DirectorySyncPageSizeTest : public DirectorySyncFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { openDirectory(); }
    void init() { startSchool(); }
    void cleanup() { stopSchool(); }
    void pagePastTheLimit_failsItsPage_data();
    void pagePastTheLimit_failsItsPage();
    void pageAtTheLimit_loads_data();
    void pageAtTheLimit_loads();
    void bomb_keepsTheMemoryBounded();
    void largeValidPage_loads();

private:
    // The directory of the last completed run is in use, as it was.
    void checkOldCacheKept();
};

void DirectorySyncPageSizeTest::checkOldCacheKept()
{
    QCOMPARE(rows("people"), 1);
    QCOMPARE(rows("courses"), 1);
    QCOMPARE(data()->GetPref("last_data_cache_timestamp"), QString("old time"));
    QCOMPARE(m_view->dataCache, QString("Last data cached: old time"));
    QCOMPARE(m_view->outcome, QString("Update failed: the directory of old time is still in use."));
    QVERIFY(m_view->updateEnabled && !m_view->progressVisible);
}

void DirectorySyncPageSizeTest::pagePastTheLimit_failsItsPage_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<int>("page");
    for (const char *encoding : {"gzip", "deflate", "identity"}) {
        for (int page : {1, 2})
            QTest::addRow("%s, page %d", encoding, page) << QByteArray(encoding) << page;
    }
}

void DirectorySyncPageSizeTest::pagePastTheLimit_failsItsPage()
{
    QFETCH(QByteArray, encoding);
    QFETCH(int, page);
    fillOldCache();
    m_maxPageBytes = MiB;
    m_school.records["students"] = people(1500, 100);
    // Blanks inside the brackets: read whole, it would be a page without records.
    HttpsFakeServer::Response r = m_school.serve(studentsPage(page));
    r.body = "[" + QByteArray(8 * MiB, ' ') + "]";
    r.headers.append(qMakePair(QByteArray("Content-Encoding"), encoding));
    if (encoding != "identity")
        r.body = compressed(r.body, encoding);
    m_school.faults[studentsPage(page)] = r;

    const QString thrown = run();
    const QString tooLarge = "The page was larger than the limit of 1 MiB.";
    if (page == 1) {
        // The first request's path: its message and report, then the run ends.
        QCOMPARE(thrown, QString());
        QCOMPARE(m_messages, QStringList{kConnecting});
        QCOMPARE(m_errors.reports.size(), 1);
        QCOMPARE(m_errors.reports[0].kind, QString("NetworkException"));
        QCOMPARE(m_errors.reports[0].detail, m_server->baseUrl() + "/abc/v2/students.json?option=2&count=1000");
        QCOMPARE(m_errors.reports[0].message, tooLarge);
    } else {
        // The failure exit.
        QCOMPARE(thrown, QString("NetworkException"));
        QCOMPARE(m_thrownMessage, tooLarge);
        QVERIFY(m_errors.reports.isEmpty());
    }
    QCOMPARE(m_server->targets.last(), studentsPage(page));
    checkOldCacheKept();
}

void DirectorySyncPageSizeTest::pageAtTheLimit_loads_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::newRow("gzip") << QByteArray("gzip");
    QTest::newRow("deflate") << QByteArray("deflate");
    QTest::newRow("identity") << QByteArray("identity");
}

void DirectorySyncPageSizeTest::pageAtTheLimit_loads()
{
    QFETCH(QByteArray, encoding);
    m_school.records["students"] = people(1500, 100);
    // Page 2 of students, padded with blanks to the limit exactly; page 1 stays under it.
    m_maxPageBytes = m_school.serve(studentsPage(1)).body.size() + 64 * 1024;
    HttpsFakeServer::Response r = m_school.serve(studentsPage(2));
    r.body = r.body.leftJustified(m_maxPageBytes, ' ');
    r.headers.append(qMakePair(QByteArray("Content-Encoding"), encoding));
    if (encoding != "identity")
        r.body = compressed(r.body, encoding);
    m_school.faults[studentsPage(2)] = r;

    QCOMPARE(run(), QString());
    QCOMPARE(rows("people"), 1503);
    QCOMPARE(data()->GetPref("last_data_cache_timestamp"), QString("12/12/26, 9:30 PM"));
}

void DirectorySyncPageSizeTest::bomb_keepsTheMemoryBounded()
{
    // The program's own limit, against a page of about a megabyte that would
    // inflate to a gibibyte of blanks.
    fillOldCache();
    m_school.records["students"] = people(1500, 100);
    HttpsFakeServer::Response r = m_school.serve(studentsPage(2));
    // Gzip members of a mebibyte each.
    r.body = TestCompression::compressedBlanks("gzip", MiB).repeated(1024);
    r.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    m_school.faults[studentsPage(2)] = r;

    resetPeakProcessMemory();
    const double before = processMemoryMiB("VmRSS:");
    if (before < 0)
        QSKIP("This platform does not tell the process's memory.");
    QCOMPARE(run(), QString("NetworkException"));
    const double growth = processMemoryMiB("VmHWM:") - before;
    QCOMPARE(m_thrownMessage, QString("The page was larger than the limit of 128 MiB."));
    checkOldCacheKept();
    // About the limit itself; twice it at the most.
    const double limitMiB = double(ApiClient::DefaultMaxBodyBytes) / MiB;
    QVERIFY2(growth < 2 * limitMiB, qPrintable(QString("%1 MiB").arg(growth)));
}

void DirectorySyncPageSizeTest::largeValidPage_loads()
{
    // Far more records on one page than a directory sends, well under the limit.
    QJsonArray many = people(60000, 100);
    HttpsFakeServer::Response r;
    r.headers = {{"X-Total-Count", "1"}, {"Content-Encoding", "gzip"}};
    const QByteArray page = QJsonDocument(many).toJson(QJsonDocument::Compact);
    many = {};
    QVERIFY(page.size() > 8 * MiB);
    r.body = compressed(page, "gzip");
    m_school.faults[studentsPage(1)] = r;

    QCOMPARE(run(), QString());
    QCOMPARE(rows("people"), 60003);
}

TESSORIN_CORE_GUI_TEST_MAIN(DirectorySyncPageSizeTest)
#include "tst_directorysync_pagesize.moc"
