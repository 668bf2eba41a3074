// Start-up with the database's files in trouble: locked by another
// connection, start-up lock files left behind or held by a running copy, a full
// disk, a damaged database set aside (and the program stopped dead while doing
// it), two first starts at once. Whatever the box says, no database and no row
// in it is lost.
#include "StartupFaultsFixture.h"

#include "core/storage/DatabaseKeyStore.h"
#include "core/storage/LocalDatabase.h"
#include "support/MemorySecretStore.h"
#include "support/StartupPeer.h"
#include "support/TestApp.h"
#include "support/TestHooks.h"
#include "ui/firstrun/EULAWindow.h"
#include "ui/search/Window1.h"
#include "ui/shell/Navigator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTest>
#include <QThread>

class StartupFileFaultsTest : public QObject, protected StartupFaultsFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initRun(); }
    void init() { initTest(); }
    void cleanup() { cleanupTest(); }
    void faults_loseNoDatabaseAndNoRow_data();
    void faults_loseNoDatabaseAndNoRow();
    void escape_quitsOrKeepsTheFile_data();
    void escape_quitsOrKeepsTheFile();
    void setAsideCopy_keepsItsJournalAndKey();
    void damageMetBySearchWindow_isSetAsideAndStartsOver();
    void writeWhileAnotherCopyWrites_waitsInsteadOfFailing();
};

