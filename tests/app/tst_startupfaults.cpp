// Start-up under faults: each row is a run of starts of the program on the same
// files, with something going wrong before or during some of them. Every start
// checks the box shown, its default button and the exit status; every row ends
// by opening each database the program ever made with the key kept for it and
// finding every row written into it.
#include "core/errors/Exceptions.h"
#include "core/secrets/SecretStore.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseKeyStore.h"
#include "core/storage/DiskSteps.h"
#include "core/storage/LocalDatabase.h"
#include "core/storage/StartupLock.h"
#include "support/FailingVfs.h"
#include "support/MemorySecretStore.h"
#include "support/RecordingDialogs.h"
#include "support/StartupPeer.h"
#include "support/TestApp.h"
#include "support/TestHooks.h"
#include "ui/firstrun/EULAWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSemaphore>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>
#include <QThread>
#include <csignal>
#include <memory>

#include <optional>

namespace {

struct Box
{
    Box(QString k, QString a = {}, QString t = {}, QString s = {})
        : kind(std::move(k))
        , answer(std::move(a))
        , then(std::move(t))
        , says(std::move(s))
    {
    }
    QString kind;   // "passing", "create" or "damage"
    QString answer; // the button pressed; empty: the default button (Return)
    QString then;   // actions while the box is up, before it is answered
    QString says;   // a text the box's explanation must hold; empty: any
};

struct Start
{
    QString before;     // actions before the start, joined by "+"
    QList<Box> boxes;   // the boxes asked, in order
    // The test also uses -2, meaning the start must be cut off by Killed, thrown from the
    // disk-steps hook.
    int exit = -1;      // -1: the program runs on; else the exit status it asks for
    QString message;    // a text the one message box must hold; empty: no message
};

// The program stopped dead while moving files.
struct Killed
{
};

TestApp *app()
{
    return TestApp::instance();
}

QString dbPath()
{
    return app()->DatabaseFile();
}

QString lockPath()
{
    // The start-up lock sits beside the database file under the same name plus .lock.
    return dbPath() + ".lock";
}

// A lock file as a copy of the program leaves it, made the given seconds ago.
void writeLock(const QByteArray &content, int secondsAgo)
{
    // The folder is made first, so a lock can be placed before any start has created the data
    // folder.
    QDir().mkpath(QFileInfo(lockPath()).path());
    QFile file(lockPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    QVERIFY(file.flush());
    // The time is set after the flush, so no later write moves it forward again. The program then
    // sees a lock that is secondsAgo old.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
}

// The lines follow the order that the ended-copy action builds from this computer's own values:
// process id, program name, host name, machine id and boot id. Here every field names another
// computer.
const QByteArray kOtherComputerLock = "4242\ntessorin\nother-computer\nother-machine-id\nother-boot-id\n";

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array rather than an error.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every encrypted database starts with its own random salt.
QByteArray saltOf(const QString &path)
{
    // The first 16 bytes, as hex, identify a database after it is moved or renamed, so rows are
    // tracked by salt and not by path. A missing file gives an empty salt.
    return readFile(path).left(16).toHex();
}

Start start(const QString &before, const QList<Box> &boxes = {}, int exit = -1, const QString &message = {})
{
    // The fields are filled in declaration order, so the unset ones keep their defaults: no boxes,
    // run on, no message.
    return {before, boxes, exit, message};
}

// The main text each kind of box must show exactly. The explanation is checked separately against
// Box::says.
const QMap<QString, QString> kBoxText = {
    {"passing", "Tessorin cannot open its database right now."},
    {"create", "Tessorin cannot create its database."},
    {"damage", "Tessorin cannot open its database."},
};

} // namespace

// This registration lets a QList<Start> be a column of the test data.
Q_DECLARE_METATYPE(Start)

class StartupFaultsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void faults_loseNoDatabaseAndNoRow_data();
    void faults_loseNoDatabaseAndNoRow();
    void keyFileReadableByOthers_isMadeOwnerOnly();
    void setAsideCopy_keepsItsJournalAndKey();
    void writeWhileAnotherCopyWrites_waitsInsteadOfFailing();

private:
    void act(const QString &actions);
    QByteArray keyOf(const QString &path) const;
    void addMarker();
    void verifyEveryDatabase();
    void makeHotJournal();
    void breakPreferences();

