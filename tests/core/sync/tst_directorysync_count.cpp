// The count of persons the program keeps: after each way the directory
// changes (a sync's ends, a file set aside and started over, a file opened) it
// equals the rows of people; a damaged table is reported and counts 0.
#include "DirectorySyncFixture.h"

#include "core/errors/Exceptions.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseKeyStore.h"
#include "core/storage/PersonCount.h"
#include "support/CoreTestMain.h"
#include "support/StatementThreads.h"
#include "support/TemporaryDatabase.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

std::shared_ptr<Database> connection()
{
    return data()->DB;
}

// The file opened again, as a later start opens it.
void reopen()
{
    const QString path = data()->path();
    const QByteArray key = DatabaseKeyStore(data()->store.get()).load(path).key;
    data()->DB.reset();
    auto db = std::make_shared<Database>();
    db->connect(path, key);
    data()->DB = db;
}

} // namespace

class DirectorySyncCountTest : public DirectorySyncFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { openDirectory(); }
    void init() { startSchool(); }
    void cleanup() { stopSchool(); }
    void count_equalsTheRows_data();
    void count_equalsTheRows();
    void damagedTable_isReportedAndCountsZero();
    void fileOpened_isCountedOffTheMainThread();
};

void DirectorySyncCountTest::count_equalsTheRows_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<qint64>("persons");
    // The school serves 5 persons; the directory before holds 1.
    QTest::newRow("completed sync") << "completed" << qint64(5);
    QTest::newRow("failed sync") << "failed" << qint64(1);
    QTest::newRow("cancelled sync") << "cancelled" << qint64(1);
    QTest::newRow("refused without a transaction (the old rows emptied)") << "emptied" << qint64(0);
    QTest::newRow("sync storing 0 people") << "no people" << qint64(0);
    QTest::newRow("set aside and started over") << "set aside" << qint64(0);
}

void DirectorySyncCountTest::count_equalsTheRows()
{
    QFETCH(QString, change);
    PersonCount count(connection, &m_errors);
    m_personCount = &count;
    const auto forget = qScopeGuard([this] { m_personCount = nullptr; });
    fillOldCache();
    QCOMPARE(count.Value(), 1);

    if (change == "completed") {
        QCOMPARE(run(), QString());
    } else if (change == "failed") {
        HttpsFakeServer::Response broken;
        broken.body = "[{";
        m_school.faults["/abc/v2/students.json?option=2&count=1000&page=1"] = broken;
        QCOMPARE(run(), QString("JSONException"));
    } else if (change == "cancelled") {
        connect(m_server.get(), &HttpsFakeServer::requestReceived, this, [this] {
            if (m_server->targets.last().contains("students.json"))
                pressCancelKey(m_keyTarget);
        });
        QCOMPARE(run(), QString());
        QVERIFY(m_view->outcome.startsWith("Update canceled"));
    } else if (change == "emptied") {
        HttpsFakeServer::Response dropped;
        dropped.drop = true;
        m_school.faults["/abc/v2/courses.json?&count=1000&page=1"] = dropped;
        DirectorySync::Tuning eachAlone = tuning();
        eachAlone.transactionPerRun = false;
        sync(environment(), eachAlone);
    } else if (change == "no people") {
        m_school.records["facstaff"] = {};
        m_school.records["students"] = {};
        QCOMPARE(run(), QString());
    } else if (change == "set aside") {
        // As a start-up does with a file it cannot use: closed, set aside, and
        // a new one made where it was.
        const QString path = data()->path();
        const QByteArray key = DatabaseKeyStore(data()->store.get()).load(path).key;
        data()->DB.reset();
        QString error;
        QVERIFY2(!DatabaseKeyStore(data()->store.get()).setAside(path, key, &error).isEmpty(), qPrintable(error));
        openDirectory();
        // Nothing is kept for the new file until it has been counted.
        QVERIFY(!count.Kept());
        count.CountSoon();
    }

    QCOMPARE(count.Value(), rows("people"));
    QTEST(*count.Kept(), "persons");
    // The only reports are of the failures that ended the runs.
    for (const auto &report : m_errors.reports)
        QVERIFY2(report.place != PersonCount::FailurePlace(), qPrintable(report.kind));
    if (change != "set aside")
        QCOMPARE(m_view->recordCount, "Person Records: " + QString::number(rows("people")));
}

void DirectorySyncCountTest::damagedTable_isReportedAndCountsZero()
{
    fillOldCache();
    const QString path = data()->path();
    const qint64 root = data()->DB->scalar("SELECT rootpage FROM sqlite_master WHERE name = 'people'").toLongLong();
    const qint64 pageSize = data()->DB->scalar("PRAGMA page_size").toLongLong();
    const QByteArray key = DatabaseKeyStore(data()->store.get()).load(path).key;
    data()->DB.reset();
    {
        // The middle of the table's first page overwritten: its check fails.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek((root - 1) * pageSize + pageSize / 2));
        file.write(QByteArray(32, '\x5a'));
    }
    auto db = std::make_shared<Database>();
    db->connect(path, key);
    data()->DB = db;
    QVERIFY_THROWS_EXCEPTION(DatabaseException, rows("people"));

    PersonCount count(connection, &m_errors);
    QSignalSpy counted(&count, &PersonCount::counted);
    count.CountSoon();
    QTRY_COMPARE(counted.size(), 1);
    QCOMPARE(counted[0][0].toLongLong(), 0);
    QCOMPARE(count.Value(), 0);
    QCOMPARE(m_errors.reports.size(), 1);
    QCOMPARE(m_errors.reports[0].kind, QString("DatabaseException"));
    QCOMPARE(m_errors.reports[0].detail, QString("SELECT * FROM people"));
    QCOMPARE(m_errors.reports[0].place, QString("Window1.GetCachedRecordCount"));
    QVERIFY(m_errors.reports[0].hasException);
    // Counted again now (a sync's end), it is reported again.
    QCOMPARE(count.Recount(), 0);
    QCOMPARE(m_errors.reports.size(), 2);

    openDirectory(); // a whole file for the tests after
}

void DirectorySyncCountTest::fileOpened_isCountedOffTheMainThread()
{
    fillOldCache();
    const StatementThreads threads;
    reopen();
    PersonCount count(connection, &m_errors);
    QSignalSpy counted(&count, &PersonCount::counted);
    count.CountSoon();
    // Until it arrives, which takes a turn of the event loop, nothing is kept;
    // asked for, the count waits for it.
    QVERIFY(count.IsCounting());
    QVERIFY(!count.Kept());
    QCOMPARE(count.Value(), 1);
    QCOMPARE(counted.size(), 1);
    QVERIFY(!count.IsCounting());
    // It was taken on another thread.
    const std::vector<std::thread::id> countedOn = StatementThreads::Of("SELECT COUNT(*) FROM people");
    QCOMPARE(countedOn.size(), size_t(1));
    QVERIFY(countedOn[0] != std::this_thread::get_id());
    // The directory changed behind the program's back is not seen until the
    // next change the program makes.
    data()->DB->execute("DELETE FROM people;");
    QCOMPARE(count.Value(), 1);
    QCOMPARE(count.Recount(), 0);
    // Another file in use: its own count.
    reopen();
    QVERIFY(!count.Kept());
    QCOMPARE(count.Value(), 0);
    QVERIFY(m_errors.reports.isEmpty());
}

TESSORIN_CORE_GUI_TEST_MAIN(DirectorySyncCountTest)
#include "tst_directorysync_count.moc"
