/*
 * Turns named fault actions for start-up tests into changes to the in-memory secret store, the
 * files beside the database, the test hooks or helper processes, or into checks of the outcome.
 * beginFaults resets the store and all bookkeeping and creates fresh hooks. act then runs the
 * actions in order. endFaults undoes the hooks, the failing writes, the held locks and the peer
 * process. Keys the test destroys are saved in m_lostKeys under their database's salt, so later
 * actions can put them back or check copies against them. act dereferences m_hooks, so beginFaults
 * must come first.
 */
#include "StartupFaultActions.h"

#include "core/search/DirectoryIndexHolder.h"
#include "core/secrets/SecretStore.h"
#include "core/storage/DatabaseKeyStore.h"
#include "core/storage/DiskSteps.h"
#include "core/storage/LocalDatabase.h"
#include "support/FailingVfs.h"
#include "support/MemorySecretStore.h"
#include "support/StartupPeer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTest>
#include <csignal>

namespace {

QString lockPath()
{
    // The lock file sits beside the database, named by appending ".lock" to its path.
    return StartupFaultActions::dbPath() + ".lock";
}

// A lock file as a copy of the program leaves it, made the given seconds ago.
void writeLock(const QByteArray &content, int secondsAgo)
{
    // The folder is made first, so a lock can be planted before the program has created its data
    // folder.
    QDir().mkpath(QFileInfo(lockPath()).path());
    QFile file(lockPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    QVERIFY(file.flush());
    // The modification time is set back by secondsAgo. A value of 0 leaves the lock looking
    // freshly made, and 3600 makes it an hour old.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
}

// Five newline-separated fields, in the same layout as the lock written for an ended copy below:
// process id, program name, host, machine id and boot id. Here the host and ids are not this
// computer's.
const QByteArray kOtherComputerLock = "4242\ntessorin\nother-computer\nother-machine-id\nother-boot-id\n";

} // namespace

QString StartupFaultActions::dbPath()
{
    return app()->DatabaseFile();
}

QByteArray StartupFaultActions::readFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file yields an empty array rather than a failure.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray StartupFaultActions::saltOf(const QString &path)
{
    // Hex of the first 16 bytes, which serves as the key of the bookkeeping maps. A missing file
    // gives an empty salt.
    return readFile(path).left(16).toHex();
}

QByteArray StartupFaultActions::keyOf(const QString &path)
{
    const QString keyFile = DatabaseKeyStore::keyFilePath(path);
    // A key file on disk wins over the store, and the store is asked only for the program's own
    // database path. Any other path without a key file gives an empty key.
    if (QFileInfo::exists(keyFile))
        return readFile(keyFile).trimmed();
    if (path == dbPath())
        return app()->memoryStore()->items.value(SecretStore::databaseKeyKey()).toLatin1();
    return {};
}

void StartupFaultActions::beginFaults()
{
    MemorySecretStore *store = app()->memoryStore();
    // The silent flags are cleared before answerLate, so calls still waiting from an earlier test
    // are answered now.
    store->silent = store->silentChanges = false;
    store->answerLate();
    store->items.clear();
    store->available = true;
    store->present = true;
    store->lock = SecretStore::LockState::Unknown;
    m_movedOut.clear();
    m_lostKeys.clear();
    m_cutTails.clear();
    m_overwritten.clear();
    m_plainFiles = 0;
    m_hiddenKey.clear();
    // The optional is re-created, so hooks set by a previous test do not carry over.
    m_hooks.emplace();
}

void StartupFaultActions::endFaults()
{
    // The peer is killed and waited for, so it has exited before the next test touches the data
    // folder.
    m_hooks.reset();
    FailingVfs::setFailWrites(false);
    m_heldLock.reset();
    m_locker.reset();
    if (m_peer) {
        m_peer->kill();
        m_peer->waitForFinished();
        m_peer.reset();
    }
}

void StartupFaultActions::act(const QString &actions)
{
    MemorySecretStore *store = app()->memoryStore();
    // SkipEmptyParts means a stray "+" runs no empty action, which would otherwise fail as
    // unknown. For example, "store off+lose the key file" runs two actions in turn.
    for (const QString &action : actions.split('+', Qt::SkipEmptyParts)) {
        if (action == "store off" || action == "no bus") {
            // A keyring that cannot be reached: locked, or no session bus at all.
            store->available = false;
        } else if (action == "store on") {
            store->available = true;
        } else if (action == "keyring back") {
            store->available = store->present = true;
        } else if (action == "store absent" || action == "bus without a store") {
            // No secret store on this computer at all.
            store->present = false;
        } else if (action == "keyring locked") {
            // Locked, and its request to unlock dismissed: it hides the key.
            store->lock = SecretStore::LockState::Locked;
        } else if (action == "keyring unlocked") {
            store->lock = SecretStore::LockState::Unlocked;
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
            QCOMPARE(store->unanswered(), 0);
        } else if (action == "expect the store as before") {
            QCOMPARE(store->items.value(SecretStore::databaseKeyKey()), m_storeBefore);
        } else if (action == "move the database out") {
            // The user keeps the database elsewhere; its key stays in the store.
            const QString moved = QDir(LocalDatabase::DataFolder()).filePath("../moved-%1.sqlite").arg(m_movedOut.size());
            // QFile::rename does not overwrite, so a leftover from an earlier run is removed
            // first.
            QFile::remove(moved);
            QVERIFY(QFile::rename(dbPath(), moved));
            m_movedOut.append(QFileInfo(moved).absoluteFilePath());
            // This item is what "expect the store as before" compares against later.
            m_storeBefore = store->items.value(SecretStore::databaseKeyKey());
        } else if (action.startsWith("the note is a ")) {
            // mid(14) drops the 14-character prefix "the note is a ", leaving the argument, such
            // as "pipe" or "folder".
            replaceNote(action.mid(14));
        } else if (action == "expect the note a folder") {
            QVERIFY(QFileInfo(DatabaseKeyStore::keyHomePath(dbPath())).isDir());
        } else if (action == "put the key file back") {
            // The key is looked up under the current database's salt. If none was saved, an empty
            // key is written.
            QVERIFY(DatabaseKeyStore::writeKeyFile(DatabaseKeyStore::keyFilePath(dbPath()),
                                                   m_lostKeys.value(saltOf(dbPath())), nullptr));
        } else if (action == "damage a courses page") {
            damageCoursesPage();
        } else if (action == "read the directory") {
            readDirectory();
        } else if (action == "wait for the start over") {
            // The damaged file is set aside once the box has gone, and a new
            // database is made in its place.
            const QDir folder(LocalDatabase::DataFolder());
            // Polls for up to 30 s, processing events, until a set-aside copy exists and a
            // connected database is in place. DB is checked for null before it is used.
            QTRY_VERIFY_WITH_TIMEOUT(!folder.entryList({"*set aside*.sqlite"}, QDir::Files).isEmpty() && app()->DB
                                         && app()->DB->isConnected(),
                                     30000);
        } else if (action == "expect the damage reported") {
            QVERIFY(!app()->reports.isEmpty());
            // Every report must match, not just the first.
            for (const auto &report : std::as_const(app()->reports)) {
                QCOMPARE(report.kind, QString("DatabaseException"));
                QCOMPARE(report.place, DirectoryIndexHolder::FailurePlace());
            }
        } else if (action == "expect the lock reported") {
            QVERIFY(!app()->reports.isEmpty());
            QCOMPARE(app()->reports.last().place, DirectoryIndexHolder::FailurePlace());
            QVERIFY2(app()->reports.last().message.contains("locked"), qPrintable(app()->reports.last().message));
        } else if (action == "expect nothing reported") {
            QCOMPARE(app()->reports.size(), 0);
        } else if (action == "expect copies without a key file") {
            const QDir folder(LocalDatabase::DataFolder());
            const QStringList copies = folder.entryList({"*set aside*.sqlite"}, QDir::Files);
            QVERIFY(!copies.isEmpty());
            // Each set-aside copy is checked on its own, and the failure names the copy.
            for (const QString &copy : copies)
                QVERIFY2(!QFileInfo::exists(DatabaseKeyStore::keyFilePath(folder.filePath(copy))), qPrintable(copy));
        } else if (action == "expect copies with their key") {
            const QDir folder(LocalDatabase::DataFolder());
            const QStringList copies = folder.entryList({"*set aside*.sqlite"}, QDir::Files);
            QVERIFY(!copies.isEmpty());
            for (const QString &copy : copies) {
                const QString path = folder.filePath(copy);
                // Each copy must open with the contents of its own key file.
                QVERIFY2(Database::keyOpens(path, readFile(DatabaseKeyStore::keyFilePath(path)).trimmed()),
                         qPrintable(copy));
            }
        } else if (action == "lose the key file") {
            // The key is saved before the file goes, so "put the key file back" can restore it.
            m_lostKeys[saltOf(dbPath())] = keyOf(dbPath());
            QVERIFY(QFile::remove(DatabaseKeyStore::keyFilePath(dbPath())));
        } else if (action == "empty database") {
            // A database file nothing was ever written to, without a key.
            QDir().mkpath(LocalDatabase::DataFolder());
            QFile file(dbPath());
            // Opening for writing creates a zero-length file, which is closed when it goes out of
            // scope.
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (action == "plain database") {
            writePlainDatabase();
        } else if (action == "truncate the database") {
            truncateDatabase();
        } else if (action == "forget where the key is") {
            // A database made before the program noted where its key lives.
            QVERIFY(QFile::remove(DatabaseKeyStore::keyHomePath(dbPath())));
        } else if (action == "expect the key noted in the keyring") {
            // trimmed() ignores a trailing newline in the note.
            QCOMPARE(readFile(DatabaseKeyStore::keyHomePath(dbPath())).trimmed(), QByteArray("keyring"));
        } else if (action == "expect the key noted in the key file") {
            QCOMPARE(readFile(DatabaseKeyStore::keyHomePath(dbPath())).trimmed(), QByteArray("key file"));
        } else if (action == "hide key") {
            // A locked store whose prompt was cancelled answers "Entry not found".
            m_hiddenKey = store->items.take(SecretStore::databaseKeyKey());
            // Still in the locked keyring, whatever is made meanwhile.
            if (QFileInfo::exists(dbPath()))
                m_lostKeys[saltOf(dbPath())] = m_hiddenKey.toLatin1();
        } else if (action == "restore key") {
            store->items.insert(SecretStore::databaseKeyKey(), m_hiddenKey);
        } else if (action == "lock") {
            m_locker = std::make_unique<Database>();
            m_locker->connect(dbPath(), keyOf(dbPath()));
            // The exclusive transaction stays open until "unlock" or endFaults destroys m_locker,
            // so the program meets a locked database meanwhile.
            m_locker->execute("BEGIN EXCLUSIVE;");
        } else if (action == "unlock") {
            m_locker.reset();
        } else if (action == "stale key file") {
            // A key file that held the database's key: the test still knows it.
            if (QFileInfo::exists(DatabaseKeyStore::keyFilePath(dbPath())))
                m_lostKeys[saltOf(dbPath())] = keyOf(dbPath());
            QVERIFY(DatabaseKeyStore::writeKeyFile(DatabaseKeyStore::keyFilePath(dbPath()),
                                                   DatabaseKeyStore::generate(), nullptr));
        } else if (action == "garbage key file") {
            // The key file is overwritten: nothing can open the file now, but the
            // test still knows its key.
            const QString keyFile = DatabaseKeyStore::keyFilePath(dbPath());
            // The key is saved before the overwrite, since keyOf would read "not a key"
            // afterwards.
            m_lostKeys[saltOf(dbPath())] = keyOf(dbPath());
            QFile file(keyFile);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not a key");
        } else if (action == "key file becomes a folder") {
            const QString keyFile = DatabaseKeyStore::keyFilePath(dbPath());
            m_lostKeys[saltOf(dbPath())] = keyOf(dbPath());
            QVERIFY(QFile::remove(keyFile));
            // Group read is granted, so "expect the key folder untouched" can tell whether the
            // program changed the permissions.
            QVERIFY(QDir().mkdir(keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup));
        } else if (action == "expect the key folder untouched") {
            const QString keyFile = DatabaseKeyStore::keyFilePath(dbPath());
            QVERIFY(QFileInfo(keyFile).isDir());
            QVERIFY(QFile::permissions(keyFile) & QFileDevice::ReadGroup);
        } else if (action == "peer starts at once") {
            // Another copy of the program, started the same moment as this one.
            m_peer = StartupPeer::launch();
            StartupPeer::go(*m_peer);
        } else if (action == "expect one database") {
            QCOMPARE(QDir(LocalDatabase::DataFolder()).entryList({"*.sqlite*"}, QDir::Files),
                     QStringList({"TessorinV1.sqlite", "TessorinV1.sqlite.key", "TessorinV1.sqlite.key-location"}));
        } else if (action == "expect stale key kept") {
            QCOMPARE(QDir(LocalDatabase::DataFolder()).entryList({"*unused key*.key"}).size(), 1);
            // The stale key survives only under an "unused key" name, with no key file left at the
            // database's own path.
            QVERIFY(!QFileInfo::exists(DatabaseKeyStore::keyFilePath(dbPath())));
        } else if (action == "expect the stale key kept aside") {
            QCOMPARE(QDir(LocalDatabase::DataFolder()).entryList({"*unused key*.key"}).size(), 1);
        } else if (action == "break preferences") {
            breakPreferences();
        } else if (action == "drop a setting") {
            Database db;
            db.connect(dbPath(), keyOf(dbPath()));
            // Removes one stored setting, so the start meets a database that lacks it.
            db.execute("DELETE FROM preferences WHERE key = 'username';");
        } else if (action == "hot journal") {
            makeHotJournal();
        } else if (action == "disk full") {
            FailingVfs::setFailWrites(true);
        } else if (action == "disk ok") {
            FailingVfs::setFailWrites(false);
        } else if (action == "key write fails") {
            // The hook answers false only for the key-file write and true for every other step.
            m_hooks->setDiskStepsHook([](DiskSteps::Step step, const QString &) { return step != DiskSteps::Step::WriteKeyFile; });
        } else if (action == "killed after the first move") {
            m_hooks->setDiskStepsHook([](DiskSteps::Step step, const QString &) -> bool {
                // Throws at the first Moved step, so the program's steps stop there.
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
            // Signal 0 only tests whether the process exists, so this checks that no process has
            // this id.
            QVERIFY(::kill(pid_t(pid), 0) != 0);
            // Every field matches this process except the id.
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
            // The start-up lock wait is shortened to 300, so the test does not sit through the
            // full timeout.
            m_hooks->setStartupLockTimeout(300);
        } else if (action == "lock grows old") {
            QFile file(lockPath());
            // The file is opened ReadWrite so that an existing lock is kept and its time can be
            // changed.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        } else if (action == "another copy holds the lock") {
            // A copy running on this computer: this very process.
            m_heldLock = std::make_unique<QLockFile>(lockPath());
            // tryLock(0) returns at once. The lock is held until "the other copy lets go" or
            // endFaults resets m_heldLock.
            QVERIFY(m_heldLock->tryLock(0));
            m_hooks->setStartupLockTimeout(300);
        } else if (action == "the other copy lets go") {
            m_heldLock.reset();
        } else if (action == "expect the lock kept") {
            QVERIFY(QFileInfo::exists(lockPath()));
        } else if (action == "disk full for new files") {
            // Here only the lock-file write fails, and every other disk step succeeds.
            m_hooks->setDiskStepsHook([](DiskSteps::Step step, const QString &) { return step != DiskSteps::Step::WriteLockFile; });
        } else if (action == "drop a table") {
            // Made again by the repair at the next start.
            Database db;
            db.connect(dbPath(), keyOf(dbPath()));
            db.execute("DROP TABLE new_query_links;");
        } else if (action == "wal mode") {
            Database db;
            db.connect(dbPath(), keyOf(dbPath()));
            // Setting journal_mode returns the resulting mode, so "wal" confirms the switch took
            // effect.
            QCOMPARE(db.scalar("PRAGMA journal_mode = WAL;"), QString("wal"));
        } else if (action == "disk steps ok") {
            // An empty hook clears any earlier failure.
            m_hooks->setDiskStepsHook({});
        } else {
            // An unknown name fails the test, so a misspelt action cannot pass unnoticed.
            QFAIL(qPrintable("unknown action " + action));
        }
    }
}
