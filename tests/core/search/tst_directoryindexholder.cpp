// The directory index over its life: loaded from the connection in use, set
// aside while a sync rewrites the tables, read again when it ends; a failed load
// is reported once and the SQL answers whenever the index cannot.
#include "core/search/DirectoryIndexHolder.h"
#include "core/search/DirectoryIndexLoader.h"
#include "core/search/DirectorySearch.h"
#include "core/storage/Database.h"
#include "core/storage/LocalDatabase.h"
#include "support/DirectoryFixture.h"
#include "support/RecordingErrorSink.h"
#include "support/CoreTestHooks.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

class DirectoryIndexHolderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void load_answersAsTheSqlDoes();
    void loadSoon_readsOnceOnTheNextTurn();
    void withoutAnOpenConnection_nothingIsRead();
    void rebuildStarted_dropsALoadUnderWayAndLetsGoOfTheFile();
    void rebuildEnded_readsTheNewRows();
    void failedLoad_isReportedOnceAndTheSqlAnswers();
    void replacedConnection_makesTheIndexStale();

private:
    // Waits for the holder's next delivery; false when none came in time.
    bool waitUntilReady();
    std::shared_ptr<Database> openSecondConnection() const;

    QTemporaryDir m_dir;
    int m_file = 0;
    std::optional<CoreTestHooks> m_hooks;
    std::shared_ptr<Database> m_db; // the connection in use
    RecordingErrorSink m_sink;
    std::unique_ptr<DirectoryIndexHolder> m_holder;
};

void DirectoryIndexHolderTest::initTestCase()
{
    // A write that meets a reader still holding the file fails at once.
    m_hooks.emplace();
    m_hooks->setBusyTimeout(0);
}

void DirectoryIndexHolderTest::cleanupTestCase()
{
    m_hooks.reset();
}

void DirectoryIndexHolderTest::init()
{
    m_db = std::make_shared<Database>();
    m_db->create(m_dir.filePath(QString("holder-%1.sqlite").arg(++m_file)), QByteArray(64, 'e'));
    m_db->execute(LocalDatabase::SchemaScript());
    DirectoryFixture::addPeople(*m_db, "Lee", 40);
    DirectoryFixture::addCourse(*m_db, "c1", "ENG", "Annotated English");
    DirectoryFixture::addClass(*m_db, "k1", "Sec 1", "Annual Art");
    m_sink.reports.clear();
    m_holder = std::make_unique<DirectoryIndexHolder>([this] { return m_db; }, &m_sink);
}

void DirectoryIndexHolderTest::cleanup()
{
    m_holder.reset();
    m_db.reset();
}

bool DirectoryIndexHolderTest::waitUntilReady()
{
    QSignalSpy ready(m_holder.get(), &DirectoryIndexHolder::ready);
    return ready.wait(10000);
}

std::shared_ptr<Database> DirectoryIndexHolderTest::openSecondConnection() const
{
    auto db = std::make_shared<Database>();
    db->connect(m_db->path(), QByteArray(64, 'e'));
    return db;
}

void DirectoryIndexHolderTest::load_answersAsTheSqlDoes()
{
    QVERIFY(!m_holder->IsReady());
    QVERIFY(!m_holder->WasRequested());
    m_holder->Load();
    QVERIFY(m_holder->WasRequested());
    QVERIFY(m_holder->IsLoading());
    // Read off the calling thread: nothing until it is delivered.
    QVERIFY(!m_holder->IsReady());
    QVERIFY(waitUntilReady());
    QVERIFY(!m_holder->IsLoading());

    const std::shared_ptr<const DirectoryIndex> index = m_holder->Current();
    QVERIFY(index);
    QCOMPARE(index->personCount(), 40);
    QCOMPARE(index->courseCount(), 1);
    QCOMPARE(index->classCount(), 1);
    DirectorySearch sql(m_db.get(), &m_sink);
    for (int segment = 0; segment < DirectorySearch::SegmentCount; ++segment) {
        for (const QString text : {"ann", "Lee", "a%0", "L_e"}) {
            const DirectoryIndex::Hits hits = index->Search(text, segment);
            QList<ResultRow> rows;
            for (quint32 p : hits.persons)
                rows.append(index->Row(DirectoryIndex::People, p));
            for (quint32 p : hits.courses)
                rows.append(index->Row(DirectoryIndex::Courses, p));
            for (quint32 p : hits.classes)
                rows.append(index->Row(DirectoryIndex::Classes, p));
            QCOMPARE(rows, sql.Search(text, segment));
        }
    }
    QCOMPARE(m_sink.reports.size(), 0);
}

void DirectoryIndexHolderTest::loadSoon_readsOnceOnTheNextTurn()
{
    m_holder->LoadSoon();
    QVERIFY(m_holder->WasRequested());
    QVERIFY(!m_holder->IsLoading());
    QVERIFY(waitUntilReady());
    QVERIFY(m_holder->IsReady());

    // Asked for once: a later call reads nothing again.
    m_holder->LoadSoon();
    bool turned = false;
    QTimer::singleShot(0, m_holder.get(), [&turned] { turned = true; });
    QTRY_VERIFY(turned);
    QVERIFY(!m_holder->IsLoading());
}

void DirectoryIndexHolderTest::withoutAnOpenConnection_nothingIsRead()
{
    const std::shared_ptr<Database> db = m_db;
    m_db.reset();
    m_holder->Load();
    QVERIFY(m_holder->WasRequested());
    QVERIFY(!m_holder->IsLoading());

    m_db = std::make_shared<Database>(); // not connected
    m_holder->RebuildEnded();
    QVERIFY(!m_holder->IsLoading());
    QVERIFY(!m_holder->IsReady());
    QCOMPARE(m_sink.reports.size(), 0);
}

