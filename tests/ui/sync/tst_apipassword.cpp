// The API password through the panel against the platform's secret store. Runs
// once per kind of desktop (TESSORIN_TEST_KEYRING): a private, unlocked keyring
// ("accepts"); no session bus at all ("no bus"); a bus on which no program
// provides a secret store ("no secret service"); a secret service that holds no
// keyring ("no collection"); one whose keyring is locked and cannot be unlocked
// ("locked").
#include "core/errors/SystemLog.h"
#include "core/secrets/KeychainSecretStore.h"
#include "support/RecordingDialogs.h"
#include "support/TestApp.h"
#include "support/TestHooks.h"
#include "ui/sync/APIContainerControl.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

namespace {

QString environment()
{
    return QString::fromLocal8Bit(qgetenv("TESSORIN_TEST_KEYRING"));
}

} // namespace

class ApiPasswordTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void savingWithTheBoxTicked_data();
    void savingWithTheBoxTicked();
    void savedReadBackAndRemoved();

private:
    std::shared_ptr<KeychainSecretStore> m_keychain = std::make_shared<KeychainSecretStore>();
};

void ApiPasswordTest::init()
{
    TestApp *app = TestApp::instance();
    app->setSecretStore(m_keychain);
    app->removeData();
    app->Event_Open();
    app->SetPref("setup_done", "True");
    app->SetPref("save_api_token", "True");
}

void ApiPasswordTest::savingWithTheBoxTicked_data()
{
    QTest::addColumn<QString>("message"); // empty: none; ending in ": ", the store's message follows
    QTest::addColumn<bool>("alert");
    QTest::addColumn<bool>("stored");
    const QString noKeychain = "You don't have a key chain.";
    QTest::newRow("accepts") << "" << false << true;
    QTest::newRow("no bus") << noKeychain << true << false;
    QTest::newRow("no secret service") << noKeychain << true << false;
    QTest::newRow("no collection") << noKeychain << true << false;
    QTest::newRow("locked") << "Can't find item: " << false << false;
}

// A password typed with the box ticked and no earlier item: one line in the
// log, then the store takes it; where there is no keyring to take it, the alert
// and the message for a missing key chain; any other refusal in the store's words.
void ApiPasswordTest::savingWithTheBoxTicked()
{
    if (QString::fromLatin1(QTest::currentDataTag()) != environment())
        QSKIP("another kind of desktop");
    QFETCH(QString, message);
    QFETCH(bool, alert);
    QFETCH(bool, stored);
    TestApp *app = TestApp::instance();
    RecordingDialogs dialogs;
    TestHooks hooks;
    QStringList log;
    hooks.observeSystemLog([&log](int level, const QString &text) { log.append(QString::number(level) + ' ' + text); });

    APIContainerControl panel;
    panel.Event_Open();
    panel.findChild<QLineEdit *>("PasswordTextField")->setText("typed pw");
    panel.SavePrefs();

    if (message.isEmpty()) {
        QCOMPARE(dialogs.messages, QStringList());
    } else {
        QCOMPARE(dialogs.messages.size(), 1);
        if (message.endsWith(": ")) {
            QVERIFY2(dialogs.messages[0].startsWith(message) && dialogs.messages[0].size() > message.size(),
                     qPrintable(dialogs.messages[0]));
            QVERIFY(!dialogs.messages[0].contains("key chain"));
        } else {
            QCOMPARE(dialogs.messages[0], message);
        }
    }
    QCOMPARE(dialogs.alerts, alert ? 1 : 0);
    const QString logPrefix = "1003 Can't find item keychain: ";
    QCOMPARE(log.size(), 1);
    QVERIFY2(log[0].startsWith(logPrefix) && log[0].size() > logPrefix.size(), qPrintable(log[0]));
    QCOMPARE(app->GetPref("api_token"), stored ? QString("MacOS Keychain") : QString());
    QCOMPARE(m_keychain->read(SecretStore::apiPasswordKey()).value, stored ? QString("typed pw") : QString());
    QVERIFY(!panel.api_password_changed);
    m_keychain->remove(SecretStore::apiPasswordKey());
}

void ApiPasswordTest::savedReadBackAndRemoved()
{
    if (environment() != "accepts")
        QSKIP("needs a keyring that takes the password");
    TestApp *app = TestApp::instance();
    RecordingDialogs dialogs;

    const QString password = QString::fromUtf8("  pä$$ 'wörd' ");
    APIContainerControl panel;
    panel.Event_Open();
    panel.SavePasswordCheckBox->setChecked(true);
    panel.findChild<QLineEdit *>("PasswordTextField")->setText(password);
    panel.SavePrefs();
    QCOMPARE(dialogs.messages, QStringList());
    QCOMPARE(app->GetPref("api_token"), QString("MacOS Keychain"));
    QCOMPARE(app->GetAPIToken(), password);
    QCOMPARE(KeychainSecretStore().read(SecretStore::apiPasswordKey()).value, password);

    // Kept in memory instead: the item goes.
    TestHooks hooks;
    QStringList log;
    hooks.observeSystemLog([&log](int level, const QString &text) { log.append(QString::number(level) + ' ' + text); });
    panel.SavePasswordCheckBox->setChecked(false);
    panel.findChild<QLineEdit *>("PasswordTextField")->setText("other");
    panel.SavePrefs();
    QCOMPARE(app->GetPref("api_token"), QString());
    QCOMPARE(app->GetAPIToken(), QString("other"));
    QCOMPARE(KeychainSecretStore().read(SecretStore::apiPasswordKey()).status, SecretStore::Status::NotFound);
    QCOMPARE(log, QStringList());

    // The next save finds no item to remove: the log says so in the store's words.
    panel.SavePrefs();
    const QString logPrefix = "1003 Can't find item keychain: ";
    QCOMPARE(log.size(), 1);
    QVERIFY2(log[0].startsWith(logPrefix) && log[0].size() > logPrefix.size(), qPrintable(log[0]));
    QCOMPARE(dialogs.messages, QStringList());
    QCOMPARE(app->GetAPIToken(), QString("other"));
}

TESSORIN_APP_TEST_MAIN(ApiPasswordTest)
#include "tst_apipassword.moc"
