// The SQL search off the main thread: only the latest search delivers, with its
// rows and its failures; a dropped one delivers neither.
#include "core/search/BackgroundSearch.h"
#include "core/search/DirectorySearch.h"
#include "core/storage/Database.h"
#include "core/storage/LocalDatabase.h"
#include "support/DirectoryFixture.h"
#include "support/RecordingErrorSink.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

class BackgroundSearchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void latestSearch_deliversItsRowsAndFailures();
    void droppedSearches_deliverNothing();
    void readerThatCannotOpen_isTheSearchsFailure();
    void ownerGoneWhileSearching_hearsNothing();
    void textTheEnginesLikeTakesHoursOver_isAnswered();
    void stop_returnsOnceEveryReaderHasClosed();

private:
    QList<ResultRow> sqlRows(const QString &text, int segment);

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    RecordingErrorSink m_sink;
    int m_file = 0;
};

void BackgroundSearchTest::init()
{
    m_db = std::make_unique<Database>();
    m_db->create(m_dir.filePath(QString("search-%1.sqlite").arg(++m_file)), QByteArray(64, 'b'));
    m_db->execute(LocalDatabase::SchemaScript());
    m_db->execute("BEGIN");
    for (int i = 0; i < 300; ++i) {
        DirectoryFixture::addPerson(*m_db, {.first = QString("Ann%1").arg(i % 9), .last = i % 2 ? "Lee" : "Moe",
                                            .role = i % 3 ? "students" : "facstaff", .key = QString::number(i)});
    }
    m_db->execute("COMMIT");
    DirectoryFixture::addCourse(*m_db, "c1", "ENG", "Annotated English");
    m_sink.reports.clear();
}

QList<ResultRow> BackgroundSearchTest::sqlRows(const QString &text, int segment)
{
    DirectorySearch search(m_db.get(), nullptr);
    return search.Search(text, segment);
}

void BackgroundSearchTest::latestSearch_deliversItsRowsAndFailures()
{
    // Classes fail: the persons and courses found stay, the failure is reported
    // as the search in the window reports it.
    m_db->execute("DROP TABLE classes");
    BackgroundSearch search(&m_sink);
    QSignalSpy finished(&search, &BackgroundSearch::finished);
    const QList<ResultRow> expected = sqlRows("L%e", DirectorySearch::All);
    QCOMPARE(expected.size(), 150);
    search.Start(*m_db, "L%e", DirectorySearch::All);
    QVERIFY(search.IsRunning());
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(!search.IsRunning());
    QCOMPARE(finished[0][0].value<QList<ResultRow>>(), expected);
    QCOMPARE(m_sink.reports.size(), 1);
    QCOMPARE(m_sink.reports[0].kind, QString("DatabaseException"));
    QCOMPARE(m_sink.reports[0].detail, DirectorySearch::ClassStatementText());
    QCOMPARE(m_sink.reports[0].place, QString("Window1.SearchChanged"));
    QVERIFY(m_sink.reports[0].hasException);
    QVERIFY(m_sink.reports[0].message.contains("no such table"));
}

void BackgroundSearchTest::droppedSearches_deliverNothing()
{
    // Each dropped search would fail on classes; the last one covers persons only.
    m_db->execute("DROP TABLE classes");
    BackgroundSearch search(&m_sink);
    QSignalSpy finished(&search, &BackgroundSearch::finished);
    for (int round = 0; round < 10; ++round) {
        for (const QString text : {"%", "a%", "%n%"})
            search.Start(*m_db, text, DirectorySearch::All);
        search.Start(*m_db, "A%8", DirectorySearch::Students);
        QTRY_COMPARE(finished.size(), round + 1);
    }
    // Dropped without waiting, and started again: one delivery.
    search.Start(*m_db, "M%e", DirectorySearch::FacStaff);
    search.Cancel();
    QVERIFY(!search.IsRunning());
    search.Start(*m_db, "M%e", DirectorySearch::FacStaff);
    QTRY_COMPARE(finished.size(), 11);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(finished[i][0].value<QList<ResultRow>>(), sqlRows("A%8", DirectorySearch::Students));
    QCOMPARE(finished[10][0].value<QList<ResultRow>>(), sqlRows("M%e", DirectorySearch::FacStaff));
    QCOMPARE(m_sink.reports.size(), 0);
}

