// Every reader of the file that the program opened has let go before a sync
// writes: each reader (a search, the directory index's load, the count of
// persons), made slow in turn, with a sync started under it and no wait for a
// lock allowed; and a reader that does not let go within the bound, under
// which the sync writes nothing and ends as a refused run ends.
#include "DirectorySyncFixture.h"

#include "core/errors/AppException.h"
#include "core/search/DirectorySearch.h"
#include "core/search/SearchSession.h"
#include "core/storage/Database.h"
#include "core/storage/PersonCount.h"
#include "core/sync/PersonCountListener.h"
#include "core/sync/SyncListeners.h"
#include "support/CoreTestMain.h"
#include "support/DirectoryFixture.h"
#include "support/FailingVfs.h"
#include "support/TemporaryDatabase.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <optional>
#include <sqlite3.h>

Q_DECLARE_METATYPE(FailingVfs::ReadOnly)

namespace {

// The directory before the run: large enough that a reader whose every page
// takes a millisecond reads for a second or more, far longer than the run.
constexpr int kOldPersons = 12000;

// The readers open when the run started (before anyone heard it), and when it
// asked for its first page (after it had emptied the tables).
struct ReadersSeen : SyncListener
{
    int atStart = -1;
    int atFirstRequest = -1;

    void SyncStarted(int) override { atStart = data()->DB->openReaders(); }
    void ResourceLoading(const QString &) override
    {
        if (atFirstRequest < 0)
            atFirstRequest = data()->DB->openReaders();
    }
};

} // namespace

class DirectorySyncReadersTest : public DirectorySyncFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void readerUnderASync_hasLetGoBeforeItWrites_data();
    void readerUnderASync_hasLetGoBeforeItWrites();

private:
    std::optional<FailingVfs> m_vfs;
    std::unique_ptr<SearchSession> m_session;
    std::unique_ptr<PersonCount> m_count;
};

void DirectorySyncReadersTest::initTestCase()
{
    m_vfs.emplace();
    openDirectory();
}

void DirectorySyncReadersTest::init()
{
    startSchool();
    fillOldCache();
    DirectoryFixture::addPeople(*data()->DB, "Old", kOldPersons);
    m_log = SyncEventLog();
    const auto connection = [] { return data()->DB; };
    m_session = std::make_unique<SearchSession>(connection, &m_errors);
    m_count = std::make_unique<PersonCount>(connection, &m_errors);
    // A write that meets a reader's lock fails at once.
    sqlite3_busy_timeout(data()->DB->handle(), 0);
}

void DirectorySyncReadersTest::cleanup()
{
    FailingVfs::setReadOnly(FailingVfs::ReadOnly::Works);
    m_session.reset();
    m_count.reset();
    sqlite3_busy_timeout(data()->DB->handle(), Database::DefaultBusyTimeoutMs);
    stopSchool();
}

void DirectorySyncReadersTest::readerUnderASync_hasLetGoBeforeItWrites_data()
{
    QTest::addColumn<QStringList>("readers");
    QTest::addColumn<FailingVfs::ReadOnly>("reading");
    const auto slow = FailingVfs::ReadOnly::Slow;
    QTest::newRow("search") << QStringList{"search"} << slow;
    QTest::newRow("directory index") << QStringList{"index"} << slow;
    QTest::newRow("count of persons") << QStringList{"count"} << slow;
    QTest::newRow("all three") << QStringList{"search", "index", "count"} << slow;
    // Readers that hold on past the bound.
    const auto stalls = FailingVfs::ReadOnly::Stalls;
    QTest::newRow("search that holds on") << QStringList{"search"} << stalls;
    QTest::newRow("count of persons that holds on") << QStringList{"count"} << stalls;
}

void DirectorySyncReadersTest::readerUnderASync_hasLetGoBeforeItWrites()
{
    QFETCH(QStringList, readers);
    QFETCH(FailingVfs::ReadOnly, reading);
    const bool holdsOn = reading == FailingVfs::ReadOnly::Stalls;
    const qint64 oldPersons = rows("people");
    QCOMPARE(oldPersons, kOldPersons + 1);

    FailingVfs::setReadOnly(reading);
    if (readers.contains("search")) {
        // A text that no person matches: the engine reads every row, off the main thread.
        m_session->Search("%zq%", DirectorySearch::All);
        QVERIFY(m_session->IsPending());
    }
    if (readers.contains("index"))
        m_session->Index().Load();
    if (readers.contains("count"))
        m_count->CountSoon();
    QVERIFY(data()->DB->openReaders() > 0);
    // A reader that holds on is caught inside a read before the run starts: one
    // still on its way there would hear the start and never read.
    if (holdsOn)
        QTRY_VERIFY(FailingVfs::stalledReads() > 0);

    ReadersSeen seen;
    PersonCountListener countListener(*m_count);
    SyncListeners parties{&seen, &countListener, m_session.get()};
    m_lastParty = &parties;
    const auto forget = qScopeGuard([this] { m_lastParty = nullptr; });
    DirectorySync::Tuning tuning = this->tuning();
    // Held on to, a reader is waited for this long only.
    if (holdsOn)
        tuning.readersLetGo = std::chrono::milliseconds(300);
    QString thrown;
    QElapsedTimer clock;
    clock.start();
    try {
        sync(environment(), tuning);
    } catch (const AppException &e) {
        thrown = e.className() + ": " + e.message();
    }
    qInfo("the run took %lld ms", clock.elapsed());

    // The readers were still reading when the run started.
    QVERIFY(seen.atStart > 0);
    QCOMPARE(thrown, QString());
    for (const RecordingErrorSink::Report &report : m_errors.reports)
        QVERIFY2(false, qPrintable(report.kind + ": " + report.message));
    QCOMPARE(m_log.events.filter(QRegularExpression("^ended")).size(), 1);
    if (!holdsOn) {
        // Each had let go before the run wrote, which it did without meeting a lock.
        QCOMPARE(seen.atFirstRequest, 0);
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(m_log.events.last(), QString("ended completed"));
        QCOMPARE(rows("people"), 5);
        QCOMPARE(m_count->Value(), 5);
        return;
    }
    // One still held the file at the bound: nothing was written or asked for,
    // the directory from before stays, and a message says why.
    QCOMPARE(m_log.events, QStringList({"started 6", QString("ended refused old time %1").arg(oldPersons)}));
    QCOMPARE(m_server->targets.size(), 0);
    QCOMPARE(m_messages,
             QStringList("The directory was not updated: it was still being read (by a search or the count of records) "
                         "and did not come free in time, so nothing was written. Please try again."));
    QCOMPARE(m_view->outcome, QString("Update failed: the directory of old time is still in use."));
    QVERIFY(m_view->updateEnabled);
    FailingVfs::setReadOnly(FailingVfs::ReadOnly::Works);
    QCOMPARE(rows("people"), oldPersons);
    QCOMPARE(data()->GetPref("last_data_cache_timestamp"), QString("old time"));
    QCOMPARE(m_count->Value(), oldPersons);
}

TESSORIN_CORE_GUI_TEST_MAIN(DirectorySyncReadersTest)
#include "tst_directorysync_readers.moc"
