/*
 * Exercises Database, the program's connection to a key-encrypted SQLite file, and its Statement.
 * The tests cover creating and reconnecting with a key, refusing files it cannot read, and probing
 * a file's key without changing it. They also cover binding text, single-statement preparation,
 * engine error messages, stepping, and the busy timeout that every connection gets. Most tests put
 * their files, each under its own name, in the one temporary directory the test object holds; the
 * key probe makes a fresh directory per row.
 */
#include "core/errors/Exceptions.h"
#include "core/storage/Database.h"
#include "core/storage/LocalDatabase.h"
#include "support/CoreTestHooks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Two different 64-byte keys: files are made with kKey, and kOtherKey is used as the wrong key.
const QByteArray kKey = QByteArray(64, 'a');
const QByteArray kOtherKey = QByteArray(64, 'b');

} // namespace

class DatabaseTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void create_writesAnEncryptedFile();
    void connect_withTheRightKeyReadsBack();
    void connect_refusesWhatItCannotRead_data();
    void connect_refusesWhatItCannotRead();
    void keyOpens_onlyTheFilesKeyAndChangesNothing_data();
    void keyOpens_onlyTheFilesKeyAndChangesNothing();
    void boundText_roundTripsExactly_data();
    void boundText_roundTripsExactly();
    void prepare_refusesASecondStatement();
    void failures_carryTheEnginesMessage();
    void notConnected_everyStatementThrows();
    void step_pastTheEndStaysDone();
    void busyTimeout_isWhatWasSetOnEveryConnection_data();
    void busyTimeout_isWhatWasSetOnEveryConnection();

private:
    // Lives as long as the test object, so files from earlier tests stay beside later ones until
    // it is destroyed.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
};

void DatabaseTest::create_writesAnEncryptedFile()
{
    Database db;
    db.create(path("enc.sqlite"), kKey);
    db.execute("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('plain words');");
    // A nonempty cipher_version shows the connection runs with encryption enabled.
    QVERIFY(!db.scalar("PRAGMA cipher_version;").isEmpty());
    db.close();

    QFile file(path("enc.sqlite"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A plain SQLite file begins with this header text. Its absence, and no row text anywhere in
    // the bytes, show the pages reach the disk encrypted.
    QVERIFY(!bytes.startsWith("SQLite format 3"));
    QVERIFY(!bytes.contains("plain words"));
}

void DatabaseTest::connect_withTheRightKeyReadsBack()
{
    {
        // The inner scope destroys the creating Database before a second one connects to the file.
        Database db;
        db.create(path("round.sqlite"), kKey);
        db.execute("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('kept');");
    }
    Database db;
    db.connect(path("round.sqlite"), kKey);
    QVERIFY(db.isConnected());
    QCOMPARE(db.scalar("SELECT v FROM t"), QString("kept"));
}

void DatabaseTest::connect_refusesWhatItCannotRead_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QByteArray>("key");
    // Empty contents means a file made with kKey and opened with kOtherKey. "plain" means an
    // unkeyed SQLite file opened with a key. Anything else is written as raw bytes.
    QTest::newRow("wrong key") << QByteArray() << kOtherKey;
    // 31 bytes of text repeated 200 times, 6200 bytes in all.
    QTest::newRow("text file") << QByteArray("just some notes\nnot a database\n").repeated(200) << kKey;
    QTest::newRow("plain sqlite, keyed") << QByteArray("plain") << kKey;
}

void DatabaseTest::connect_refusesWhatItCannotRead()
{
    QFETCH(QByteArray, contents);
    QFETCH(QByteArray, key);
    // The row tag names the file, with blanks turned into dashes, so "wrong key" uses
    // refuse-wrong-key.sqlite.
    const QString file = path(QString("refuse-%1.sqlite").arg(QTest::currentDataTag()).replace(' ', '-'));
    if (contents.isEmpty()) {
        Database db;
        db.create(file, kKey);
        db.execute("CREATE TABLE t (v TEXT);");
    } else if (contents == "plain") {
        Database db;
        db.create(file, QByteArray()); // no key: a plain SQLite file
        db.execute("CREATE TABLE t (v TEXT);");
    } else {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }
    Database db;
    try {
        db.connect(file, key);
        QFAIL("connect should have failed");
    } catch (const DatabaseException &e) {
        // All three cases surface as a DatabaseException whose message holds the engine's "not a
        // database" text.
        QCOMPARE(e.className(), QString("DatabaseException"));
        QVERIFY2(e.message().contains("not a database"), qPrintable(e.message()));
    }
    // A refused connect leaves the object unconnected.
    QVERIFY(!db.isConnected());
}

void DatabaseTest::keyOpens_onlyTheFilesKeyAndChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("opens");
    QTest::newRow("its key") << "probe.sqlite" << kKey << "" << true;
    QTest::newRow("another key") << "probe.sqlite" << kOtherKey << "" << false;
    QTest::newRow("no key") << "probe.sqlite" << QByteArray() << "" << false;
    // The probe does not notice damage past the first page, while damage inside the first page
    // makes it fail.
    QTest::newRow("its key, a later page damaged") << "probe.sqlite" << kKey << "later page" << true;
    QTest::newRow("its key, the first page damaged") << "probe.sqlite" << kKey << "first page" << false;
    QTest::newRow("its key, a transaction cut short") << "probe.sqlite" << kKey << "hot journal" << true;
    QTest::newRow("another key, a transaction cut short") << "probe.sqlite" << kOtherKey << "hot journal" << false;
    QTest::newRow("plain SQLite file") << "probe.sqlite" << kKey << "plain" << false;
    // Blanks, '#', '%', '?' and parentheses in the name must still lead to the file.
    QTest::newRow("a name to escape") << "set aside #1 (50% ?).sqlite" << kKey << "" << true;
}

