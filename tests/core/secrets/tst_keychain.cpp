// Runs three times: inside a private Secret Service (TESSORIN_TEST_KEYRING=
// available), with no session bus at all (unavailable: the store cannot be
// reached now), and on a session bus without any secret store (absent).
#include "core/errors/SystemLog.h"
#include "core/secrets/KeychainSecretStore.h"
#include "core/settings/DefaultSettings.h"
#include "core/settings/Preferences.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseKeyStore.h"
#include "core/storage/DatabaseOpener.h"
#include "core/sync/ApiPassword.h"
#include "support/CoreTestMain.h"
#include "support/RecordingErrorSink.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool keyringExpected()
{
    return qgetenv("TESSORIN_TEST_KEYRING") == "available";
}

SecretStore::Status failureExpected()
{
    return qgetenv("TESSORIN_TEST_KEYRING") == "absent" ? SecretStore::Status::Absent
                                                         : SecretStore::Status::Unavailable;
}

// Records what the system log is told while it lives.
struct SystemLogLines
{
    SystemLogLines()
    {
        SystemLog::setObserver([this](int level, const QString &text) { lines.append({level, text}); });
    }
    ~SystemLogLines() { SystemLog::setObserver({}); }
    QList<QPair<int, QString>> lines;
};

} // namespace

class KeychainTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void items_roundTrip();
    void databaseKey_survivesTwoStarts();
    void apiToken_readsTheStoreAtEveryCall();

private:
    std::shared_ptr<KeychainSecretStore> m_store = std::make_shared<KeychainSecretStore>();
    QTemporaryDir m_dataFolder;
    RecordingErrorSink m_errors;
    std::shared_ptr<Database> m_db;
};

void KeychainTest::items_roundTrip()
{
    const QString key = "Tessorin Test Item";
    // Without a session bus, or without a secret service on it, there is no
    // keyring to add items to.
    QCOMPARE(m_store->hasKeychain(), keyringExpected());
    // Only a running keyring can say whether it is locked.
    QCOMPARE(m_store->lockState(),
             keyringExpected() ? SecretStore::LockState::Unlocked : SecretStore::LockState::Unknown);
    if (!keyringExpected()) {
        const auto read = m_store->read(key);
        QCOMPARE(read.status, failureExpected());
        QVERIFY(!read.error.isEmpty());
        QCOMPARE(m_store->write(key, "x").status, failureExpected());
        return;
    }
    QCOMPARE(m_store->read(key).status, SecretStore::Status::NotFound);
    QCOMPARE(m_store->write(key, QString::fromUtf8("pä$$ 'word'")).status, SecretStore::Status::Ok);
    const auto read = m_store->read(key);
    QCOMPARE(read.status, SecretStore::Status::Ok);
    QCOMPARE(read.value, QString::fromUtf8("pä$$ 'word'"));
    QCOMPARE(m_store->remove(key).status, SecretStore::Status::Ok);
    // A second removal finds nothing, and says so with the store's message.
    const auto again = m_store->remove(key);
    QCOMPARE(again.status, SecretStore::Status::NotFound);
    QVERIFY(!again.error.isEmpty());
    QCOMPARE(m_store->read(key).status, SecretStore::Status::NotFound);
}

void KeychainTest::databaseKey_survivesTwoStarts()
{
    // The first start makes the database and keeps its key; the second opens
    // it with the key kept.
    const QString path = m_dataFolder.filePath("Tessorin.sqlite");
    const DefaultSettings contents(&m_errors);
    DatabaseOpener::Result first = DatabaseOpener(m_store.get(), &m_errors, contents).create(path);
    QVERIFY2(!first.fault.failed(), qPrintable(first.fault.cause));
    Preferences(first.db.get(), &m_errors).SetPref("short_code", "kept");
    const QString keyFile = DatabaseKeyStore::keyFilePath(path);
    QCOMPARE(QFileInfo::exists(keyFile), !keyringExpected());
    if (keyringExpected())
        QVERIFY(Database::isValidRawKey(m_store->read(SecretStore::databaseKeyKey()).value.toLatin1()));
    first.db.reset();

    DatabaseOpener::Result second = DatabaseOpener(m_store.get(), &m_errors, contents).openExisting(path);
    QVERIFY2(!second.fault.failed(), qPrintable(second.fault.cause));
    QCOMPARE(m_errors.reports.size(), 0);
    m_db = second.db;
    QCOMPARE(Preferences(m_db.get(), &m_errors).GetPref("short_code"), QString("kept"));
}

void KeychainTest::apiToken_readsTheStoreAtEveryCall()
{
    const Preferences preferences(m_db.get(), &m_errors);
    const ApiPassword password(preferences, m_store.get(), QString());
    preferences.SetPref("save_api_token", "True");
    m_store->remove(SecretStore::apiPasswordKey());

    SystemLogLines log;
    QList<QPair<int, QString>> &lines = log.lines;
    QCOMPARE(password.Read(), QString());
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].first, 1006);
    QVERIFY2(lines[0].second.startsWith("Can't find item: ") && lines[0].second.size() > 17,
             qPrintable(lines[0].second));

    if (keyringExpected()) {
        m_store->write(SecretStore::apiPasswordKey(), "first");
        QCOMPARE(password.Read(), QString("first"));
        // A change made outside the program shows at the next call.
        KeychainSecretStore("Tessorin").write(SecretStore::apiPasswordKey(), "second");
        QCOMPARE(password.Read(), QString("second"));
        QCOMPARE(lines.size(), 1);
    }
}

TESSORIN_CORE_TEST_MAIN(KeychainTest)
#include "tst_keychain.moc"