void BackgroundSearchTest::readerThatCannotOpen_isTheSearchsFailure()
{
    BackgroundSearch search(&m_sink);
    QSignalSpy finished(&search, &BackgroundSearch::finished);
    m_db->close();
    search.Start(*m_db, "L%", DirectorySearch::Courses);
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(finished[0][0].value<QList<ResultRow>>().isEmpty());
    QCOMPARE(m_sink.reports.size(), 1);
    QCOMPARE(m_sink.reports[0].detail, DirectorySearch::CourseStatementText());
    QCOMPARE(m_sink.reports[0].place, QString("Window1.SearchChanged"));
    QVERIFY(m_sink.reports[0].hasException);
}

void BackgroundSearchTest::ownerGoneWhileSearching_hearsNothing()
{
    for (int i = 0; i < 20; ++i) {
        auto search = std::make_unique<BackgroundSearch>(&m_sink);
        search->Start(*m_db, "%", DirectorySearch::All);
        search.reset();
    }
    // A search that delivers shows the pool still serves.
    BackgroundSearch search(&m_sink);
    QSignalSpy finished(&search, &BackgroundSearch::finished);
    search.Start(*m_db, "%e", DirectorySearch::All);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].value<QList<ResultRow>>(), sqlRows("%e", DirectorySearch::All));
    QCOMPARE(m_sink.reports.size(), 0);
}

void BackgroundSearchTest::textTheEnginesLikeTakesHoursOver_isAnswered()
{
    // The engine's own LIKE would try every way of placing twenty "a" among
    // forty before it found no "b"; the search's LIKE answers at once.
    DirectoryFixture::addPerson(*m_db, {.first = QString(40, 'a'), .last = "Xo", .key = "forty"});
    DirectoryFixture::addPerson(*m_db, {.first = QString(40, 'a'), .last = "Xb", .key = "found"});
    BackgroundSearch search(&m_sink);
    QSignalSpy finished(&search, &BackgroundSearch::finished);
    search.Start(*m_db, QString("a%").repeated(20) + "b", DirectorySearch::All);
    QTRY_COMPARE(finished.size(), 1);
    const QList<ResultRow> rows = finished[0][0].value<QList<ResultRow>>();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].key, QString("found"));
    QCOMPARE(m_sink.reports.size(), 0);
}

void BackgroundSearchTest::stop_returnsOnceEveryReaderHasClosed()
{
    // Searches that take the LIKE long, dropped one after the other, then stopped.
    m_db->execute("BEGIN");
    for (int i = 0; i < 200; ++i)
        DirectoryFixture::addPerson(*m_db, {.first = "Bo", .last = "Xo", .key = QString("long%1").arg(i),
                                            .display = QString(2000, 'a')});
    m_db->execute("COMMIT");
    BackgroundSearch search(&m_sink);
    QSignalSpy finished(&search, &BackgroundSearch::finished);
    for (int i = 0; i < 6; ++i)
        search.Start(*m_db, QString("a%").repeated(1000 + i) + QChar(0xFFFD), DirectorySearch::All);
    QVERIFY(search.OpenReaders() > 0);
    QVERIFY(search.Stop(std::chrono::minutes(1)));
    QCOMPARE(search.OpenReaders(), 0);
    QCOMPARE(m_db->openReaders(), 0);
    QVERIFY(!search.IsRunning());
    // The file is free: a write takes no lock's wait.
    sqlite3_busy_timeout(m_db->handle(), 0);
    m_db->execute("DELETE FROM people WHERE person_pk = 'long0'");
    sqlite3_busy_timeout(m_db->handle(), Database::DefaultBusyTimeoutMs);
    // Every search has ended, so whatever one delivers is queued by now: this
    // turn of the event loop would hand it over.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(finished.size(), 0);
    QCOMPARE(m_sink.reports.size(), 0);
}

QTEST_GUILESS_MAIN(BackgroundSearchTest)
#include "tst_backgroundsearch.moc"