void DatabaseTest::keyOpens_onlyTheFilesKeyAndChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, key);
    QFETCH(QString, damage);
    QFETCH(bool, opens);
    // Every row reuses the name probe.sqlite, so each row gets a directory of its own.
    QTemporaryDir dir;
    const QString file = dir.filePath(name);
    {
        Database db;
        db.create(file, damage == "plain" ? QByteArray() : kKey);
        // The page size is set before the table exists, so pages are 1024 bytes. Twenty rows of
        // 500 characters fill about ten pages. The damage offsets below then land mid-page: 512 in
        // the first page, 5 * 1024 + 512 in the sixth.
        db.execute("PRAGMA page_size = 1024; CREATE TABLE t (v TEXT);");
        for (int i = 0; i < 20; ++i)
            db.execute(QString("INSERT INTO t VALUES ('%1');").arg(QString(500, 'x')));
        // With a one-page cache, the update spills changed pages into the file before any commit,
        // while the journal holds the original pages.
        if (damage == "hot journal") {
            // Pages of an unfinished transaction in the file, its journal beside it.
            db.execute("PRAGMA cache_size = 1; BEGIN; UPDATE t SET v = 'uncommitted ' || v;");
            // The copies are taken mid-transaction, before ROLLBACK puts the file back.
            QVERIFY(QFile::copy(file, file + ".snapshot"));
            QVERIFY(QFile::copy(file + "-journal", file + ".snapshot-journal"));
            db.execute("ROLLBACK;");
        }
    }
    // Once the creating connection is gone, the snapshot pair replaces the file and leaves beside
    // it a journal that still needs rolling back.
    if (damage == "hot journal") {
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::rename(file + ".snapshot", file));
        QVERIFY(QFile::rename(file + ".snapshot-journal", file + "-journal"));
    }
    if (damage == "first page" || damage == "later page") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(damage == "first page" ? 512 : 5 * 1024 + 512));
        f.write(QByteArray(32, '\x5a'));
    }
    // A missing file reads as empty, so a journal that never existed compares equal before and
    // after the probe.
    const auto contents = [&file](const QString &suffix) {
        QFile f(file + suffix);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = contents({});
    const QByteArray journalBefore = contents("-journal");

    QCOMPARE(Database::keyOpens(file, key), opens);
    // Only read: a journal is neither rolled back nor removed.
    QCOMPARE(contents({}), before);
    QCOMPARE(contents("-journal"), journalBefore);
}

void DatabaseTest::boundText_roundTripsExactly_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("apostrophes") << QString("O'Brien's 'quoted'");
    QTest::newRow("double quotes") << QString("say \"hi\"");
    QTest::newRow("sql") << QString("'); DROP TABLE t; --");
    QTest::newRow("percent and underscore") << QString("100%_done");
    QTest::newRow("line breaks") << QString("one\ntwo\r\nthree");
    QTest::newRow("non-ascii") << QString::fromUtf8("Zoë Ångström 李 ⌘ 😀");
    QTest::newRow("empty") << QString("");
}

