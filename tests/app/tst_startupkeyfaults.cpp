// Start-up with the database key in trouble: a secret store out of reach,
// absent, locked or not answering in time; key files lost, stale, overwritten,
// readable by others or become folders. Whatever the box says, no database
// and no row in it is lost.
#include "StartupFaultsFixture.h"

#include "core/storage/DatabaseKeyStore.h"
#include "core/storage/LocalDatabase.h"
#include "support/MemorySecretStore.h"
#include "support/StartupPeer.h"
#include "support/TestApp.h"

#include <QFile>
#include <QTest>

class StartupKeyFaultsTest : public QObject, protected StartupFaultsFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initRun(); }
    void init() { initTest(); }
    void cleanup() { cleanupTest(); }
    void faults_loseNoDatabaseAndNoRow_data();
    void faults_loseNoDatabaseAndNoRow();
    void keyFileReadableByOthers_isMadeOwnerOnly();
};

void StartupKeyFaultsTest::faults_loseNoDatabaseAndNoRow_data()
{
    QTest::addColumn<QList<Start>>("starts");
    const Box passingQuit{"passing", "Quit", {}};
    const Box setAside{"damage", {}, {}};
    const Box keyringQuit{"keyring", "Quit", {}, "The keyring that holds the database key is not available"};
    const QString kSetAside = "Set Aside and Start Over";

    QTest::newRow("store absent, then back") << QList<Start>{
        start(""), start("store off", {keyringQuit}, 1), start("store on")};
    QTest::newRow("store absent at the first start, present at the next") << QList<Start>{
        start("store off"), start("store on"), start("")};
    QTest::newRow("store locked, prompt cancelled, then allowed") << QList<Start>{
        start(""), start("store off", {{"keyring", {}, "store on+hide key"},
                                       {"keyring", {}, "restore key", "did not give it"}})};
    QTest::newRow("stale key file beside a store-keyed database") << QList<Start>{
        start(""), start("stale key file"), start("expect stale key kept")};
    // The copy keeps only a key that opens it: the stale key file is kept under
    // a name of its own, and the box says the copy's key stays in the keyring.
    QTest::newRow("stale key file, store absent, set aside") << QList<Start>{
        start(""), start("stale key file+store absent", {{"keyring", kSetAside, {}, "its key stays in your keyring"}}),
        start("store present+expect copies without a key file+expect the stale key kept aside"),
        start("break preferences", {setAside})};
    QTest::newRow("stale key file, no bus, set aside") << QList<Start>{
        start(""), start("stale key file+no bus", {{"keyring", kSetAside, {}, "its key stays in your keyring"}}),
        start("keyring back+expect copies without a key file+expect the stale key kept aside")};
    // The keyring answers again while the box waits: its key, tried on the copy,
    // goes beside it.
    QTest::newRow("stale key file, no bus, keyring back, set aside") << QList<Start>{
        start(""), start("stale key file+no bus", {{"keyring", kSetAside, "keyring back"}}),
        start("expect copies with their key+expect stale key kept")};
    // The right key may be in a keyring that cannot be reached now.
    QTest::newRow("stale key file, store out of reach") << QList<Start>{
        start(""), start("stale key file+store off", {{"keyring", {}, "store on", "does not open the database"}}),
        start("expect stale key kept")};
    QTest::newRow("garbage key file, store out of reach") << QList<Start>{
        start(""), start("garbage key file+store off", {{"keyring", "Quit", {}, "does not hold a database key"}}, 1),
        start("store on")};
    // Without any store the key file was the only place for the key.
    // A key noted to be in its key file: whatever the keyring, the box names the
    // key file, waits for it to come back, and may set the database aside.
    QTest::newRow("key file missing, no store on this computer") << QList<Start>{
        start("store absent"),
        start("lose the key file", {{"keyfile", kSetAside, {}, "TessorinV1.sqlite.key, which is missing"}}),
        start("")};
    QTest::newRow("note: key file; key file missing, no bus, put back") << QList<Start>{
        start("no bus"), start("lose the key file", {{"keyfile", {}, "put the key file back", "which is missing"}})};
    QTest::newRow("note: key file; key file missing, bus without a store, quit") << QList<Start>{
        start("no bus"), start("bus without a store+lose the key file", {{"keyfile", "Quit", {}, "is missing"}}, 1),
        start("put the key file back")};
    QTest::newRow("note: key file; key file missing, store unlocked, set aside") << QList<Start>{
        start("no bus"),
        start("keyring back+lose the key file",
              {{"keyfile", kSetAside, {}, "no key at hand opens it, so no key is kept beside it"}}),
        start("expect copies without a key file")};
    QTest::newRow("note: key file; wrong key file, no bus, put back") << QList<Start>{
        start("no bus"),
        start("stale key file",
              {{"keyfile", {}, "put the key file back", "the key in it does not open the database"}})};
    QTest::newRow("note: key file; wrong key file, bus without a store, set aside") << QList<Start>{
        start("no bus"), start("bus without a store+stale key file", {{"keyfile", kSetAside}}),
        start("expect the key noted in the key file+expect copies without a key file+expect the stale key kept aside"),
        start("restore key")};
    QTest::newRow("note: key file; wrong key file, store unlocked, quit") << QList<Start>{
        start("no bus"), start("keyring back+stale key file", {{"keyfile", "Quit", {}, "does not open"}}, 1),
        start("put the key file back")};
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
    // A locked keyring that holds the noted key is waited for, and the database
    // may be set aside meanwhile.
    QTest::newRow("keyring locked at start, then unlocked") << QList<Start>{
        start(""), start("store silent", {{"keyring", {}, "store answers", "is not answering"}})};
    QTest::newRow("keyring locked at start, quit") << QList<Start>{
        start(""), start("store silent", {{"keyring", "Quit", "store answers", "Unlock your keyring"}}, 1),
        start("")};
    QTest::newRow("keyring locked while the box waits, unlocked, set aside") << QList<Start>{
        start(""),
        start("no bus", {{"keyring", {}, "store on+store silent"},
                         {"keyring", kSetAside, "store answers", "its key stays in your keyring"}}),
        start("expect copies with their key")};
    QTest::newRow("hot journal with a missing key") << QList<Start>{
        start(""), start("hot journal+hide key", {{"keyring", "Quit", {}, "it may be locked"}}, 1),
        start("restore key")};
    // A locked keyring whose request to unlock was dismissed hides the key it
    // holds: the box says it is locked, and Try Again once it is unlocked opens
    // the database. An unlocked one that holds no key says so.
    QTest::newRow("keyring locked, request to unlock dismissed, then unlocked") << QList<Start>{
        start(""), start("keyring locked", {{"keyring", {}, "keyring unlocked",
                                             "The keyring that holds the database key is locked, so it did not "
                                             "give the key.\n\nUnlock your keyring and choose Try Again"}})};
    QTest::newRow("keyring locked, quit") << QList<Start>{
        start(""), start("keyring locked", {{"keyring", "Quit", {}, "is locked"}}, 1), start("keyring unlocked")};
    QTest::newRow("keyring unlocked without the key") << QList<Start>{
        start(""), start("keyring unlocked+hide key", {{"keyring", "Quit", {}, "holds no item"}}, 1),
        start("restore key")};
    // Made before notes: the locked keyring may hold the key, and is waited for.
    QTest::newRow("database without a note, keyring locked") << QList<Start>{
        start(""), start("forget where the key is+keyring locked",
                         {{"passing", {}, "keyring unlocked", "Your keyring is locked, so it did not give the "
                                                              "database key."}})};
    // A key file that does not open the database, and a keyring that gives no key.
    QTest::newRow("stale key file, keyring gives no key, set aside") << QList<Start>{
        start(""), start("stale key file+hide key", {{"keyring", kSetAside, {}, "does not open the database"}}),
        start("expect the key noted in the key file+expect copies without a key file+expect the stale key kept aside"),
        start("restore key")};

    // The key went into the keyring at the first start; later the keyring is
    // missing (not installed, not started) or there is no session bus at all.
    QTest::newRow("keyring key, then a bus without a store, then the keyring back") << QList<Start>{
        start(""), start("expect the key noted in the keyring+bus without a store", {keyringQuit}, 1),
        start("keyring back")};
    // One thing said: no keyring runs, and how to bring one.
    QTest::newRow("keyring key, then a bus without a store, keyring back while the box waits") << QList<Start>{
        start(""), start("bus without a store",
                         {{"keyring", {}, "keyring back",
                           "no keyring is running in this session.\n\nStart your keyring, or sign in to a desktop "
                           "session that runs it, then try again."}})};
    QTest::newRow("keyring key, then no bus, then the keyring back") << QList<Start>{
        start(""), start("no bus", {keyringQuit}, 1), start("keyring back")};
    // Set aside all the same: the copy's key stays in the keyring, and the box
    // promises no key beside the copy.
    QTest::newRow("keyring key, then a bus without a store, set aside") << QList<Start>{
        start(""), start("bus without a store", {{"keyring", kSetAside, {}, "its key stays in your keyring"}}),
        start("keyring back+expect the key noted in the key file")};
    // A database made before the program noted where its key lives opens as
    // before, and the note is made.
    QTest::newRow("database without a note of its key's home") << QList<Start>{
        start(""), start("forget where the key is"),
        start("expect the key noted in the keyring+bus without a store", {keyringQuit}, 1), start("keyring back")};
    QTest::newRow("key file database without a note of its key's home") << QList<Start>{
        start("store absent"), start("forget where the key is"),
        start("expect the key noted in the key file+lose the key file", {{"keyfile", "Quit", {}, "is missing"}}, 1)};
    QTest::newRow("key file database without a note, key file lost") << QList<Start>{
        start("store absent"),
        start("forget where the key is+lose the key file",
              {{"damage", "Quit", {}, "is missing, and there is no keyring on this computer"}}, 1)};

    QTest::newRow("key file is a folder") << QList<Start>{
        start("store off"), start("store on+key file becomes a folder",
                                  {{"keyfile", kSetAside, "expect the key folder untouched", "but it is a folder"}})};

    // Anything but a small regular file where the note goes is no note: the
    // start never waits on it, and opens the database at once.
    QTest::newRow("note is a pipe") << QList<Start>{
        start(""), start("the note is a pipe"), start("expect the key noted in the keyring")};
    QTest::newRow("note is a folder") << QList<Start>{
        start(""), start("the note is a folder"), start("expect the note a folder")};
    QTest::newRow("note is a link to a pipe") << QList<Start>{
        start(""), start("the note is a link to a pipe"), start("expect the key noted in the keyring")};
    // With the keyring gone, a start without a note cannot tell where the key
    // was: it waits for the keyring, which may hold it.
    QTest::newRow("note is a 2 MiB file, no bus") << QList<Start>{
        start(""), start("the note is a large file+no bus",
                         {{"passing", "Quit", {}, "so the database key is in your keyring"}}, 1),
        start("keyring back"), start("expect the key noted in the keyring")};
    QTest::newRow("note is a pipe, no bus") << QList<Start>{
        start(""),
        start("the note is a pipe+no bus", {{"passing", "Quit", {}, "so the database key is in your keyring"}}, 1),
        start("keyring back")};
}

