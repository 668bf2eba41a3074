// The API password through the panel against a real Secret Service (run inside
// a private, unlocked keyring).
#include "core/secrets/KeychainSecretStore.h"
#include "support/RecordingDialogs.h"
#include "support/TestApp.h"
#include "ui/sync/APIContainerControl.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

class ApiPasswordTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void savedReadBackAndRemoved();
};

void ApiPasswordTest::savedReadBackAndRemoved()
{
    TestApp *app = TestApp::instance();
    auto keychain = std::make_shared<KeychainSecretStore>();
    app->setSecretStore(keychain);
    app->removeData();
    app->Event_Open();
    app->SetPref("setup_done", "True");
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
    panel.SavePasswordCheckBox->setChecked(false);
    panel.findChild<QLineEdit *>("PasswordTextField")->setText("other");
    panel.SavePrefs();
    QCOMPARE(app->GetPref("api_token"), QString());
    QCOMPARE(app->GetAPIToken(), QString("other"));
    QCOMPARE(KeychainSecretStore().read(SecretStore::apiPasswordKey()).status, SecretStore::Status::NotFound);
}

TESSORIN_APP_TEST_MAIN(ApiPasswordTest)
#include "tst_apipassword.moc"