void StartupFileFaultsTest::faults_loseNoDatabaseAndNoRow_data()
{
    QTest::addColumn<QList<Start>>("starts");
    const Box passingQuit{"passing", "Quit", {}};
    const Box setAside{"damage", {}, {}};

    QTest::newRow("locked database, quit") << QList<Start>{
        start(""), start("lock", {passingQuit}, 1), start("unlock")};
    QTest::newRow("locked database, freed while the box waits") << QList<Start>{
        start(""), start("lock", {{"passing", {}, "unlock"}})};
    QTest::newRow("key cannot be written while setting aside") << QList<Start>{
        start(""), start("break preferences+key write fails", {setAside}, 1, "Nothing was set aside"),
        start("disk steps ok", {setAside})};
    QTest::newRow("killed between the moves, key in the store") << QList<Start>{
        start(""), start("break preferences+killed after the first move", {setAside}, -2),
        start("disk steps ok")};
    QTest::newRow("killed between the moves, journal left behind") << QList<Start>{
        start("store off"),
        start("store on+hot journal+garbage key file+killed after the first move",
              {{"keyfile", "Set Aside and Start Over"}}, -2),
        start("disk steps ok")};
    QTest::newRow("disk full at the first start, then room") << QList<Start>{
        start("disk full", {{"create", {}, "disk ok"}})};
    QTest::newRow("disk full at the first start, quit") << QList<Start>{
        start("disk full", {{"create", "Quit", {}}}, 1), start("disk ok")};
    QTest::newRow("disk full while adding a missing setting") << QList<Start>{
        start(""), start("drop a setting+disk full", {passingQuit}, 1), start("disk ok")};
    for (int pair = 1; pair <= 3; ++pair) {
        QTest::addRow("two first starts at once, %d", pair)
            << QList<Start>{start("store off+peer starts at once"), start("store on+expect one database")};
    }
    // A key that opens the file but meets damage: the file is damaged, whatever
    // the secret store can say.
    QTest::newRow("malformed database with its key file, no bus") << QList<Start>{
        start("no bus"), start("truncate the database", {{"damage", {}, {}, "malformed"}}), start("")};
    QTest::newRow("malformed database with its key file, bus without a store") << QList<Start>{
        start("bus without a store"), start("truncate the database", {{"damage", {}, {}, "malformed"}}), start("")};
    QTest::newRow("malformed database with its key file, store unlocked") << QList<Start>{
        start("no bus"), start("keyring back+truncate the database", {{"damage", {}, {}, "malformed"}}), start("")};
    QTest::newRow("malformed database keyed in the store") << QList<Start>{
        start(""), start("truncate the database", {{"damage", {}, {}, "its key is kept beside it"}}), start("")};
    QTest::newRow("malformed database with its key file, quit") << QList<Start>{
        start("no bus"), start("truncate the database", {{"damage", "Quit"}}, 1)};
    // No key opens a plain SQLite file as the program's encrypted one.
    QTest::newRow("plain SQLite file, no bus") << QList<Start>{
        start(""), start("move the database out+plain database+no bus", {{"damage", {}, {}, "is not encrypted"}}),
        start("")};
    QTest::newRow("plain SQLite file, bus without a store") << QList<Start>{
        start("plain database+bus without a store", {{"damage", {}, {}, "is not encrypted"}}), start("")};
    QTest::newRow("plain SQLite file, store unlocked") << QList<Start>{
        start("no bus"), start("move the database out+keyring back+plain database",
                               {{"damage", {}, {}, "renamed, not deleted)"}}),
        start("")};
    QTest::newRow("plain SQLite file, quit") << QList<Start>{
        start("plain database+no bus", {{"damage", "Quit"}}, 1)};
    QTest::newRow("unusable settings table") << QList<Start>{start(""), start("break preferences", {setAside})};
    QTest::newRow("unusable settings table in WAL mode") << QList<Start>{
        start(""), start("wal mode+drop a table+break preferences", {setAside}), start("")};

    // Start-up locks left behind are taken over; a running copy's is waited for.
    QTest::newRow("empty lock file at the first start") << QList<Start>{start("lock file empty")};
    QTest::newRow("empty lock file") << QList<Start>{start(""), start("lock file empty")};
    QTest::newRow("empty lock file, just made") << QList<Start>{start(""), start("lock file just made empty")};
    QTest::newRow("garbage lock file") << QList<Start>{start(""), start("lock file garbage")};
    QTest::newRow("lock from a copy that has ended") << QList<Start>{
        start(""), start("lock from a copy that has ended")};
    QTest::newRow("old lock from another computer") << QList<Start>{
        start(""), start("lock from another computer, old")};
    QTest::newRow("recent lock from another computer, then old") << QList<Start>{
        start(""), start("lock from another computer, recent",
                         {{"passing", {}, "lock grows old", "on the computer \"other-computer\""}})};
    QTest::newRow("another copy holds the lock, quit") << QList<Start>{
        start(""), start("another copy holds the lock",
                         {{"passing", "Quit", "expect the lock kept", "Another copy of Tessorin"}}, 1),
        start("the other copy lets go")};
    QTest::newRow("another copy holds the lock, then lets go") << QList<Start>{
        start(""), start("another copy holds the lock", {{"passing", {}, "the other copy lets go"}})};
    QTest::newRow("disk full with an existing database") << QList<Start>{
        start(""), start("disk full for new files", {{"passing", "Quit", {}, "The disk is full"}}, 1),
        start("disk steps ok")};
    QTest::newRow("disk full at the first start, before the lock") << QList<Start>{
        start("disk full for new files", {{"create", {}, "disk steps ok", "The disk is full"}})};

    // Damage the start-up does not read, met when the directory is read: the
    // same set-aside is offered, once a start, the key kept beside the copy.
    const Box damageFound{"damage found", {}, {}, "database disk image is malformed"};
    QTest::newRow("damaged courses page, set aside") << QList<Start>{
        start(""),
        startAndUse("damage a courses page", "read the directory+wait for the start over",
                    {damageFound}),
        startAndUse("expect copies with their key", "read the directory+expect nothing reported")};
    QTest::newRow("damaged courses page, key file, set aside") << QList<Start>{
        start("no bus"),
        startAndUse("damage a courses page", "read the directory+wait for the start over", {damageFound}),
        start("expect copies with their key")};
    // Declining leaves things as they are: the failure is reported, and the
    // next start offers the set-aside again.
    QTest::newRow("damaged courses page, continue, then set aside") << QList<Start>{
        start(""),
        startAndUse("damage a courses page", "read the directory+read the directory+expect the damage reported",
                    {{"damage found", "Continue"}}),
        start(""),
        startAndUse("", "read the directory+wait for the start over", {damageFound}),
        start("expect copies with their key")};
    // A read that fails on a healthy file is no damage: reported as ever.
    QTest::newRow("locked file, failed read is not damage") << QList<Start>{
        start(""), startAndUse("", "lock+read the directory+unlock+expect the lock reported")};
}