void StartupKeyFaultsTest::faults_loseNoDatabaseAndNoRow()
{
    QFETCH(QList<Start>, starts);
    runStarts(starts);
}

void StartupKeyFaultsTest::keyFileReadableByOthers_isMadeOwnerOnly()
{
    app()->memoryStore()->available = false;
    app()->Event_Open();
    addMarker();
    const QString keyFile = DatabaseKeyStore::keyFilePath(dbPath());
    QCOMPARE(QFile::permissions(keyFile) & 0x0077, QFileDevice::Permissions());
    QCOMPARE(QFile::permissions(LocalDatabase::DataFolder()) & 0x0077, QFileDevice::Permissions());

    QVERIFY(QFile::setPermissions(keyFile, QFile::permissions(keyFile) | QFileDevice::ReadGroup
                                               | QFileDevice::ReadOther));
    QVERIFY(QFile::setPermissions(LocalDatabase::DataFolder(), QFile::permissions(LocalDatabase::DataFolder())
                                                                   | QFileDevice::ReadOther | QFileDevice::ExeOther));
    app()->restart();
    app()->Event_Open();
    QVERIFY(m_dialogs->choices.isEmpty());
    QVERIFY(app()->DB->isConnected());
    QCOMPARE(QFile::permissions(keyFile) & 0x0077, QFileDevice::Permissions());
    QCOMPARE(QFile::permissions(LocalDatabase::DataFolder()) & 0x0077, QFileDevice::Permissions());
    verifyEveryDatabase();
}

int main(int argc, char *argv[])
{
    if (StartupPeer::isPeer(argc, argv))
        return StartupPeer::run(argc, argv, nullptr);
    TestHome home;
    TestApp app(argc, argv);
    StartupKeyFaultsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startupkeyfaults.moc"