    // The VFS is made once for the whole run; writes through it are switched off and on with the
    // static setFailWrites.
    std::unique_ptr<FailingVfs> m_vfs;
    // Hooks of the whole run, and of the current test.
    std::optional<TestHooks> m_runHooks;
    std::optional<TestHooks> m_hooks;
    std::unique_ptr<RecordingDialogs> m_dialogs;
    // This separate connection holds an exclusive transaction from the lock action until the
    // unlock action resets it.
    std::unique_ptr<Database> m_locker;
    // A second copy of the program, running as its own process, started by the peer action and
    // waited for after the open event.
    std::unique_ptr<QProcess> m_peer;
    // A lock taken by this process at the start-up lock's path, standing for a running copy.
    std::unique_ptr<QLockFile> m_heldLock;
    // The key taken out of the store by the hide-key action, put back by the restore-key action.
    QString m_hiddenKey;
    // Databases the user moved out of the data folder, and the store's item then.
    QStringList m_movedOut;
    // The store's key item at the moment the database was moved out, checked by the
    // expect-the-store-as-before action.
    QString m_storeBefore;
    // Salt of every database the program made -> the markers written into it.
    QMap<QByteArray, QStringList> m_written;
    // Keys the test itself destroyed, by the salt of their database.
    QMap<QByteArray, QByteArray> m_lostKeys;
    // This counter is never reset in init, so marker names stay unique across the whole run.
    int m_markers = 0;
};

void StartupFaultsTest::initTestCase()
{
    m_vfs = std::make_unique<FailingVfs>();
    // A lock held by the test is met at once, not after seconds.
    m_runHooks.emplace();
    m_runHooks->setBusyTimeout(200);
}

void StartupFaultsTest::init()
{
    // One recorder at a time: the one going away uninstalls itself.
    m_dialogs.reset();
    m_dialogs = std::make_unique<RecordingDialogs>();
    app()->removeData();
    MemorySecretStore *store = app()->memoryStore();
    // Calls held back by a silent store in an earlier test are answered here, so none of them
    // arrives during this test.
    store->silent = store->silentChanges = false;
    store->answerLate();
    store->items.clear();
    store->available = true;
    store->present = true;
    m_movedOut.clear();
    m_written.clear();
    m_lostKeys.clear();
    m_hiddenKey.clear();
    // Each test gets fresh hooks; cleanup drops them again.
    m_hooks.emplace();
}

void StartupFaultsTest::cleanup()
{
    // Every fault the test switched on is undone, and every outside holder of the database or its
    // lock is released, before the app is restarted last.
    m_hooks.reset();
    FailingVfs::setFailWrites(false);
    m_heldLock.reset();
    m_locker.reset();
    if (m_peer) {
        // The peer is killed and waited for, so its process cannot still hold the files when the
        // next test wipes them.
        m_peer->kill();
        m_peer->waitForFinished();
        m_peer.reset();
    }
    app()->restart();
}

QByteArray StartupFaultsTest::keyOf(const QString &path) const
{
    // The key file beside the database comes first. The store's item is used only for the live
    // database path, so moved or set-aside files without a key file give an empty key.
    const QString keyFile = DatabaseKeyStore::keyFilePath(path);
    if (QFileInfo::exists(keyFile))
        return readFile(keyFile).trimmed();
    if (path == dbPath())
        return app()->memoryStore()->items.value(SecretStore::databaseKeyKey()).toLatin1();
    return {};
}

void StartupFaultsTest::breakPreferences()
{
    Database db;
    // The connection uses the key the test knows, so the table is changed inside the encrypted
    // file without going through the app.
    db.connect(dbPath(), keyOf(dbPath()));
    // A settings table that lacks its value column.
    db.execute("ALTER TABLE preferences RENAME TO preferences_old;"
               "CREATE TABLE preferences (id INTEGER PRIMARY KEY, key TEXT NOT NULL);");
}

