// The settings a sync needs, and the API password it sends, on a database
// without any window.
#include "core/secrets/SecretStore.h"
#include "core/sync/ApiPassword.h"
#include "core/sync/RequiredSettings.h"
#include "support/CoreTestMain.h"
#include "support/TemporaryDatabase.h"

#include <QTest>

// Each row runs on a temporary database that init() resets; m_data also holds a fake secret store
// whose items, reads counter and available flag the rows set directly.
class RequiredSettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void present_needsAllThree_data();
    void present_needsAllThree();
    void password_comesFromTheStoreOrMemory_data();
    void password_comesFromTheStoreOrMemory();

private:
    TemporaryDatabase m_data;
};

void RequiredSettingsTest::init()
{
    // QVERIFY2 prints m_data.failure when the reset fails, and the row stops there.
    QVERIFY2(m_data.reset(), qPrintable(m_data.failure));
}

void RequiredSettingsTest::present_needsAllThree_data()
{
    QTest::addColumn<QString>("shortCode");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("saveSetting");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("expected");
    // How many times the secret store is asked: the password is read last, and
    // only when the two settings before it are there.
    QTest::addColumn<int>("storeReads");
    // Columns in order: short_code, api_username, save_api_token, the stored item, the password
    // kept in memory, Present's result, and the expected store reads.
    QTest::newRow("all, password in memory") << "abc" << "api" << "False" << "" << "pw" << true << 0;
    QTest::newRow("all, password in the store") << "abc" << "api" << "True" << "pw" << "" << true << 1;
    QTest::newRow("no short code") << "" << "api" << "True" << "pw" << "pw" << false << 0;
    QTest::newRow("no user") << "abc" << "" << "True" << "pw" << "pw" << false << 0;
    QTest::newRow("nothing") << "" << "" << "True" << "" << "" << false << 0;
    // With save_api_token "False" the stored item is ignored, and the empty memory password fails
    // the check without touching the store.
    QTest::newRow("no password") << "abc" << "api" << "False" << "pw" << "" << false << 0;
    // Saving on but no item in the store gives no password even though one is in memory, after one
    // read.
    QTest::newRow("store without the item") << "abc" << "api" << "True" << "" << "pw" << false << 1;
    // A single blank in each setting and as the password counts as present.
    QTest::newRow("blank settings count as set") << " " << " " << "False" << "" << " " << true << 0;
}

void RequiredSettingsTest::present_needsAllThree()
{
    QFETCH(QString, shortCode);
    QFETCH(QString, user);
    QFETCH(QString, saveSetting);
    QFETCH(QString, stored);
    QFETCH(QString, kept);
    m_data.SetPref("short_code", shortCode);
    m_data.SetPref("api_username", user);
    m_data.SetPref("save_api_token", saveSetting);
    // An empty stored value means no item at all, not an item with an empty text.
    if (!stored.isEmpty())
        m_data.store->items.insert(SecretStore::apiPasswordKey(), stored);
    // Zeroed after the settings are written, so storeReads counts only reads made while building
    // the ApiPassword and calling Present.
    m_data.store->reads = 0;
    const ApiPassword password(m_data.preferences(), m_data.store.get(), kept);
    QTEST(RequiredSettings::Present(m_data.preferences(), password), "expected");
    QTEST(m_data.store->reads, "storeReads");
    // None of these rows may leave a settings error report.
    QVERIFY(m_data.settingsErrors.reports.isEmpty());
}

void RequiredSettingsTest::password_comesFromTheStoreOrMemory_data()
{
    QTest::addColumn<QString>("saveSetting");
    QTest::addColumn<bool>("storePresent");
    QTest::addColumn<bool>("storeAvailable");
    QTest::addColumn<bool>("itemStored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("store") << "True" << true << true << true << "from-store";
    // save_api_token is matched without regard to case.
    QTest::newRow("store, lower case") << "true" << true << true << true << "from-store";
    QTest::newRow("store, no item") << "True" << true << true << false << "";
    // A store that cannot answer now leaves the password typed in this run in force.
    QTest::newRow("store unavailable") << "True" << true << false << true << "from-memory";
    QTest::newRow("no store on this computer") << "True" << false << true << true << "from-memory";
    QTest::newRow("memory") << "False" << true << true << true << "from-memory";
    // An empty setting counts as saving off, so the memory password is used.
    QTest::newRow("memory, setting empty") << "" << true << true << true << "from-memory";
}

void RequiredSettingsTest::password_comesFromTheStoreOrMemory()
{
    QFETCH(QString, saveSetting);
    QFETCH(bool, storePresent);
    QFETCH(bool, storeAvailable);
    QFETCH(bool, itemStored);
    m_data.SetPref("save_api_token", saveSetting);
    if (itemStored)
        m_data.store->items.insert(SecretStore::apiPasswordKey(), "from-store");
    m_data.store->available = storeAvailable;
    // storePresent false passes a null store, as on a computer without one.
    SecretStore *store = storePresent ? m_data.store.get() : nullptr;
    QTEST(ApiPassword(m_data.preferences(), store, "from-memory").Read(), "expected");
    // Leaves the fake store answering again after the row.
    m_data.store->available = true;
}

TESSORIN_CORE_TEST_MAIN(RequiredSettingsTest)
#include "tst_requiredsettings.moc"