void StartupFileFaultsTest::faults_loseNoDatabaseAndNoRow()
{
    QFETCH(QList<Start>, starts);
    runStarts(starts);
}

// Every kind of box, shown as the program shows it, answered with Esc: Quit,
// or, once the program runs, going on with the file as it is.
void StartupFileFaultsTest::escape_quitsOrKeepsTheFile_data()
{
    QTest::addColumn<QList<Start>>("starts");
    QTest::newRow("database out of reach") << QList<Start>{
        start(""), start("lock", {{"passing", "Esc"}}, 1), start("unlock")};
    QTest::newRow("cannot create, disk full") << QList<Start>{
        start("disk full", {{"create", "Esc"}}, 1), start("disk ok")};
    QTest::newRow("cannot create, keyring not answering") << QList<Start>{
        start(""), start("move the database out+store silent",
                         {{"create", "Esc", "store answers+expect the store as before", "is not answering"}}, 1),
        start("")};
    QTest::newRow("damage") << QList<Start>{
        start("no bus"), start("truncate the database", {{"damage", "Esc"}}, 1)};
    QTest::newRow("keyring gone") << QList<Start>{
        start(""), start("store off", {{"keyring", "Esc"}}, 1), start("store on")};
    QTest::newRow("key file gone") << QList<Start>{
        start("no bus"), start("bus without a store+lose the key file", {{"keyfile", "Esc", {}, "is missing"}}, 1),
        start("put the key file back")};
    // Kept as it is: the next start meets the damage again.
    QTest::newRow("damage found once running") << QList<Start>{
        start(""),
        startAndUse("damage a courses page", "read the directory+read the directory+expect the damage reported",
                    {{"damage found", "Esc"}}),
        start(""), startAndUse("", "read the directory+wait for the start over", {{"damage found"}}),
        start("expect copies with their key")};
}

void StartupFileFaultsTest::escape_quitsOrKeepsTheFile()
{
    QFETCH(QList<Start>, starts);
    runStarts(starts);
}

