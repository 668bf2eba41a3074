// Storing what the API panel holds: the short code and user name, and the
// password in the secret store or in memory, as the check box says; a store
// that refuses, a computer without a keyring, none at all.
#include "ApiPanelFixture.h"

#include "core/secrets/SecretStore.h"
#include "support/MemorySecretStore.h"
#include "support/StoredSettings.h"
#include "support/TestApp.h"

#include <QLineEdit>
#include <QTest>

using namespace ApiPanelTesting;

class ApiCredentialsTest : public QObject, protected ApiPanelFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { initTest(); }
    void cleanup() { cleanupTest(); }
    void savePrefs_data();
    void savePrefs();
    void uncheckedSaves_eachRemoveTheItemOrLog();
    void refusedPassword_isToldOncePerTyping_data();
    void refusedPassword_isToldOncePerTyping();
};

// In savePrefs, Refusing makes the memory store unavailable, NoKeychain makes it report no
// keyring, and None removes the program's secret store; Working changes nothing.
enum class Store { Working, Refusing, NoKeychain, None };
// Registered so that the data rows can carry the store kind.
Q_DECLARE_METATYPE(Store)

void ApiCredentialsTest::savePrefs_data()
{
    QTest::addColumn<QString>("shortCode");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("saveSetting");
    // A null QString means there is no item, which is why none below is a default-constructed
    // string and not a literal "".
    QTest::addColumn<QString>("oldItem"); // null: none
    QTest::addColumn<Store>("storeKind");
    // Expected:
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("item"); // null: none
    QTest::addColumn<QString>("inMemory");
    QTest::addColumn<bool>("flagAfter");
    QTest::addColumn<LogLines>("log");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("alert");

    const QString none;
    // A mixed-script string is repeated and cut to 200 UTF-16 units, and the check confirms the
    // cut.
    const QString longPassword = QString::fromUtf8("Ünïcødé-€-密码-").repeated(20).left(200);
    QCOMPARE(longPassword.size(), 200);

    // With nothing typed, the old item and the marker stay, and nothing is logged or told.
    QTest::newRow("nothing changed") << "abc" << "api" << false << "" << "True" << "old" << Store::Working
                                     << "MacOS Keychain" << "old" << "" << false << LogLines{} << QStringList{}
                                     << false;
    // With no old item, the save logs a failed lookup at level 1003 but still stores the new
    // password.
    QTest::newRow("typed, checked, no old item")
        << "abc" << "api" << true << "new pw" << "True" << none << Store::Working << "MacOS Keychain" << "new pw" << ""
        << false << LogLines{"1003 Can't find item keychain: Entry not found"} << QStringList{} << false;
    QTest::newRow("typed, checked, old item")
        << "abc" << "api" << true << "new pw" << "True" << "old" << Store::Working << "MacOS Keychain" << "new pw" << ""
        << false << LogLines{} << QStringList{} << false;
    // Unticked: the marker is cleared, the item is removed, the password is kept in memory, and
    // api_password_changed stays true.
    QTest::newRow("typed, unchecked") << "abc" << "api" << true << "new pw" << "False" << "old" << Store::Working << ""
                                      << none << "new pw" << true << LogLines{} << QStringList{} << false;
    QTest::newRow("typed, unchecked, no old item")
        << "abc" << "api" << true << "new pw" << "False" << none << Store::Working << "" << none << "new pw" << true
        << LogLines{"1003 Can't find item keychain: Entry not found"} << QStringList{} << false;
    // A refusing store cannot remove its item, so "old" remains while the password is kept in
    // memory.
    QTest::newRow("typed, unchecked, store refuses")
        << "abc" << "api" << true << "new pw" << "False" << "old" << Store::Refusing << "" << "old" << "new pw" << true
        << LogLines{"1003 Can't find item keychain: No keyring is available"} << QStringList{} << false;
    QTest::newRow("typed, unchecked, no store")
        << "abc" << "api" << true << "new pw" << "False" << none << Store::None << "" << none << "new pw" << true
        << LogLines{"1003 Can't find item keychain: no secret store is available"} << QStringList{} << false;
    // Ticked but refused: a message is shown. With no keychain or no store, the key chain message
    // is shown and one alert is counted as well.
    QTest::newRow("store refuses") << "abc" << "api" << true << "new pw" << "True" << none << Store::Refusing << ""
                                   << none << "new pw" << false
                                   << LogLines{"1003 Can't find item keychain: No keyring is available"}
                                   << QStringList{"Can't find item: No keyring is available"} << false;
    QTest::newRow("no keychain") << "abc" << "api" << true << "new pw" << "True" << none << Store::NoKeychain << ""
                                 << none << "new pw" << false
                                 << LogLines{"1003 Can't find item keychain: There is no keyring on this computer"}
                                 << QStringList{"You don't have a key chain."} << true;
    QTest::newRow("no store") << "abc" << "api" << true << "new pw" << "True" << none << Store::None << "" << none
                              << "new pw" << false
                              << LogLines{"1003 Can't find item keychain: no secret store is available"}
                              << QStringList{"You don't have a key chain."} << true;
    // The short code and user name are trimmed; the password is stored exactly as typed, blanks
    // included.
    QTest::newRow("blanks trimmed but not from the password")
        << "  abc \t" << " api " << true << "  p w  " << "True" << "old" << Store::Working << "MacOS Keychain"
        << "  p w  " << "" << false << LogLines{} << QStringList{} << false;
    QTest::newRow("200 characters, not ASCII") << "abc" << "api" << true << longPassword << "True" << "old"
                                               << Store::Working << "MacOS Keychain" << longPassword << "" << false
                                               << LogLines{} << QStringList{} << false;
}