void StartupFaultsTest::makeHotJournal()
{
    // A transaction cut short by a crash: pages of it already in the file, the
    // journal that undoes them beside it.
    const QString path = dbPath();
    const QString snapshot = path + ".snapshot";
    {
        Database db;
        db.connect(path, keyOf(path));
        db.execute("BEGIN;");
        Statement insert = db.prepare("INSERT INTO people (person_pk, display_string) VALUES ('bulk', ?1)");
        // 2000 rows of 400 characters make about 800,000 characters, far more pages than the
        // 10-page cache set below can hold.
        for (int i = 0; i < 2000; ++i) {
            insert.bindText(1, QString(400, QChar('a' + i % 26)));
            insert.execute();
            insert.reset();
        }
        db.execute("COMMIT;");
        // Changes to pages already in the file, too many for the page cache: some
        // of them are written to the file before the commit.
        db.execute("PRAGMA cache_size = 10; BEGIN;"
                   "UPDATE people SET display_string = 'uncommitted ' || display_string;");
        // A non-empty journal shows that a rollback journal is in use and the transaction is still
        // open.
        QVERIFY(QFileInfo(path + "-journal").size() > 0);
        // The file and journal are copied while the transaction is open, so the copy holds
        // uncommitted pages together with the journal that undoes them.
        QVERIFY(QFile::copy(path, snapshot));
        QVERIFY(QFile::copy(path + "-journal", snapshot + "-journal"));
        // The rollback leaves the real file clean; it is then replaced by the copies, which gives
        // the next open a hot journal to roll back.
        db.execute("ROLLBACK;");
    }
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(snapshot, path));
    QVERIFY(QFile::rename(snapshot + "-journal", path + "-journal"));
}