void StartupFileFaultsTest::setAsideCopy_keepsItsJournalAndKey()
{
    // An interrupted transaction in a database whose key file was overwritten:
    // nothing can open it, so its journal is still there when it is set aside,
    // and goes with it. The copy opens whole with the right key; what the key
    // file held is kept, but not as the copy's key.
    app()->memoryStore()->available = false;
    app()->Event_Open();
    addMarker();
    const QByteArray rightKey = keyOf(dbPath());
    app()->restart();
    makeHotJournal();
    const QString keyFile = DatabaseKeyStore::keyFilePath(dbPath());
    QVERIFY(QFile::setPermissions(keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    {
        QFile file(keyFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a key");
    }

    // The store works and holds no key either.
    app()->memoryStore()->available = true;
    m_dialogs->answers = {"Set Aside and Start Over"};
    app()->Event_Open();
    QCOMPARE(m_dialogs->choices.size(), 1);
    QCOMPARE(m_dialogs->choices[0].text, boxText("keyfile"));
    QVERIFY(app()->DB->isConnected());
    const QStringList copies = QDir(LocalDatabase::DataFolder()).entryList({"*set aside*.sqlite"});
    QCOMPARE(copies.size(), 1);
    const QString copy = QDir(LocalDatabase::DataFolder()).filePath(copies[0]);
    QVERIFY(QFileInfo(copy + "-journal").size() > 0);
    QVERIFY(!QFileInfo::exists(DatabaseKeyStore::keyFilePath(copy)));
    const QStringList kept = QDir(LocalDatabase::DataFolder()).entryList({"*unused key*.key"});
    QCOMPARE(kept.size(), 1);
    QCOMPARE(readFile(QDir(LocalDatabase::DataFolder()).filePath(kept[0])), QByteArray("not a key"));
    QVERIFY(!QFileInfo::exists(dbPath() + "-journal"));

    Database db;
    db.connect(copy, rightKey);
    QCOMPARE(db.scalar("PRAGMA integrity_check;"), QString("ok"));
    QCOMPARE(db.scalar("SELECT count(*) FROM people WHERE display_string LIKE 'uncommitted%'"), QString("0"));
    QCOMPARE(db.scalar("SELECT count(*) FROM people WHERE person_pk LIKE 'marker-%'"), QString("1"));
}

void StartupFileFaultsTest::damageMetBySearchWindow_isSetAsideAndStartsOver()
{
    // A user past the agreement and the setup, whose directory has a damaged page.
    app()->Event_Open();
    app()->SetPref("eula_accept", "True");
    app()->SetPref("setup_done", "True");
    addMarker();
    app()->restart();
    act("damage a courses page");

    // The search window reads the directory once it is up; the box comes then.
    app()->Event_Open();
    app()->navigator().MainWindowNeeded();
    QVERIFY(Window1::exists() && Window1::instance()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs->choices.size(), 1, 30000);
    const Dialogs::Choice box = m_dialogs->choices[0];
    QCOMPARE(box.text, boxText("damage found"));
    QVERIFY2(box.informativeText.contains("database disk image is malformed"), qPrintable(box.informativeText));
    QVERIFY(box.informativeText.contains("its key is kept beside it"));
    QCOMPARE(box.buttons.value(box.defaultButton), QString("Set Aside and Start Over"));
    QCOMPARE(box.buttons.value(box.escapeButton), QString("Continue"));

    // Set aside by Return: every window goes, and the program starts over with
    // a new database, at the agreement.
    QTRY_VERIFY_WITH_TIMEOUT(EULAWindow::exists() && EULAWindow::instance()->isVisible(), 30000);
    QVERIFY(!app()->quitRequested());
    QVERIFY(app()->DB->isConnected());
    QCOMPARE(app()->GetPref("eula_accept"), QString("False"));
    act("expect copies with their key");
    QCOMPARE(m_dialogs->choices.size(), 1);
    QVERIFY(m_dialogs->messages.isEmpty());
    addMarker();
    verifyEveryDatabase();
}

void StartupFileFaultsTest::writeWhileAnotherCopyWrites_waitsInsteadOfFailing()
{
    app()->Event_Open();
    const QByteArray key = keyOf(dbPath());
    {
        // The program's own connection waits as long as it would in use.
        TestHooks inUse;
        inUse.setBusyTimeout(5000);
        app()->restart();
        app()->Event_Open();
    }

    // Another copy holds the write lock for a moment while the user accepts.
    QSemaphore locked;
    QThread *other = QThread::create([&] {
        Database db;
        db.connect(dbPath(), key);
        db.execute("BEGIN EXCLUSIVE; UPDATE preferences SET value = 'other' WHERE key = 'short_code';");
        locked.release();
        QThread::msleep(400);
        db.execute("COMMIT;");
    });
    other->start();
    locked.acquire();
    app()->SetPref("eula_accept", "True");
    QVERIFY(other->wait(10000));
    delete other;

    QCOMPARE(app()->reports.size(), 0);
    QCOMPARE(app()->GetPref("eula_accept"), QString("True"));
    QCOMPARE(app()->GetPref("short_code"), QString("other"));
}

int main(int argc, char *argv[])
{
    if (StartupPeer::isPeer(argc, argv))
        return StartupPeer::run(argc, argv, nullptr);
    TestHome home;
    TestApp app(argc, argv);
    StartupFileFaultsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startupfilefaults.moc"
