// Start-up against the platform's own secret store. Runs four times: with no
// session bus at all (TESSORIN_TEST_KEYRING=unavailable), on a session bus
// without any secret store (absent), inside a private keyring that is locked
// and cannot be unlocked (locked), and inside a private, unlocked keyring
// (available). A damaged or plain database can be set aside whatever the store
// says; a database whose key is noted in the keyring waits for the keyring.
#include "core/errors/Exceptions.h"
#include "core/secrets/KeychainSecretStore.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseKeyStore.h"
#include "core/storage/LocalDatabase.h"
#include "support/CurrentTestApp.h"
#include "support/RecordingDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

bool keyringExpected()
{
    return qgetenv("TESSORIN_TEST_KEYRING") == "available";
}

QString dbPath()
{
    return app()->DatabaseFile();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString kSetAside = "Set Aside and Start Over";
const int kRows = 40;

// A database made earlier with this key: the schema and rows enough for
// several pages.
void makeDatabase(const QByteArray &key)
{
    QVERIFY(QDir().mkpath(LocalDatabase::DataFolder()));
    Database db;
    db.create(dbPath(), key);
    db.execute(LocalDatabase::SchemaScript());
    for (int i = 0; i < kRows; ++i)
        db.execute(QString("INSERT INTO people (person_pk, display_string) VALUES ('row', '%1')").arg(QString(400, 'x')));
}

QString onlySetAsideCopy()
{
    const QDir folder(LocalDatabase::DataFolder());
    const QStringList copies = folder.entryList({"*set aside*.sqlite"}, QDir::Files);
    return copies.size() == 1 ? folder.filePath(copies[0]) : QString();
}

} // namespace

class StartupSessionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { app()->setSecretStore(m_store); }
    void init();
    void damagedDatabase_isSetAsideWhateverTheStore_data();
    void damagedDatabase_isSetAsideWhateverTheStore();
    void keyringKey_waitsForTheKeyring();
    void keyringWithoutTheKey_saysWhy();

private:
    std::shared_ptr<KeychainSecretStore> m_store = std::make_shared<KeychainSecretStore>();
};

void StartupSessionsTest::init()
{
    app()->removeData();
    if (keyringExpected()) {
        const SecretStore::Status removed = m_store->remove(SecretStore::databaseKeyKey()).status;
        QVERIFY(removed == SecretStore::Status::Ok || removed == SecretStore::Status::NotFound);
    }
}

void StartupSessionsTest::damagedDatabase_isSetAsideWhateverTheStore_data()
{
    QTest::addColumn<bool>("plain");
    QTest::addColumn<QString>("says");
    // Its own key file opens it, and the engine finds it malformed.
    QTest::newRow("malformed database with its key file") << false << "database disk image is malformed";
    // No key opens a plain file as an encrypted one.
    QTest::newRow("plain SQLite file") << true << "is not encrypted";
}

void StartupSessionsTest::damagedDatabase_isSetAsideWhateverTheStore()
{
    QFETCH(bool, plain);
    QFETCH(QString, says);
    const QByteArray key = DatabaseKeyStore::generate();
    QByteArray cutOff;
    if (plain) {
        makeDatabase({});
    } else {
        makeDatabase(key);
        QVERIFY(DatabaseKeyStore::writeKeyFile(DatabaseKeyStore::keyFilePath(dbPath()), key, nullptr));
        const QByteArray whole = readFile(dbPath());
        QVERIFY(whole.size() > 4096);
        cutOff = whole.mid(2048);
        QFile file(dbPath());
        QVERIFY(file.resize(2048));
    }

    RecordingDialogs dialogs;
    app()->restart();
    app()->Event_Open();
    QCOMPARE(dialogs.choices.size(), 1);
    const Dialogs::Choice &box = dialogs.choices[0];
    QCOMPARE(box.text, QString("Tessorin cannot open its database."));
    QVERIFY2(box.informativeText.contains(says), qPrintable(box.informativeText));
    QCOMPARE(box.buttons.value(box.defaultButton), kSetAside);
    QCOMPARE(box.buttons.value(box.escapeButton), QString("Quit"));
    // Set aside by Return: the program starts with a new database.
    QVERIFY(!app()->quitRequested());
    QVERIFY(app()->DB->isConnected());
    QCOMPARE(DatabaseKeyStore::keyHome(dbPath()),
             keyringExpected() ? DatabaseKeyStore::KeyHome::Keyring : DatabaseKeyStore::KeyHome::KeyFile);

    // The copy is whole: its cut-off end put back, the key beside it opens it.
    const QString copy = onlySetAsideCopy();
    QVERIFY(!copy.isEmpty());
    const QString whole = copy + ".whole";
    {
        QFile file(whole);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(readFile(copy) + cutOff);
    }
    Database db;
    if (plain) {
        db.connect(whole, {});
    } else {
        QCOMPARE(readFile(DatabaseKeyStore::keyFilePath(copy)).trimmed(), key);
        db.connect(whole, key);
    }
    QCOMPARE(db.scalar("PRAGMA integrity_check;"), QString("ok"));
    QCOMPARE(db.scalar("SELECT count(*) FROM people"), QString::number(kRows));
}

