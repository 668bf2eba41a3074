/*
 * Exercises Transaction, a guard that begins a transaction on a Database and rolls it back at
 * scope end unless it was committed. Each test starts from its own file, which holds one committed
 * row, 'before', and has two connections: m_db writes and m_other counts committed rows. The busy
 * timeout is set to zero once for all tests. Any lock the other connection holds is therefore
 * refused at once, which the refused-commit and immediate-mode tests depend on.
 */
#include "core/errors/Exceptions.h"
#include "core/storage/Database.h"
#include "core/storage/Transaction.h"
#include "support/CoreTestHooks.h"

#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <stdexcept>

namespace {

// Every test file is created and reopened with this one key.
const QByteArray kKey = QByteArray(64, 'c');

} // namespace

// The rows that other connections see are what was committed.
class TransactionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void commit_keepsTheWrites();
    void leavingWithoutCommit_undoesTheWrites_data();
    void leavingWithoutCommit_undoesTheWrites();
    void rollback_endsAtOnceAndOnlyOnce();
    void refusedCommit_staysOpenAndIsUndoneAtTheEnd();
    void engineEndedTransaction_isNotEndedAgain();
    void nested_isRefusedAndLeavesTheOpenOneAlone();
    void immediate_takesTheWriteLockAtOnce();
    void closedConnection_endsWithoutAFault();

private:
    // Counted through m_other, so "1" means only the fixture's 'before' row is committed.
    QString committedCount();

    QTemporaryDir m_dir;
    // Numbers each test's file; the pre-increment makes the first one tx-1.sqlite.
    int m_file = 0;
    // Optional, so the hooks can be made before the first test and ended after the last.
    std::optional<CoreTestHooks> m_hooks;
    // Built in init and destroyed in cleanup, so no connection or open transaction outlives its
    // test.
    std::optional<Database> m_db;
    std::optional<Database> m_other; // a second connection to the same file
};

void TransactionTest::initTestCase()
{
    // A lock held by the other connection is met at once.
    m_hooks.emplace();
    m_hooks->setBusyTimeout(0);
}

void TransactionTest::cleanupTestCase()
{
    m_hooks.reset();
}

void TransactionTest::init()
{
    const QString path = m_dir.filePath(QString("tx-%1.sqlite").arg(++m_file));
    m_db.emplace();
    m_db->create(path, kKey);
    m_db->execute("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('before');");
    m_other.emplace();
    m_other->connect(path, kKey);
}

void TransactionTest::cleanup()
{
    m_other.reset();
    m_db.reset();
}

QString TransactionTest::committedCount()
{
    return m_other->scalar("SELECT count(*) FROM t");
}

void TransactionTest::commit_keepsTheWrites()
{
    {
        Transaction transaction(*m_db);
        QVERIFY(transaction.isOpen());
        m_db->execute("INSERT INTO t VALUES ('a'); INSERT INTO t VALUES ('b');");
        transaction.commit();
        QVERIFY(!transaction.isOpen());
        // Committing again, or rolling back, after the end changes nothing.
        transaction.commit();
        transaction.rollback();
    }
    // Three rows: 'before', 'a' and 'b'.
    QCOMPARE(committedCount(), QString("3"));
    // The connection takes a new transaction.
    Transaction next(*m_db);
    next.commit();
}

void TransactionTest::leavingWithoutCommit_undoesTheWrites_data()
{
    QTest::addColumn<bool>("byException");
    QTest::newRow("exception") << true;
    QTest::newRow("early return") << false;
}

void TransactionTest::leavingWithoutCommit_undoesTheWrites()
{
    QFETCH(bool, byException);
    // The transaction dies with the lambda on both paths. Since db stays connected here, the
    // early-return path always leaves before commit.
    const auto write = [&](Database &db) {
        Transaction transaction(db);
        db.execute("INSERT INTO t VALUES ('lost'); DELETE FROM t WHERE v = 'before';");
        if (byException)
            throw std::runtime_error("stopped half way");
        if (db.isConnected())
            return;
        transaction.commit();
    };
    if (byException)
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, write(*m_db));
    else
        write(*m_db);

    // The only row left is 'before', so the insert and the delete were both undone.
    QCOMPARE(m_db->scalar("SELECT group_concat(v) FROM t"), QString("before"));
    QCOMPARE(committedCount(), QString("1"));
    // No transaction is left open: the next one begins and commits.
    Transaction next(*m_db);
    m_db->execute("INSERT INTO t VALUES ('after')");
    next.commit();
    QCOMPARE(committedCount(), QString("2"));
}