void StartupFaultsTest::act(const QString &actions)
{
    MemorySecretStore *store = app()->memoryStore();
    // Actions run in order. Empty parts are skipped, so an empty string does nothing, and an
    // unknown name fails the test.
    for (const QString &action : actions.split('+', Qt::SkipEmptyParts)) {
        if (action == "store off") {
            store->available = false;
        } else if (action == "store on") {
            store->available = true;
        } else if (action == "store absent") {
            // No secret store on this computer at all.
            store->present = false;
        } else if (action == "store present") {
            store->present = true;
        } else if (action == "store silent") {
            // A locked keyring waiting for its password: no call is answered in time.
            store->silent = true;
        } else if (action == "store silent for changes") {
            store->silentChanges = true;
        } else if (action == "store answers") {
            // The user unlocks the keyring: every call waiting is answered now.
            store->silent = store->silentChanges = false;
            store->answerLate();
            // After the store answers, no call may still be waiting.
            QCOMPARE(store->unanswered(), 0);
        } else if (action == "expect the store as before") {
            QCOMPARE(store->items.value(SecretStore::databaseKeyKey()), m_storeBefore);
        } else if (action == "move the database out") {
            // The user keeps the database elsewhere; its key stays in the store.
            const QString moved = QDir(LocalDatabase::DataFolder()).filePath("../moved-%1.sqlite").arg(m_movedOut.size());
            QFile::remove(moved);
            QVERIFY(QFile::rename(dbPath(), moved));
            // The absolute path is stored so verifyEveryDatabase can open the moved file directly.
            m_movedOut.append(QFileInfo(moved).absoluteFilePath());
            m_storeBefore = store->items.value(SecretStore::databaseKeyKey());
        } else if (action == "lose the key file") {
            // The key is recorded by salt before its file is deleted, so the final check can still
            // open the database.
            m_lostKeys[saltOf(dbPath())] = keyOf(dbPath());
            QVERIFY(QFile::remove(DatabaseKeyStore::keyFilePath(dbPath())));
        } else if (action == "empty database") {
            // A database file nothing was ever written to, without a key.
            QDir().mkpath(LocalDatabase::DataFolder());
            QFile file(dbPath());
            // Opening for writing creates a zero-byte file, which verifyEveryDatabase skips.
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (action == "hide key") {
            // A locked store whose prompt was cancelled answers "Entry not found".
            m_hiddenKey = store->items.take(SecretStore::databaseKeyKey());
        } else if (action == "restore key") {
            store->items.insert(SecretStore::databaseKeyKey(), m_hiddenKey);
        } else if (action == "lock") {
            m_locker = std::make_unique<Database>();
            m_locker->connect(dbPath(), keyOf(dbPath()));
            // The exclusive transaction blocks every other connection until the unlock action
            // closes this one.
            m_locker->execute("BEGIN EXCLUSIVE;");
        } else if (action == "unlock") {
            m_locker.reset();
        } else if (action == "stale key file") {
            // A freshly generated key is written beside a database whose real key is in the store,
            // so the file's key does not open it.
            QVERIFY(DatabaseKeyStore::writeKeyFile(DatabaseKeyStore::keyFilePath(dbPath()),
                                                   DatabaseKeyStore::generate(), nullptr));
        } else if (action == "garbage key file") {
            // The key file is overwritten: nothing can open the file now, but the
            // test still knows its key.
            const QString keyFile = DatabaseKeyStore::keyFilePath(dbPath());
            // The real key is recorded by salt before it is overwritten.
            m_lostKeys[saltOf(dbPath())] = keyOf(dbPath());
            QFile file(keyFile);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not a key");
        } else if (action == "key file becomes a folder") {
            const QString keyFile = DatabaseKeyStore::keyFilePath(dbPath());
            m_lostKeys[saltOf(dbPath())] = keyOf(dbPath());
            QVERIFY(QFile::remove(keyFile));
            // The group bits are given on purpose, so the check that follows can tell whether the
            // program changed the folder.
            QVERIFY(QDir().mkdir(keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup));
        } else if (action == "expect the key folder untouched") {
            const QString keyFile = DatabaseKeyStore::keyFilePath(dbPath());
            QVERIFY(QFileInfo(keyFile).isDir());
            QVERIFY(QFile::permissions(keyFile) & QFileDevice::ReadGroup);
        } else if (action == "peer starts at once") {
            // Another copy of the program, started the same moment as this one.
            m_peer = StartupPeer::launch();
            // The peer is told to go right after launch, so both copies start up together.
            StartupPeer::go(*m_peer);
        } else if (action == "expect one database") {
            // Exactly the database and its key file: the peer made no second database.
            QCOMPARE(QDir(LocalDatabase::DataFolder()).entryList({"*.sqlite*"}, QDir::Files),
                     QStringList({"TessorinV1.sqlite", "TessorinV1.sqlite.key"}));
        } else if (action == "expect stale key kept") {
            // The unused key file is renamed aside, not deleted, and nothing is left at the key
            // path.
            QCOMPARE(QDir(LocalDatabase::DataFolder()).entryList({"*unused key*.key"}).size(), 1);
            QVERIFY(!QFileInfo::exists(DatabaseKeyStore::keyFilePath(dbPath())));
        } else if (action == "break preferences") {
            breakPreferences();
        } else if (action == "drop a setting") {
            Database db;
            db.connect(dbPath(), keyOf(dbPath()));
            db.execute("DELETE FROM preferences WHERE key = 'username';");
        } else if (action == "hot journal") {
            makeHotJournal();
        } else if (action == "disk full") {
            FailingVfs::setFailWrites(true);
        } else if (action == "disk ok") {
            FailingVfs::setFailWrites(false);
        } else if (action == "key write fails") {
            // The hook answers false only for writing the key file; every other disk step is let
            // through.
            m_hooks->setDiskStepsHook([](DiskSteps::Step step, const QString &) { return step != DiskSteps::Step::WriteKeyFile; });
        } else if (action == "killed after the first move") {
            m_hooks->setDiskStepsHook([](DiskSteps::Step step, const QString &) -> bool {
                // Throwing here leaves Event_Open in the middle of moving files, as if the program
                // were killed; the test loop catches Killed.
                if (step == DiskSteps::Step::Moved)
                    throw Killed();
                return true;
            });
        } else if (action == "lock file empty") {
            // A copy stopped right after it made its lock file.
            writeLock({}, 60);
        } else if (action == "lock file just made empty") {
            writeLock({}, 0);
        } else if (action == "lock from a copy that has ended") {
            // This computer, this program, a process that is gone.
            const qint64 pid = 4194303;
            // Signal 0 only checks whether the process exists, so this makes sure no process has
            // this id.
            QVERIFY(::kill(pid_t(pid), 0) != 0);
            // Every other line names this computer and this program, so only the missing process
            // marks the lock as left behind.
            writeLock(QByteArray::number(pid) + '\n' + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8()
                          + '\n' + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n'
                          + QSysInfo::bootUniqueId() + '\n',
                      0);
        } else if (action == "lock file garbage") {
            writeLock(QByteArray("\x01\xff not a lock", 14), 60);
        } else if (action == "lock from another computer, old") {
            writeLock(kOtherComputerLock, 3600);
        } else if (action == "lock from another computer, recent") {
            writeLock(kOtherComputerLock, 0);
            // The short start-up lock timeout makes the wait for a recent lock end quickly, so the
            // box comes up within the test.
            m_hooks->setStartupLockTimeout(300);
        } else if (action == "lock grows old") {
            QFile file(lockPath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            // The file is opened only to set its time back an hour while the box is up, so the
            // lock now counts as old.
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        } else if (action == "another copy holds the lock") {
            // A copy running on this computer: this very process.
            m_heldLock = std::make_unique<QLockFile>(lockPath());
            // tryLock(0) does not wait; it must succeed, because no start holds the lock yet.
            QVERIFY(m_heldLock->tryLock(0));
            m_hooks->setStartupLockTimeout(300);
        } else if (action == "the other copy lets go") {
            m_heldLock.reset();
        } else if (action == "expect the lock kept") {
            QVERIFY(QFileInfo::exists(lockPath()));
        } else if (action == "disk full for new files") {
            // Only writing the lock file fails, so an existing database can still be read.
            m_hooks->setDiskStepsHook([](DiskSteps::Step step, const QString &) { return step != DiskSteps::Step::WriteLockFile; });
        } else if (action == "drop a table") {
            // Made again by the repair at the next start.
            Database db;
            db.connect(dbPath(), keyOf(dbPath()));
            db.execute("DROP TABLE new_query_links;");
        } else if (action == "wal mode") {
            Database db;
            db.connect(dbPath(), keyOf(dbPath()));
            // Switching a database to WAL answers with the new mode name.
            QCOMPARE(db.scalar("PRAGMA journal_mode = WAL;"), QString("wal"));
        } else if (action == "disk steps ok") {
            // An empty hook lets every disk step through again.
            m_hooks->setDiskStepsHook({});
        } else {
            QFAIL(qPrintable("unknown action " + action));
        }
    }
}

void StartupFaultsTest::addMarker()
{
    const QString marker = QString("marker-%1").arg(++m_markers);
    // The marker goes through the app's own connection, so it tests that the started program can
    // really write.
    Statement insert = app()->DB->prepare("INSERT INTO people (person_pk) VALUES (?1)");
    insert.bindText(1, marker);
    insert.execute();
    // The marker is filed under the current file's salt, so it is still found after the file is
    // moved or set aside.
    m_written[saltOf(dbPath())].append(marker);
}

void StartupFaultsTest::verifyEveryDatabase()
{
    // The app is restarted first, so the files are checked between launches rather than while a
    // start is under way.
    app()->restart();
    QMap<QByteArray, QStringList> found;
    const QDir dir(LocalDatabase::DataFolder());
    QStringList paths = m_movedOut;
    for (const QString &name : dir.entryList({"*.sqlite"}, QDir::Files)) {
        // An empty file holds nothing to lose.
        if (QFileInfo(dir.filePath(name)).size() > 0)
            paths.append(dir.filePath(name));
    }
    for (const QString &path : paths) {
        const QString name = QFileInfo(path).fileName();
        // The key beside the file first; any other key the program kept may be it.
        QList<QByteArray> keys = {m_lostKeys.value(saltOf(path), keyOf(path))};
        for (const QString &keyFile : dir.entryList({"*.key"}, QDir::Files))
            keys.append(readFile(dir.filePath(keyFile)).trimmed());
        keys.append(app()->memoryStore()->items.value(SecretStore::databaseKeyKey()).toLatin1());
        Database db;
        for (const QByteArray &key : keys) {
            try {
                // Keys that are not valid raw keys are skipped. A key that does not open the file
                // throws, and the next key is tried.
                if (Database::isValidRawKey(key)) {
                    db.connect(path, key);
                    break;
                }
            } catch (const DatabaseException &) {
            }
        }
        QVERIFY2(db.isConnected(), qPrintable("no key kept opens " + name));
        try {
            QCOMPARE(db.scalar("PRAGMA integrity_check;"), QString("ok"));
            // No uncommitted row from a hot journal may have survived.
            QCOMPARE(db.scalar("SELECT count(*) FROM people WHERE display_string LIKE 'uncommitted%'"), QString("0"));
            Statement rows = db.prepare("SELECT person_pk FROM people WHERE person_pk LIKE 'marker-%'");
            QStringList markers;
            while (rows.step())
                markers.append(rows.text(0));
            found[saltOf(path)] = markers;
        } catch (const DatabaseException &e) {
            QFAIL(qPrintable(name + " cannot be opened with its key: " + e.message()));
        }
    }
    // Every database the program wrote to must be found again and hold every marker written into
    // it.
    for (auto it = m_written.cbegin(); it != m_written.cend(); ++it) {
        QVERIFY2(found.contains(it.key()), "a database the program made is gone");
        for (const QString &marker : it.value())
            QVERIFY2(found.value(it.key()).contains(marker), qPrintable(marker + " is lost"));
    }
}

void StartupFaultsTest::faults_loseNoDatabaseAndNoRow_data()
{
    QTest::addColumn<QList<Start>>("starts");
    // passingQuit answers the passing box with Quit.
    const Box passingQuit{"passing", "Quit", {}};
    // setAside presses the default button of a damage box, which is Set Aside and Start Over.
    const Box setAside{"damage", {}, {}};

    QTest::newRow("locked database, quit") << QList<Start>{
        start(""), start("lock", {passingQuit}, 1), start("unlock")};
    QTest::newRow("locked database, freed while the box waits") << QList<Start>{
        start(""), start("lock", {{"passing", {}, "unlock"}})};
    QTest::newRow("store absent, then back") << QList<Start>{
        start(""), start("store off", {passingQuit}, 1), start("store on")};
    QTest::newRow("store absent at the first start, present at the next") << QList<Start>{
        start("store off"), start("store on"), start("")};
    QTest::newRow("store locked, prompt cancelled, then allowed") << QList<Start>{
        start(""), start("store off", {{"passing", {}, "store on+hide key"}, {"passing", {}, "restore key"}})};
    QTest::newRow("stale key file beside a store-keyed database") << QList<Start>{
        start(""), start("stale key file"), start("expect stale key kept")};
    QTest::newRow("stale key file, store absent, set aside") << QList<Start>{
        start(""), start("stale key file+store absent", {setAside}), start("store present"),
        start("break preferences", {setAside})};
    // The right key may be in a keyring that cannot be reached now.
    QTest::newRow("stale key file, store out of reach") << QList<Start>{
        start(""), start("stale key file+store off", {{"passing", {}, "store on", "may be in your keyring"}}),
        start("expect stale key kept")};
    QTest::newRow("garbage key file, store out of reach") << QList<Start>{
        start(""), start("garbage key file+store off", {{"passing", "Quit", {}, "key may be in your keyring"}}, 1),
        start("store on")};
    // Without any store the key file was the only place for the key.
    QTest::newRow("key file missing, no store on this computer") << QList<Start>{
        start("store absent"),
        start("lose the key file", {{"damage", {}, {}, "is missing, and there is no keyring on this computer"}}),
        start("")};
    QTest::newRow("empty database without a key, no store on this computer") << QList<Start>{
        start("store absent+empty database", {{"damage", {}, {}, "is missing, and there is no keyring"}}), start("")};

    // A keyring that answers only after the time limit never loses a key.
    QTest::newRow("keyring not answering at the first start, then unlocked") << QList<Start>{
        start(""), start("move the database out+store silent", {{"create", {}, "store answers", "is not answering"}}),
        start("")};
    QTest::newRow("keyring not answering at the first start, quit") << QList<Start>{
        start(""), start("move the database out+store silent",
                         {{"create", "Quit", "store answers+expect the store as before"}}, 1),
        start("")};
    QTest::newRow("keyring stops answering before the key is written") << QList<Start>{
        start(""), start("move the database out+store silent for changes",
                         {{"create", {}, "store answers+expect the store as before", "is not answering"}}),
        start("")};
    QTest::newRow("keyring not answering, existing database") << QList<Start>{
        start(""), start("store silent", {{"passing", {}, "store answers", "is not answering"}})};
    QTest::newRow("key cannot be written while setting aside") << QList<Start>{
        start(""), start("break preferences+key write fails", {setAside}, 1, "Nothing was set aside"),
        start("disk steps ok", {setAside})};
    QTest::newRow("killed between the moves, key in the store") << QList<Start>{
        start(""), start("break preferences+killed after the first move", {setAside}, -2),
        start("disk steps ok")};
    QTest::newRow("killed between the moves, journal left behind") << QList<Start>{
        start("store off"),
        start("store on+hot journal+garbage key file+killed after the first move", {setAside}, -2),
        start("disk steps ok")};
    QTest::newRow("hot journal with a missing key") << QList<Start>{
        start(""), start("hot journal+hide key", {passingQuit}, 1), start("restore key")};
    QTest::newRow("disk full at the first start, then room") << QList<Start>{
        start("disk full", {{"create", {}, "disk ok"}})};
    QTest::newRow("disk full at the first start, quit") << QList<Start>{
        start("disk full", {{"create", "Quit", {}}}, 1), start("disk ok")};
    QTest::newRow("disk full while adding a missing setting") << QList<Start>{
        start(""), start("drop a setting+disk full", {passingQuit}, 1), start("disk ok")};
    // The same race is run three times, so the two starts can meet in different orders.
    for (int pair = 1; pair <= 3; ++pair) {
        QTest::addRow("two first starts at once, %d", pair)
            << QList<Start>{start("store off+peer starts at once"), start("store on+expect one database")};
    }
    QTest::newRow("unusable settings table") << QList<Start>{start(""), start("break preferences", {setAside})};
    QTest::newRow("unusable settings table in WAL mode") << QList<Start>{
        start(""), start("wal mode+drop a table+break preferences", {setAside}), start("")};

    QTest::newRow("key file is a folder") << QList<Start>{
        start("store off"), start("store on+key file becomes a folder",
                                  {{"damage", {}, "expect the key folder untouched", "but it is a folder"}})};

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
}

void StartupFaultsTest::faults_loseNoDatabaseAndNoRow()
{
    QFETCH(QList<Start>, starts);
    for (int n = 0; n < starts.size(); ++n) {
        const Start &s = starts[n];
        const QString where = QString("start %1").arg(n + 1);
        // Each start gets a fresh recorder, so the box and message counts are per start.
        m_dialogs.reset();
        m_dialogs = std::make_unique<RecordingDialogs>();
        app()->restart();
        act(s.before);
        // A failed check in act returns only from act, so the test stops here itself.
        if (QTest::currentTestFailed())
            return;

        int asked = 0;
        // Each box is answered in its turn, after what happens while it is up.
        m_dialogs->onChoose = [&](const Dialogs::Choice &choice) {
            if (asked < s.boxes.size()) {
                const Box &box = s.boxes[asked];
                if (!box.then.isEmpty())
                    act(box.then);
                // An empty answer presses the box's default button by its label.
                m_dialogs->answers = {box.answer.isEmpty() ? choice.buttons.value(choice.defaultButton) : box.answer};
            }
            ++asked;
        };

        bool killed = false;
        try {
            app()->Event_Open();
        } catch (const Killed &) {
            killed = true;
        }
        if (m_peer) {
            // The peer has up to 30 seconds to finish and must exit with status 0; its error
            // output is shown if it does not.
            QVERIFY(m_peer->waitForFinished(30000));
            QVERIFY2(m_peer->exitCode() == 0, m_peer->readAllStandardError().constData());
            m_peer.reset();
        }

        QCOMPARE(m_dialogs->choices.size(), s.boxes.size());
        for (int b = 0; b < s.boxes.size(); ++b) {
            const Dialogs::Choice &choice = m_dialogs->choices[b];
            const QString kind = s.boxes[b].kind;
            QVERIFY2(choice.text == kBoxText.value(kind), qPrintable(where + ": " + choice.text));
            QVERIFY2(choice.informativeText.contains(s.boxes[b].says),
                     qPrintable(where + ": " + choice.informativeText));
            // Damage boxes default to setting the file aside and all others to Try Again, while
            // Escape always quits.
            const QString expectedDefault = kind == "damage" ? "Set Aside and Start Over" : "Try Again";
            QCOMPARE(choice.buttons.value(choice.defaultButton), expectedDefault);
            QCOMPARE(choice.buttons.value(choice.escapeButton), QString("Quit"));
        }
        if (s.message.isEmpty()) {
            QVERIFY2(m_dialogs->messages.isEmpty(), qPrintable(where + ": " + m_dialogs->messages.join('|')));
        } else {
            QCOMPARE(m_dialogs->messages.size(), 1);
            QVERIFY(m_dialogs->messages[0].contains(s.message));
        }

        // A killed start is not checked further; the next start must recover from the files it
        // left behind.
        if (s.exit == -2) {
            QVERIFY2(killed, qPrintable(where + " was not stopped"));
            continue;
        }
        QVERIFY(!killed);
        if (s.exit >= 0) {
            QVERIFY2(app()->quitRequested(), qPrintable(where + " runs on"));
            QCOMPARE(app()->requestedExitCode(), s.exit);
            // A quitting start must not leave the agreement on screen.
            QVERIFY(!EULAWindow::exists() || !EULAWindow::instance()->isVisible());
            continue;
        }
        QVERIFY2(!app()->quitRequested(), qPrintable(where + " quit"));
        QVERIFY(app()->DB->isConnected());
        // A start that runs on must have all 20 settings in place.
        QCOMPARE(app()->DB->scalar("SELECT count(*) FROM preferences"), QString("20"));
        // Markers are written only by starts that run on, so each of them adds one row to find at
        // the end.
        addMarker();
        if (QTest::currentTestFailed())
            return;
    }
    verifyEveryDatabase();
    // Nothing is left half done.
    const QStringList leftovers = QDir(LocalDatabase::DataFolder()).entryList({"*.new", "*.set-aside", "*.lock"});
    QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(", ")));
}