void ApiCredentialsTest::savePrefs()
{
    QFETCH(QString, shortCode);
    QFETCH(QString, user);
    QFETCH(bool, typed);
    QFETCH(QString, password);
    QFETCH(QString, saveSetting);
    QFETCH(QString, oldItem);
    QFETCH(Store, storeKind);

    // api_token holds the "MacOS Keychain" marker only when an old item exists; otherwise it is
    // empty.
    start({"save_api_token=" + saveSetting, QString("api_token=") + (oldItem.isNull() ? "" : "MacOS Keychain")});
    if (!oldItem.isNull())
        store()->items.insert(SecretStore::apiPasswordKey(), oldItem);
    store()->available = storeKind != Store::Refusing;
    store()->present = storeKind != Store::NoKeychain;
    // None replaces the program's store with null; the end of the test installs the memory store
    // again.
    if (storeKind == Store::None)
        app()->setSecretStore(nullptr);

    m_panel = std::make_unique<APIContainerControl>();
    m_panel->Event_Open();
    field(m_panel.get(), "TextField1")->setText(shortCode);
    field(m_panel.get(), "TextField2")->setText(user);
    if (typed)
        field(m_panel.get(), "PasswordTextField")->setText(password);

    // Made just before the save, so it catches only the lines that the save logs.
    LogRecorder log;
    m_panel->SavePrefs();

    QCOMPARE(app()->GetPref("short_code"), QString("abc"));
    QCOMPARE(app()->GetPref("api_username"), QString("api"));
    QTEST(app()->GetPref("api_token"), "marker");
    QFETCH(QString, item);
    // The store is put back to working before its items are checked.
    store()->available = true;
    store()->present = true;
    QCOMPARE(store()->items.contains(SecretStore::apiPasswordKey()), !item.isNull());
    QCOMPARE(store()->items.value(SecretStore::apiPasswordKey()), item);
    QTEST(app()->api_token, "inMemory");
    QTEST(m_panel->api_password_changed, "flagAfter");
    QTEST(log.lines, "log");
    QTEST(m_dialogs->messages, "messages");
    QFETCH(bool, alert);
    QCOMPARE(m_dialogs->alerts, alert ? 1 : 0);
    if (typed) {
        // The password is what the sync will use, and it is written nowhere else.
        store()->available = storeKind != Store::Refusing;
        store()->present = storeKind != Store::NoKeychain;
        QCOMPARE(app()->GetAPIToken(), password);
        QVERIFY(!StoredSettings::values(*app()->DB).contains(password));
        for (const QString &line : log.lines)
            QVERIFY(!line.contains(password));
    }
    // A working memory store is installed again, so a None row does not carry over into the next
    // row.
    store()->available = true;
    store()->present = true;
    useMemoryStore();
}