void TransactionTest::rollback_endsAtOnceAndOnlyOnce()
{
    Transaction transaction(*m_db);
    m_db->execute("INSERT INTO t VALUES ('lost')");
    transaction.rollback();
    QVERIFY(!transaction.isOpen());
    QCOMPARE(m_db->scalar("SELECT count(*) FROM t"), QString("1"));

    // A later transaction of the same connection is not undone by the first
    // one's end of scope.
    Transaction later(*m_db);
    m_db->execute("INSERT INTO t VALUES ('kept')");
    later.commit();
    // Rolling back the already ended first transaction must not touch the later one; 2 is 'before'
    // plus 'kept'.
    transaction.rollback();
    QCOMPARE(committedCount(), QString("2"));
}

void TransactionTest::refusedCommit_staysOpenAndIsUndoneAtTheEnd()
{
    {
        Transaction transaction(*m_db);
        m_db->execute("INSERT INTO t VALUES ('waiting')");
        {
            // A reader in the middle of its rows keeps the commit from writing.
            Statement reading = m_other->prepare("SELECT v FROM t");
            QVERIFY(reading.step());
            // With no busy wait, the commit fails at once while the reader holds its place, and
            // the guard stays open.
            QVERIFY_THROWS_EXCEPTION(DatabaseException, transaction.commit());
            QVERIFY(transaction.isOpen());
        }
        // The writing connection still sees its own uncommitted row.
        QCOMPARE(m_db->scalar("SELECT count(*) FROM t"), QString("2"));
    }
    // The end of scope rolled the refused transaction back.
    QCOMPARE(m_db->scalar("SELECT count(*) FROM t"), QString("1"));
    QCOMPARE(committedCount(), QString("1"));

    // Committed again once the reader is done, it keeps its writes.
    Transaction again(*m_db);
    m_db->execute("INSERT INTO t VALUES ('second try')");
    {
        Statement reading = m_other->prepare("SELECT v FROM t");
        QVERIFY(reading.step());
        QVERIFY_THROWS_EXCEPTION(DatabaseException, again.commit());
    }
    // The reader statement is gone, so the retry on the same guard succeeds.
    again.commit();
    QVERIFY(!again.isOpen());
    QCOMPARE(committedCount(), QString("2"));
}

void TransactionTest::engineEndedTransaction_isNotEndedAgain()
{
    {
        Transaction transaction(*m_db);
        m_db->execute("INSERT INTO t VALUES ('lost')");
        // Ended behind the guard's back, as the engine does after some failures.
        m_db->execute("ROLLBACK");
    }
    // A new transaction begins, so the guard's end neither faulted on the already ended
    // transaction nor left the connection unusable.
    Transaction next(*m_db);
    m_db->execute("INSERT INTO t VALUES ('next')");
    next.commit();
    QCOMPARE(committedCount(), QString("2"));
}

void TransactionTest::nested_isRefusedAndLeavesTheOpenOneAlone()
{
    Transaction outer(*m_db);
    m_db->execute("INSERT INTO t VALUES ('outer')");
    // A second begin on the same connection throws, and the outer transaction keeps its row.
    QVERIFY_THROWS_EXCEPTION(DatabaseException, Transaction inner(*m_db));
    QVERIFY(outer.isOpen());
    QCOMPARE(m_db->scalar("SELECT count(*) FROM t"), QString("2"));
    outer.commit();
    QCOMPARE(committedCount(), QString("2"));
}

void TransactionTest::immediate_takesTheWriteLockAtOnce()
{
    {
        Transaction writer(*m_other, Transaction::Mode::Immediate);
        // The immediate writer on m_other already holds the write lock, so a second immediate
        // begin fails at once.
        QVERIFY_THROWS_EXCEPTION(DatabaseException, Transaction blocked(*m_db, Transaction::Mode::Immediate));
        // A deferred transaction takes no lock until it needs one: it begins,
        // and reads what was committed.
        Transaction deferred(*m_db);
        QCOMPARE(m_db->scalar("SELECT count(*) FROM t"), QString("1"));
        deferred.rollback();
        m_other->execute("INSERT INTO t VALUES ('other')");
        writer.commit();
    }
    Transaction mine(*m_db, Transaction::Mode::Immediate);
    // The roles are reversed: m_db now holds the write lock.
    QVERIFY_THROWS_EXCEPTION(DatabaseException, Transaction blocked(*m_other, Transaction::Mode::Immediate));
    mine.commit();
    // 'before' plus the row m_other committed.
    QCOMPARE(m_db->scalar("SELECT count(*) FROM t"), QString("2"));
}

void TransactionTest::closedConnection_endsWithoutAFault()
{
    {
        Transaction transaction(*m_db);
        m_db->execute("INSERT INTO t VALUES ('lost')");
        // The connection closes under an open guard; leaving the scope must not throw.
        m_db->close();
    }
    QVERIFY(!m_db->isConnected());
    // The uncommitted insert never reached the file.
    QCOMPARE(committedCount(), QString("1"));
}

QTEST_GUILESS_MAIN(TransactionTest)
#include "tst_transaction.moc"