void StartupFaultsTest::keyFileReadableByOthers_isMadeOwnerOnly()
{
    app()->memoryStore()->available = false;
    app()->Event_Open();
    addMarker();
    const QString keyFile = DatabaseKeyStore::keyFilePath(dbPath());
    // Neither the key file nor the data folder has any of Qt's group or other permission bits set.
    QCOMPARE(QFile::permissions(keyFile) & 0x0077, QFileDevice::Permissions());
    QCOMPARE(QFile::permissions(LocalDatabase::DataFolder()) & 0x0077, QFileDevice::Permissions());

    // The test widens both permissions itself, so the next start has to narrow them again.
    QVERIFY(QFile::setPermissions(keyFile, QFile::permissions(keyFile) | QFileDevice::ReadGroup
                                               | QFileDevice::ReadOther));
    QVERIFY(QFile::setPermissions(LocalDatabase::DataFolder(), QFile::permissions(LocalDatabase::DataFolder())
                                                                   | QFileDevice::ReadOther | QFileDevice::ExeOther));
    app()->restart();
    app()->Event_Open();
    // The permissions are fixed without asking the user.
    QVERIFY(m_dialogs->choices.isEmpty());
    QVERIFY(app()->DB->isConnected());
    QCOMPARE(QFile::permissions(keyFile) & 0x0077, QFileDevice::Permissions());
    QCOMPARE(QFile::permissions(LocalDatabase::DataFolder()) & 0x0077, QFileDevice::Permissions());
    verifyEveryDatabase();
}