void StartupSessionsTest::keyringKey_waitsForTheKeyring()
{
    if (keyringExpected()) {
        // The first start keeps the key in the keyring, and notes so.
        RecordingDialogs dialogs;
        app()->Event_Open();
        app()->SetPref("short_code", "kept");
        QCOMPARE(DatabaseKeyStore::keyHome(dbPath()), DatabaseKeyStore::KeyHome::Keyring);
        QVERIFY(!QFileInfo::exists(DatabaseKeyStore::keyFilePath(dbPath())));
        app()->restart();
        app()->Event_Open();
        QVERIFY(dialogs.choices.isEmpty());
        QCOMPARE(app()->GetPref("short_code"), QString("kept"));
        return;
    }

    // A database whose key went into a keyring that is gone now. (Quit is left
    // to the rows with a store in memory: once a test has asked the program to
    // quit, no event loop turns, and the platform's store is never answered.)
    const QByteArray key = DatabaseKeyStore::generate();
    makeDatabase(key);
    DatabaseKeyStore::noteKeyHome(dbPath(), DatabaseKeyStore::KeyHome::Keyring);
    const QByteArray before = readFile(dbPath());
    RecordingDialogs dialogs;
    QByteArray duringBox;
    dialogs.onChoose = [&](const Dialogs::Choice &) { duringBox = readFile(dbPath()); };
    dialogs.answers = {"Try Again", kSetAside};
    app()->restart();
    app()->Event_Open();
    QCOMPARE(dialogs.choices.size(), 2);
    for (const Dialogs::Choice &box : std::as_const(dialogs.choices)) {
        QCOMPARE(box.text, QString("Tessorin cannot open its database right now."));
        QVERIFY2(box.informativeText.contains("The keyring that holds the database key "),
                 qPrintable(box.informativeText));
        QVERIFY(box.informativeText.contains("its key stays in your keyring"));
        QVERIFY(!box.informativeText.contains("kept beside it"));
        QCOMPARE(box.buttons.value(box.defaultButton), QString("Try Again"));
        QCOMPARE(box.buttons.value(box.escapeButton), QString("Quit"));
        QVERIFY(box.buttons.contains(kSetAside));
    }
    // Nothing changed while the box waited.
    QCOMPARE(duringBox, before);

    // Set aside all the same: nothing beside the copy pretends to be its key.
    QVERIFY(!app()->quitRequested());
    QVERIFY(app()->DB->isConnected());
    const QString copy = onlySetAsideCopy();
    QCOMPARE(readFile(copy), before);
    QVERIFY(!QFileInfo::exists(DatabaseKeyStore::keyFilePath(copy)));
    QCOMPARE(DatabaseKeyStore::keyHome(dbPath()), DatabaseKeyStore::KeyHome::KeyFile);
    Database db;
    db.connect(copy, key);
    QCOMPARE(db.scalar("SELECT count(*) FROM people"), QString::number(kRows));
}

void StartupSessionsTest::keyringWithoutTheKey_saysWhy()
{
    // A running keyring that does not give the key noted in it: a locked one
    // (its request to unlock cannot be shown here) says it is locked; an
    // unlocked one that holds no such item says so.
    const QByteArray keyring = qgetenv("TESSORIN_TEST_KEYRING");
    if (keyring != "locked" && keyring != "available")
        QSKIP("Needs a running keyring.");
    const bool locked = keyring == "locked";
    makeDatabase(DatabaseKeyStore::generate());
    DatabaseKeyStore::noteKeyHome(dbPath(), DatabaseKeyStore::KeyHome::Keyring);
    RecordingDialogs dialogs;
    dialogs.answers = {kSetAside};
    app()->restart();
    app()->Event_Open();
    QCOMPARE(dialogs.choices.size(), 1);
    const Dialogs::Choice &box = dialogs.choices[0];
    QCOMPARE(box.text, QString("Tessorin cannot open its database right now."));
    QCOMPARE(box.buttons.value(box.defaultButton), QString("Try Again"));
    if (locked) {
        QVERIFY2(box.informativeText.contains("The keyring that holds the database key is locked, so it did not "
                                              "give the key.\n\nUnlock your keyring and choose Try Again"),
                 qPrintable(box.informativeText));
        QVERIFY2(!box.informativeText.contains("holds no item"), qPrintable(box.informativeText));
    } else {
        QVERIFY2(box.informativeText.contains("The secret store holds no item \"Tessorin Database Key\""),
                 qPrintable(box.informativeText));
        QVERIFY2(!box.informativeText.contains("is locked"), qPrintable(box.informativeText));
    }
    QVERIFY(app()->DB->isConnected());
}

TESSORIN_APP_TEST_MAIN(StartupSessionsTest)
#include "tst_startupsessions.moc"
