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
        start(""), start("store off", {{"keyring", {}, "store on+hide key"}, {"passing", {}, "restore key"}})};
    QTest::newRow("stale key file beside a store-keyed database") << QList<Start>{
        start(""), start("stale key file"), start("expect stale key kept")};
    QTest::newRow("stale key file, store absent, set aside") << QList<Start>{
        start(""), start("stale key file+store absent", {{"keyring", kSetAside}}), start("store present"),
        start("break preferences", {setAside})};
    // The right key may be in a keyring that cannot be reached now.
    QTest::newRow("stale key file, store out of reach") << QList<Start>{
        start(""), start("stale key file+store off", {{"keyring", {}, "store on", "does not open the database"}}),
        start("expect stale key kept")};
    QTest::newRow("garbage key file, store out of reach") << QList<Start>{
        start(""), start("garbage key file+store off", {{"keyring", "Quit", {}, "does not hold a database key"}}, 1),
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
    QTest::newRow("hot journal with a missing key") << QList<Start>{
        start(""), start("hot journal+hide key", {passingQuit}, 1), start("restore key")};

    // The key went into the keyring at the first start; later the keyring is
    // missing (not installed, not started) or there is no session bus at all.
    QTest::newRow("keyring key, then a bus without a store, then the keyring back") << QList<Start>{
        start(""), start("expect the key noted in the keyring+bus without a store", {keyringQuit}, 1),
        start("keyring back")};
    QTest::newRow("keyring key, then a bus without a store, keyring back while the box waits") << QList<Start>{
        start(""), start("bus without a store", {{"keyring", {}, "keyring back", "Try again once it is"}})};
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
        start("expect the key noted in the key file+lose the key file",
              {{"damage", "Quit", {}, "is missing, and there is no keyring"}}, 1)};

    QTest::newRow("key file is a folder") << QList<Start>{
        start("store off"), start("store on+key file becomes a folder",
                                  {{"damage", {}, "expect the key folder untouched", "but it is a folder"}})};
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