// With the box unticked the password stays typed, so every save keeps it in
// memory again and removes the item; once there is none, each save logs it.
void ApiCredentialsTest::uncheckedSaves_eachRemoveTheItemOrLog()
{
    // Unticked with an old item: the first save removes the item quietly, and each later save
    // finds none and logs one line.
    start({"save_api_token=False", "api_token=MacOS Keychain"});
    store()->items.insert(SecretStore::apiPasswordKey(), "old");
    m_panel = std::make_unique<APIContainerControl>();
    m_panel->Event_Open();
    field(m_panel.get(), "PasswordTextField")->setText("typed");

    LogRecorder log;
    m_panel->SavePrefs();
    QCOMPARE(log.lines, LogLines{});
    QVERIFY(!store()->items.contains(SecretStore::apiPasswordKey()));
    m_panel->SavePrefs();
    m_panel->SavePrefs();
    QCOMPARE(log.lines, (LogLines{"1003 Can't find item keychain: Entry not found",
                                  "1003 Can't find item keychain: Entry not found"}));
    QVERIFY(!store()->items.contains(SecretStore::apiPasswordKey()));
    QCOMPARE(app()->GetPref("api_token"), QString());
    QCOMPARE(app()->GetAPIToken(), QString("typed"));
    QVERIFY(m_panel->api_password_changed);
    QCOMPARE(m_dialogs->messages, QStringList());
    QCOMPARE(m_dialogs->alerts, 0);
}

void ApiCredentialsTest::refusedPassword_isToldOncePerTyping_data()
{
    QTest::addColumn<Store>("storeKind");
    QTest::addColumn<QString>("message");
    QTest::newRow("store refuses") << Store::Refusing << "Can't find item: No keyring is available";
    QTest::newRow("no store") << Store::None << "You don't have a key chain.";
}

// Every Update Cached Data and every close of the window saves; a password the
// store would not take is kept in memory, and said so once.
void ApiCredentialsTest::refusedPassword_isToldOncePerTyping()
{
    QFETCH(Store, storeKind);
    QFETCH(QString, message);
    // Only available is changed for Refusing; the store stays present.
    start({"save_api_token=True"});
    store()->available = storeKind != Store::Refusing;
    if (storeKind == Store::None)
        app()->setSecretStore(nullptr);
    QWidget host;
    auto *panel = new APIContainerControl(&host);
    host.show();
    panel->Event_Open();
    field(panel, "PasswordTextField")->setText("first pw");

    // Two saves and a close with the same typed password must produce a single message.
    panel->SavePrefs();
    panel->SavePrefs();
    panel->Event_Close();
    QCOMPARE(m_dialogs->messages, QStringList{message});
    QCOMPARE(app()->api_token, QString("first pw"));
    QCOMPARE(app()->GetAPIToken(), QString("first pw"));

    // A password typed anew is a new attempt, told again when refused.
    field(panel, "PasswordTextField")->setText("second pw");
    // A new password is a new attempt, so a refusal adds a second message.
    panel->SavePrefs();
    panel->Event_Close();
    QCOMPARE(m_dialogs->messages, (QStringList{message, message}));
    QCOMPARE(app()->GetAPIToken(), QString("second pw"));

    // Once the store works, the next typed password goes there.
    store()->available = true;
    useMemoryStore();
    field(panel, "PasswordTextField")->setText("third pw");
    panel->SavePrefs();
    QCOMPARE(m_dialogs->messages.size(), 2);
    QCOMPARE(store()->items.value(SecretStore::apiPasswordKey()), QString("third pw"));
    QCOMPARE(app()->GetPref("api_token"), QString("MacOS Keychain"));
}

TESSORIN_APP_TEST_MAIN(ApiCredentialsTest)
#include "tst_apicredentials.moc"