void StartupFaultsTest::setAsideCopy_keepsItsJournalAndKey()
{
    // An interrupted transaction in a database whose key file was overwritten:
    // nothing can open it, so its journal is still there when it is set aside,
    // and goes with it. The copy opens whole with the right key.
    app()->memoryStore()->available = false;
    app()->Event_Open();
    addMarker();
    // The right key is kept before it is overwritten, to open the set-aside copy at the end.
    const QByteArray rightKey = keyOf(dbPath());
    app()->restart();
    makeHotJournal();
    const QString keyFile = DatabaseKeyStore::keyFilePath(dbPath());
    // The key file is made owner-writable before it is overwritten.
    QVERIFY(QFile::setPermissions(keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    {
        QFile file(keyFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a key");
    }

    // The store works and holds no key either.
    app()->memoryStore()->available = true;
    app()->Event_Open();
    QCOMPARE(m_dialogs->choices.size(), 1);
    QCOMPARE(m_dialogs->choices[0].text, kBoxText.value("damage"));
    QVERIFY(app()->DB->isConnected());
    const QStringList copies = QDir(LocalDatabase::DataFolder()).entryList({"*set aside*.sqlite"});
    QCOMPARE(copies.size(), 1);
    const QString copy = QDir(LocalDatabase::DataFolder()).filePath(copies[0]);
    // The hot journal moved with the copy, and none is left beside the new database.
    QVERIFY(QFileInfo(copy + "-journal").size() > 0);
    // The copy's key file keeps the overwritten text as it was.
    QCOMPARE(readFile(DatabaseKeyStore::keyFilePath(copy)), QByteArray("not a key"));
    QVERIFY(!QFileInfo::exists(dbPath() + "-journal"));

    Database db;
    db.connect(copy, rightKey);
    QCOMPARE(db.scalar("PRAGMA integrity_check;"), QString("ok"));
    QCOMPARE(db.scalar("SELECT count(*) FROM people WHERE display_string LIKE 'uncommitted%'"), QString("0"));
    QCOMPARE(db.scalar("SELECT count(*) FROM people WHERE person_pk LIKE 'marker-%'"), QString("1"));
}

void StartupFaultsTest::writeWhileAnotherCopyWrites_waitsInsteadOfFailing()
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
    // The other thread takes the exclusive lock and releases the semaphore only then, so SetPref
    // runs while the lock is held.
    QThread *other = QThread::create([&] {
        Database db;
        db.connect(dbPath(), key);
        db.execute("BEGIN EXCLUSIVE; UPDATE preferences SET value = 'other' WHERE key = 'short_code';");
        locked.release();
        // The 400 ms hold outlasts the 200 ms busy timeout set for the run, so SetPref succeeds
        // only if the app's connection, opened under the 5000 ms value, waits it out.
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
    // The other thread's committed value is visible too, so neither write was lost.
    QCOMPARE(app()->GetPref("short_code"), QString("other"));
}

int main(int argc, char *argv[])
{
    // The same binary serves as the peer process and returns before any test app is made.
    if (StartupPeer::isPeer(argc, argv))
        return StartupPeer::run(argc, argv, nullptr);
    TestHome home;
    TestApp app(argc, argv);
    StartupFaultsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startupfaults.moc"