void DirectoryIndexHolderTest::rebuildStarted_dropsALoadUnderWayAndLetsGoOfTheFile()
{
    DirectoryFixture::addPeople(*m_db, "Leeds", 5000);
    m_holder->Load();
    QVERIFY(waitUntilReady());
    QVERIFY(m_holder->IsReady());

    QSignalSpy ready(m_holder.get(), &DirectoryIndexHolder::ready);
    m_holder->RebuildEnded();
    QVERIFY(m_holder->IsLoading());
    QVERIFY(!m_holder->IsReady());
    m_holder->RebuildStarted();
    QVERIFY(!m_holder->IsLoading());
    // The dropped load lets go of the file, as a sync waits for before it
    // writes: the write then takes no lock's wait.
    QVERIFY(m_db->waitForReaders(std::chrono::minutes(1)));
    m_db->execute("DELETE FROM people;");
    QCoreApplication::sendPostedEvents();
    QCOMPARE(ready.size(), 0);
    QVERIFY(!m_holder->IsReady());
    QVERIFY(!m_holder->Current());
    // The next load starts once the dropped one has ended, which has posted
    // whatever it delivers by then: the first index to arrive is the new one.
    m_holder->RebuildEnded();
    QVERIFY(waitUntilReady());
    QCOMPARE(ready.size(), 1);
    QCOMPARE(m_holder->Current()->personCount(), 0);
    QCOMPARE(m_sink.reports.size(), 0);
}

void DirectoryIndexHolderTest::rebuildEnded_readsTheNewRows()
{
    m_holder->Load();
    QVERIFY(waitUntilReady());
    QCOMPARE(m_holder->Current()->personCount(), 40);

    // A sync empties the tables and fills them again; meanwhile no index answers.
    m_holder->RebuildStarted();
    QVERIFY(!m_holder->IsReady());
    m_db->execute("DELETE FROM people; DELETE FROM courses; DELETE FROM classes;");
    DirectoryFixture::addPeople(*m_db, "Leary", 3);
    QVERIFY(!m_holder->IsReady());

    m_holder->RebuildEnded();
    QVERIFY(m_holder->IsLoading());
    QVERIFY(waitUntilReady());
    const std::shared_ptr<const DirectoryIndex> index = m_holder->Current();
    QVERIFY(index);
    QCOMPARE(index->personCount(), 3);
    QCOMPARE(index->courseCount(), 0);
    const DirectoryIndex::Hits hits = index->Search("le", DirectorySearch::All);
    QCOMPARE(hits.count(), 3);
    QCOMPARE(index->Key(DirectoryIndex::People, hits.persons[0]), QString("Leary0"));
    QCOMPARE(m_sink.reports.size(), 0);
}

void DirectoryIndexHolderTest::failedLoad_isReportedOnceAndTheSqlAnswers()
{
    m_db->execute("INSERT INTO people (first_name, last_name, person_pk) VALUES (CAST(x'c0' AS TEXT), 'Lee', 'bad');");
    QSignalSpy ready(m_holder.get(), &DirectoryIndexHolder::ready);
    m_holder->Load();
    // The load's end decides: once it has been delivered nothing more comes.
    QTRY_VERIFY(!m_holder->IsLoading());
    QCOMPARE(m_sink.reports.size(), 1);
    const RecordingErrorSink::Report &report = m_sink.reports[0];
    QCOMPARE(report.kind, QString("InvalidArgumentException"));
    QCOMPARE(report.place, QString("Window1.LoadDirectoryIndex"));
    QCOMPARE(report.detail, DirectoryIndexLoader::FailureDetail());
    QVERIFY(report.detail.startsWith("SELECT id, first_name, last_name"));
    QVERIFY(report.hasException);
    QCOMPARE(ready.size(), 0);
    QVERIFY(!m_holder->IsReady());

    // The SQL answers in its place.
    DirectorySearch sql(m_db.get(), &m_sink);
    QCOMPARE(sql.Search("lee", DirectorySearch::All).size(), 41);
    QCOMPARE(m_sink.reports.size(), 1);

    // Once the row is mended the next rewrite's end reads the index again.
    m_db->execute("DELETE FROM people WHERE person_pk = 'bad';");
    m_holder->RebuildEnded();
    QVERIFY(waitUntilReady());
    QCOMPARE(m_holder->Current()->personCount(), 40);
    QCOMPARE(m_sink.reports.size(), 1);
}

void DirectoryIndexHolderTest::replacedConnection_makesTheIndexStale()
{
    m_holder->Load();
    QVERIFY(waitUntilReady());
    QVERIFY(m_holder->IsReady());

    // Another connection, even to the same file, makes the index useless.
    const std::shared_ptr<Database> first = m_db;
    m_db = openSecondConnection();
    QVERIFY(!m_holder->IsReady());
    QVERIFY(!m_holder->Current());
    m_db.reset();
    QVERIFY(!m_holder->IsReady());

    // A load started on a connection replaced before it delivered is stale too.
    m_db = first;
    m_holder->Load();
    m_db = openSecondConnection();
    QVERIFY(waitUntilReady());
    QVERIFY(!m_holder->IsReady());

    // Read from the connection in use, it answers again.
    m_holder->Load();
    QVERIFY(waitUntilReady());
    QVERIFY(m_holder->IsReady());
    QCOMPARE(m_holder->Current()->personCount(), 40);
    m_db = first;
    QVERIFY(!m_holder->IsReady());
}

QTEST_GUILESS_MAIN(DirectoryIndexHolderTest)
#include "tst_directoryindexholder.moc"
