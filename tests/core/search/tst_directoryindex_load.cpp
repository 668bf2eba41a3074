// Loading the directory index: the engine's sort spilling to files, persons
// read in key ranges by several readers (and the readers failing), and stored
// text that is not UTF-8 refused; what is loaded still searches as the SQL does.
#include "DirectoryIndexFixture.h"

#include "core/errors/Exceptions.h"
#include "core/search/PersonRows.h"
#include "support/FailingVfs.h"

#include <QScopeGuard>
#include <QTest>
#include <limits>

using namespace DirectoryIndexTesting;

class DirectoryIndexLoadTest : public QObject, protected DirectoryIndexFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { initTest(); }
    void search_equalsTheSql_whenTheSortSpillsToFiles();
    void search_equalsTheSql_whenReadInKeyRanges();
    void search_equalsTheSql_whenTheRangeReadersFail();
    void search_equalsTheSql_forAnyKeys_data();
    void search_equalsTheSql_forAnyKeys();
    void load_refusesTextThatIsNotUtf8();
};

void DirectoryIndexLoadTest::search_equalsTheSql_whenTheSortSpillsToFiles()
{
    // With a sorter memory of a few pages the engine sorts in runs on temporary
    // files and merges them; full ties must still keep table order.
    m_db->execute("PRAGMA cache_size = 10;");
    const Directory d = hostileDirectory(4242, 3000, 300);
    QStringList texts = typedTexts(d, 99, 40);
    texts << "" << "a" << "lee" << "an";
    compareWithSql(d, texts);
}

void DirectoryIndexLoadTest::search_equalsTheSql_whenReadInKeyRanges()
{
    // Keys far apart: the persons are read in key ranges by several readers
    // and joined in key order; ties across ranges keep table order.
    const auto restore = qScopeGuard([] { s_keyStep = 1; });
    s_keyStep = 40000;
    Directory d = hostileDirectory(9191, 420, 30);
    QStringList texts = typedTexts(d, 17, 150);
    texts << "" << "a" << "lee" << "%" << "_" << "l_e" << "zzq";
    compareWithSql(d, texts);
    // Persons not valid UTF-8 in a later range are still refused.
    m_db->execute("INSERT INTO people (id, first_name, last_name) VALUES (99000000, CAST(x'41c0' AS TEXT), 'Lee');");
    QVERIFY_THROWS_EXCEPTION(InvalidArgumentException, DirectoryIndex::Load(*m_db));
    m_db->execute("DELETE FROM people WHERE id = 99000000;");
    QCOMPARE(DirectoryIndex::Load(*m_db)->personCount(), d.people.size());
}

void DirectoryIndexLoadTest::search_equalsTheSql_whenTheRangeReadersFail()
{
    // The readers of the key ranges cannot open the file, or fail part way:
    // the loading connection reads their ranges itself. Whatever it read from
    // a failed reader is dropped, never joined twice.
    const auto restore = qScopeGuard([] { s_keyStep = 1; });
    s_keyStep = 40000;
    FailingVfs vfs;
    const Directory d = hostileDirectory(5150, 600, 20);
    QStringList texts = typedTexts(d, 23, 60);
    texts << "" << "a" << "%" << "l_e";
    for (const auto behaviour : {FailingVfs::ReadOnly::FailsToOpen, FailingVfs::ReadOnly::FailsToRead}) {
        FailingVfs::setReadOnly(behaviour);
        compareWithSql(d, texts);
        QCOMPARE(DirectoryIndex::Load(*m_db)->personCount(), d.people.size());
    }
    // The loading connection failing too is the load's failure.
    FailingVfs::setReadOnly(FailingVfs::ReadOnly::FailsToOpen);
    std::unique_ptr<Database> reader;
    QVERIFY_THROWS_EXCEPTION(DatabaseException, reader = m_db->openReader());
}

void DirectoryIndexLoadTest::search_equalsTheSql_forAnyKeys_data()
{
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    QTest::addColumn<QList<qint64>>("keys");
    QTest::newRow("1 and 2^60") << QList<qint64>{1, qint64(1) << 60};
    QTest::newRow("lowest and highest") << QList<qint64>{lowest, highest};
    QList<qint64> spread, dense, denseAtTop, denseAtBottom;
    for (qint64 i = 0; i < 300; ++i) {
        // Both ends of 64 bits and everywhere between.
        spread << (i == 299 ? highest : qint64(quint64(lowest) + quint64(i) * (quint64(highest) / 150)));
        dense << i + 1;
        denseAtTop << highest - 299 + i;
        denseAtBottom << lowest + i;
    }
    QTest::newRow("spread over 64 bits") << spread;
    QTest::newRow("dense from 1") << dense;
    QTest::newRow("dense up to the highest") << denseAtTop;
    QTest::newRow("dense from the lowest") << denseAtBottom;
}

void DirectoryIndexLoadTest::search_equalsTheSql_forAnyKeys()
{
    // Whatever keys a file holds, the key ranges the persons are read in
    // cover each person once: the index lists what the SQL lists.
    QFETCH(QList<qint64>, keys);
    const auto restore = qScopeGuard([] { PersonRows::SetMinKeysPerRange(65536); });
    PersonRows::SetMinKeysPerRange(8); // small tables are read in many ranges too
    Directory d = hostileDirectory(6060, int(keys.size()), 20);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        d.people[i].id = keys[i];
        if (i < 2) {
            // Two persons every case holds, whom "lee" finds.
            d.people[i].first = i == 0 ? "Ann" : "Bo";
            d.people[i].last = "Lee";
        }
    }
    QStringList texts = typedTexts(d, 31, 40);
    texts << "" << "a" << "lee" << "%" << "l_e";
    compareWithSql(d, texts);
    QCOMPARE(DirectoryIndex::Load(*m_db)->personCount(), keys.size());
}

void DirectoryIndexLoadTest::load_refusesTextThatIsNotUtf8()
{
    m_db->execute("INSERT INTO people (first_name, last_name) VALUES (CAST(x'41c0' AS TEXT), 'Lee');");
    QVERIFY_THROWS_EXCEPTION(InvalidArgumentException, DirectoryIndex::Load(*m_db));
    // The connection is usable afterwards: the read transaction has ended.
    m_db->execute("DELETE FROM people;");
    QCOMPARE(DirectoryIndex::Load(*m_db)->personCount(), 0);
}

QTEST_GUILESS_MAIN(DirectoryIndexLoadTest)
#include "tst_directoryindex_load.moc"
