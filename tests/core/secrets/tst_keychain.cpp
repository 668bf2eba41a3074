// Runs three times: inside a private Secret Service (TESSORIN_TEST_KEYRING=
// available), with no session bus at all (unavailable: the store cannot be
// reached now), and on a session bus without any secret store (absent).
#include "core/errors/SystemLog.h"
#include "core/secrets/KeychainSecretStore.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseKeyStore.h"
#include "support/RecordingDialogs.h"
#include "support/TestApp.h"
#include "support/TestHooks.h"

#include <QFileInfo>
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

TestApp *app()
{
    return TestApp::instance();
}

} // namespace

class KeychainTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void items_roundTrip();
    void databaseKey_survivesTwoStarts();
    void apiToken_readsTheStoreAtEveryCall();

private:
    std::shared_ptr<KeychainSecretStore> m_store = std::make_shared<KeychainSecretStore>();
    RecordingDialogs m_dialogs;
};

void KeychainTest::initTestCase()
{
    app()->setSecretStore(m_store);
}

void KeychainTest::items_roundTrip()
{
    const QString key = "Tessorin Test Item";
    // Without a session bus, or without a secret service on it, there is no
    // keyring to add items to.
    QCOMPARE(m_store->hasKeychain(), keyringExpected());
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
    QCOMPARE(m_store->remove(key).status, SecretStore::Status::Ok);
    QCOMPARE(m_store->read(key).status, SecretStore::Status::NotFound);
}

void KeychainTest::databaseKey_survivesTwoStarts()
{
    app()->removeData();
    app()->Event_Open();
    QVERIFY(m_dialogs.choices.isEmpty());
    app()->SetPref("short_code", "kept");
    const QString keyFile = DatabaseKeyStore::keyFilePath(app()->DatabaseFile());
    QCOMPARE(QFileInfo::exists(keyFile), !keyringExpected());
    if (keyringExpected())
        QVERIFY(Database::isValidRawKey(m_store->read(SecretStore::databaseKeyKey()).value.toLatin1()));

    app()->restart();
    app()->Event_Open();
    QVERIFY(m_dialogs.choices.isEmpty());
    QCOMPARE(app()->reports.size(), 0);
    QCOMPARE(app()->GetPref("short_code"), QString("kept"));
}

void KeychainTest::apiToken_readsTheStoreAtEveryCall()
{
    app()->SetPref("save_api_token", "True");
    m_store->remove(SecretStore::apiPasswordKey());

    QList<QPair<int, QString>> lines;
    TestHooks hooks;
    hooks.observeSystemLog([&lines](int level, const QString &text) { lines.append({level, text}); });
    QCOMPARE(app()->GetAPIToken(), QString());
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].first, 1006);
    QVERIFY2(lines[0].second.startsWith("Can't find item: ") && lines[0].second.size() > 17,
             qPrintable(lines[0].second));

    if (keyringExpected()) {
        m_store->write(SecretStore::apiPasswordKey(), "first");
        QCOMPARE(app()->GetAPIToken(), QString("first"));
        // A change made outside the program shows at the next call.
        KeychainSecretStore("Tessorin").write(SecretStore::apiPasswordKey(), "second");
        QCOMPARE(app()->GetAPIToken(), QString("second"));
        QCOMPARE(lines.size(), 1);
    }
}

TESSORIN_APP_TEST_MAIN(KeychainTest)
#include "tst_keychain.moc"
