// Loading the directory index: the engine's sort spilling to files, persons
// read in key ranges by several readers (and the readers failing), and stored
// text that is not UTF-8 refused; what is loaded still searches as the SQL does.
#include "DirectoryIndexFixture.h"

#include "core/errors/Exceptions.h"
#include "support/FailingVfs.h"

#include <QScopeGuard>
#include <QTest>

using namespace DirectoryIndexTesting;

class DirectoryIndexLoadTest : public QObject, protected DirectoryIndexFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { initTest(); }
    void search_equalsTheSql_whenTheSortSpillsToFiles();
    void search_equalsTheSql_whenReadInKeyRanges();
    void search_equalsTheSql_whenTheRangeReadersFail();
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