void DatabaseTest::boundText_roundTripsExactly()
{
    QFETCH(QString, value);
    Database db;
    db.create(path("bind.sqlite"), kKey);
    // Every row shares bind.sqlite, so the table is made once and emptied for each row.
    db.execute("CREATE TABLE IF NOT EXISTS t (v TEXT); DELETE FROM t;");
    Statement insert = db.prepare("INSERT INTO t (v) VALUES (?1)");
    insert.bindText(1, value);
    insert.execute();
    // Matching the bound value in WHERE, with a count of exactly 1, shows the stored text equals
    // the input unaltered.
    Statement select = db.prepare("SELECT v, count(*) FROM t WHERE v = ?1");
    select.bindText(1, value);
    QVERIFY(select.step());
    QCOMPARE(select.text(0), value);
    QCOMPARE(select.int64(1), 1);
    // Table t still exists, so the "sql" row's text was stored as data and never run.
    QCOMPARE(db.scalar("SELECT count(*) FROM sqlite_master WHERE name = 't'"), QString("1"));
}

void DatabaseTest::prepare_refusesASecondStatement()
{
    Database db;
    db.create(path("multi.sqlite"), kKey);
    db.execute("CREATE TABLE t (v TEXT);");
    // Text after the first statement is refused before anything runs; the count below also shows t
    // was not dropped.
    QVERIFY_THROWS_EXCEPTION(DatabaseException, db.prepare("SELECT 1; DROP TABLE t;"));
    db.prepare("SELECT 1;  "); // a trailing blank is not a statement
    QCOMPARE(db.scalar("SELECT count(*) FROM t"), QString("0"));
}

void DatabaseTest::failures_carryTheEnginesMessage()
{
    Database db;
    db.create(path("fail.sqlite"), kKey);
    try {
        db.prepare("SELECT * FROM missing_table");
        QFAIL("prepare should have failed");
    } catch (const DatabaseException &e) {
        // The message is the engine's own text, word for word; the reason is a separate, nonempty
        // field.
        QCOMPARE(e.message(), QString("no such table: missing_table"));
        QVERIFY(!e.reason().isEmpty());
    }
    db.execute("CREATE TABLE u (k TEXT UNIQUE); INSERT INTO u VALUES ('a');");
    Statement insert = db.prepare("INSERT INTO u VALUES ('a')");
    // The UNIQUE column refuses a second 'a', so execute throws.
    QVERIFY_THROWS_EXCEPTION(DatabaseException, insert.execute());
    // The statement can run again after a failure.
    db.execute("DELETE FROM u;");
    // reset returns the failed statement to its start so it can run again.
    insert.reset();
    insert.execute();
}

void DatabaseTest::notConnected_everyStatementThrows()
{
    Database db;
    // A Database that was never created or connected refuses both prepare and execute.
    QVERIFY_THROWS_EXCEPTION(DatabaseException, db.prepare("SELECT 1"));
    QVERIFY_THROWS_EXCEPTION(DatabaseException, db.execute("SELECT 1"));
}

void DatabaseTest::step_pastTheEndStaysDone()
{
    Database db;
    db.create(path("step.sqlite"), kKey);
    Statement one = db.prepare("SELECT 1");
    QVERIFY(one.step());
    // Once done, further steps keep returning false instead of starting over.
    QVERIFY(!one.step());
    QVERIFY(!one.step());
}

void DatabaseTest::busyTimeout_isWhatWasSetOnEveryConnection_data()
{
    QTest::addColumn<int>("milliseconds");
    // -1 leaves the hooks alone, so the default must apply.
    QTest::newRow("default") << -1;
    QTest::newRow("none") << 0;
    QTest::newRow("short") << 200;
    QTest::newRow("long") << 12345;
}

void DatabaseTest::busyTimeout_isWhatWasSetOnEveryConnection()
{
    QFETCH(int, milliseconds);
    CoreTestHooks hooks;
    if (milliseconds >= 0)
        hooks.setBusyTimeout(milliseconds);
    else
        milliseconds = Database::DefaultBusyTimeoutMs;
    // busyTimeout reports what every new connection is given.
    QCOMPARE(Database::busyTimeout(), milliseconds);
    const QString expected = QString::number(milliseconds);
    const QString file = path(QString("busy-%1.sqlite").arg(QTest::currentDataTag()));

    Database created;
    created.create(file, kKey);
    // The settings every connection of the program gets do not change it.
    created.execute(LocalDatabase::TuningScript());
    created.execute(LocalDatabase::SchemaScript());
    // Running the scripts on the connection leaves its busy_timeout as it was.
    QCOMPARE(created.scalar("PRAGMA busy_timeout;"), expected);

    Database connected;
    connected.connect(file, kKey);
    connected.execute(LocalDatabase::TuningScript());
    QCOMPARE(connected.scalar("PRAGMA busy_timeout;"), expected);

    // A reader opened from a connection gets the same timeout.
    const std::unique_ptr<Database> reader = connected.openReader();
    QCOMPARE(reader->scalar("PRAGMA busy_timeout;"), expected);
}

QTEST_GUILESS_MAIN(DatabaseTest)
#include "tst_database.moc"
