// Two copies of the program starting for the first time at the same moment,
// sharing one real secret store (runs inside a private Secret Service). Each
// pair must end with one complete database whose key the store holds, and
// neither copy may show a box.
#include "core/secrets/KeychainSecretStore.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseKeyStore.h"
#include "core/storage/LocalDatabase.h"
#include "support/StartupPeer.h"
#include "support/TestApp.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

class ConcurrentStartTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoFirstStarts_makeOneDatabase();
};

// Twelve pairs are run so that the race between the two starts is met in more than one ordering;
// each pair begins from no data folder and no stored key.
void ConcurrentStartTest::twoFirstStarts_makeOneDatabase()
{
    KeychainSecretStore store;
    for (int pair = 1; pair <= 12; ++pair) {
        QDir(LocalDatabase::DataFolder()).removeRecursively();
        const SecretStore::Status removed = store.remove(SecretStore::databaseKeyKey()).status;
        // NotFound is accepted as well as Ok, since the first pair, or a pair whose copies never
        // wrote a key, leaves nothing to remove.
        QVERIFY(removed == SecretStore::Status::Ok || removed == SecretStore::Status::NotFound);

        std::unique_ptr<QProcess> first = StartupPeer::launch();
        std::unique_ptr<QProcess> second = StartupPeer::launch();
        // Both peers are launched before either is told to go, so their starts overlap as closely
        // as the test can make them.
        StartupPeer::go(*first);
        StartupPeer::go(*second);
        for (QProcess *peer : {first.get(), second.get()}) {
            QVERIFY(peer->waitForFinished(60000));
            QVERIFY2(peer->exitCode() == 0,
                     qPrintable(QString("pair %1: %2").arg(pair).arg(peer->readAllStandardError())));
        }

        const QString path = QDir(LocalDatabase::DataFolder()).filePath(LocalDatabase::FileName());
        // Exactly the database and its key-location note: a key file, a second database or a
        // leftover copy would mean the two starts did not settle on one.
        QCOMPARE(QDir(LocalDatabase::DataFolder()).entryList({"*.sqlite*"}, QDir::Files),
                 QStringList({"TessorinV1.sqlite", "TessorinV1.sqlite.key-location"}));
        QCOMPARE(DatabaseKeyStore::keyHome(path), DatabaseKeyStore::KeyHome::Keyring);
        const auto key = store.read(SecretStore::databaseKeyKey());
        QVERIFY(key.ok());
        Database db;
        db.connect(path, key.value.toLatin1());
        // Eight tables and indexes, twenty preferences and setup_done False show a complete, fresh
        // schema that the stored key opens.
        QCOMPARE(db.scalar("SELECT count(*) FROM sqlite_master WHERE type IN ('table', 'index')"), QString("8"));
        QCOMPARE(db.scalar("SELECT count(*) FROM preferences"), QString("20"));
        QCOMPARE(db.scalar("SELECT value FROM preferences WHERE key = 'setup_done'"), QString("False"));
    }
}

int main(int argc, char *argv[])
{
    // Run as a peer, the process starts the program against the same real keychain store as its
    // twin.
    if (StartupPeer::isPeer(argc, argv))
        return StartupPeer::run(argc, argv, std::make_shared<KeychainSecretStore>());
    TestHome home;
    TestApp app(argc, argv);
    ConcurrentStartTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_concurrentstart.moc"
