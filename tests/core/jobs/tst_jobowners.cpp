// The owners of work off the main thread (a search, the directory index's load,
// the count of persons), each created, started and deleted around the moment
// its work ends, thousands of times: no work outlives its owner, and nothing
// reaches an owner that is gone. (The sanitizer build runs it too.)
#include "core/search/BackgroundSearch.h"
#include "core/search/DirectoryIndexLoader.h"
#include "core/search/DirectorySearch.h"
#include "core/storage/Database.h"
#include "core/storage/LocalDatabase.h"
#include "core/storage/PersonCount.h"
#include "support/CoreTestMain.h"
#include "support/DirectoryFixture.h"
#include "support/RecordingErrorSink.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <vector>

class JobOwnersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void deletedAroundItsWorksEnd_isReachedByNothing_data();
    void deletedAroundItsWorksEnd_isReachedByNothing();

private:
    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    RecordingErrorSink m_sink;
};

namespace {

// Makes an owner and starts its work; delivered is called when the work's
// result reaches the owner.
using StartOwner = std::function<std::unique_ptr<QObject>(const std::shared_ptr<Database> &db, ErrorSink *sink,
                                                          std::function<void()> delivered)>;

} // namespace

Q_DECLARE_METATYPE(StartOwner)

void JobOwnersTest::initTestCase()
{
    m_db = std::make_shared<Database>();
    m_db->create(m_dir.filePath("owners.sqlite"), QByteArray(64, 'c'));
    m_db->execute(LocalDatabase::SchemaScript());
    m_db->execute("BEGIN");
    for (int i = 0; i < 30; ++i) {
        DirectoryFixture::addPerson(*m_db, {.first = QString("Ann%1").arg(i), .last = i % 2 ? "Lee" : "Moe",
                                            .role = "students", .key = QString::number(i)});
    }
    m_db->execute("COMMIT");
}

void JobOwnersTest::deletedAroundItsWorksEnd_isReachedByNothing_data()
{
    QTest::addColumn<StartOwner>("start");
    QTest::addColumn<int>("rounds");

    QTest::newRow("search") << StartOwner([](const std::shared_ptr<Database> &db, ErrorSink *sink,
                                             std::function<void()> delivered) {
        auto search = std::make_unique<BackgroundSearch>(sink);
        QObject::connect(search.get(), &BackgroundSearch::finished, search.get(), delivered);
        search->Start(*db, "L%e", DirectorySearch::All);
        return std::unique_ptr<QObject>(std::move(search));
    }) << 2000;
    QTest::newRow("directory index") << StartOwner([](const std::shared_ptr<Database> &db, ErrorSink *,
                                                      std::function<void()> delivered) {
        auto loader = std::make_unique<DirectoryIndexLoader>();
        QObject::connect(loader.get(), &DirectoryIndexLoader::loaded, loader.get(), delivered);
        QObject::connect(loader.get(), &DirectoryIndexLoader::failed, loader.get(), delivered);
        loader->Start(*db);
        return std::unique_ptr<QObject>(std::move(loader));
    }) << 1000;
    QTest::newRow("count of persons") << StartOwner([](const std::shared_ptr<Database> &db, ErrorSink *sink,
                                                       std::function<void()> delivered) {
        auto count = std::make_unique<PersonCount>([db] { return db; }, sink);
        QObject::connect(count.get(), &PersonCount::counted, count.get(), delivered);
        count->CountSoon();
        return std::unique_ptr<QObject>(std::move(count));
    }) << 2000;
}

void JobOwnersTest::deletedAroundItsWorksEnd_isReachedByNothing()
{
    QFETCH(StartOwner, start);
    QFETCH(int, rounds);
    m_sink.reports.clear();

    // How long the work takes until it reaches its owner.
    std::vector<qint64> tookNs;
    for (int i = 0; i < 20; ++i) {
        bool delivered = false;
        QElapsedTimer clock;
        clock.start();
        const std::unique_ptr<QObject> owner = start(m_db, &m_sink, [&delivered] { delivered = true; });
        while (!delivered && clock.elapsed() < 60000)
            QCoreApplication::processEvents();
        QVERIFY(delivered);
        tookNs.push_back(clock.nsecsElapsed());
    }
    std::sort(tookNs.begin(), tookNs.end());
    const qint64 typicalNs = std::max<qint64>(tookNs[tookNs.size() / 2], 1000);

    // Each owner is deleted at a moment drawn from twice that time: before its
    // work ends, while it hands its result on, or after; on odd rounds the
    // event loop turns meanwhile, so that a result may be queued or delivered.
    QRandomGenerator random(20261213);
    int deliveredBefore = 0;
    int goneBefore = 0;
    for (int round = 0; round < rounds; ++round) {
        bool delivered = false;
        std::unique_ptr<QObject> owner = start(m_db, &m_sink, [&delivered] { delivered = true; });
        const qint64 deleteAtNs = qint64(random.bounded(quint64(2 * typicalNs)));
        QElapsedTimer clock;
        clock.start();
        while (clock.nsecsElapsed() < deleteAtNs) {
            if (round % 2)
                QCoreApplication::processEvents();
        }
        (delivered ? deliveredBefore : goneBefore) += 1;
        owner.reset();
        // The owner waited for its work: no reader of the file is left open.
        QCOMPARE(m_db->openReaders(), 0);
        // A result still queued for the owner would be handed over now.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    qInfo("%d rounds: %d deleted before their result arrived, %d after; the work takes %lld us", rounds, goneBefore,
          deliveredBefore, typicalNs / 1000);
    // The moments straddle the work's end.
    QVERIFY(goneBefore > 0);
    QVERIFY(deliveredBefore > 0);
    QVERIFY(m_sink.reports.isEmpty());
}

TESSORIN_CORE_TEST_MAIN(JobOwnersTest)
#include "tst_jobowners.moc"
