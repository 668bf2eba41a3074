#include "core/errors/SystemLog.h"
#include "core/secrets/SecretStore.h"
#include "core/storage/Database.h"
#include "support/DirectoryFixture.h"
#include "support/MemorySecretStore.h"
#include "support/RecordingDialogs.h"
#include "support/TestApp.h"
#include "support/TestHooks.h"
#include "support/WindowTesting.h"
#include "ui/search/Window1.h"
#include "ui/settings/PrefWindow.h"
#include "ui/sync/APIContainerControl.h"
#include "ui/sync/BusyWheel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

using LogLines = QStringList; // "<level> <text>"

TestApp *app()
{
    return TestApp::instance();
}

MemorySecretStore *store()
{
    return app()->memoryStore();
}

QLineEdit *field(APIContainerControl *panel, const char *name)
{
    return panel->findChild<QLineEdit *>(QLatin1String(name));
}

// Every value of the settings table, to prove a secret never lands there.
QStringList allSettingValues()
{
    QStringList values;
    Statement s = app()->DB->prepare("SELECT value FROM preferences");
    while (s.step())
        values.append(s.text(0));
    return values;
}

struct LogRecorder
{
    LogRecorder()
    {
        hooks.observeSystemLog([this](int level, const QString &text) {
            lines.append(QString::number(level) + ' ' + text);
        });
    }
    TestHooks hooks;
    LogLines lines;
};

} // namespace

class ApiPanelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void savePrefs_data();
    void savePrefs();
    void refusedPassword_isToldOncePerTyping_data();
    void refusedPassword_isToldOncePerTyping();
    void open_data();
    void open();
    void checkBox_writesAtOnce();
    void activate_refreshesTheLabels();
    void update_withoutCredentials_savesThenRefuses();
    void close_savesOnlyAVisiblePanel();
    void prefWindow_showsThePanelOnItsFirstTab();
    void controls_atCreation();

private:
    // A started program with agreement and setup done.
    void start(const QStringList &settings = {});
    std::unique_ptr<APIContainerControl> m_panel;
    std::unique_ptr<RecordingDialogs> m_dialogs;
};

void ApiPanelTest::start(const QStringList &settings)
{
    WindowTesting::startSetUp(settings);
}

void ApiPanelTest::init()
{
    store()->available = true;
    store()->present = true;
    store()->items.clear();
    app()->setSecretStore(std::shared_ptr<SecretStore>(app()->memoryStore(), [](SecretStore *) {}));
    m_dialogs = std::make_unique<RecordingDialogs>();
}

void ApiPanelTest::cleanup()
{
    m_panel.reset();
    m_dialogs.reset();
}

enum class Store { Working, Refusing, NoKeychain, None };
Q_DECLARE_METATYPE(Store)

void ApiPanelTest::savePrefs_data()
{
    QTest::addColumn<QString>("shortCode");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("saveSetting");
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
    const QString longPassword = QString::fromUtf8("Ünïcødé-€-密码-").repeated(20).left(200);
    QCOMPARE(longPassword.size(), 200);

    QTest::newRow("nothing changed") << "abc" << "api" << false << "" << "True" << "old" << Store::Working
                                     << "MacOS Keychain" << "old" << "" << false << LogLines{} << QStringList{}
                                     << false;
    QTest::newRow("typed, checked, no old item")
        << "abc" << "api" << true << "new pw" << "True" << none << Store::Working << "MacOS Keychain" << "new pw" << ""
        << false << LogLines{"1003 Can't find item keychain: Entry not found"} << QStringList{} << false;
    QTest::newRow("typed, checked, old item")
        << "abc" << "api" << true << "new pw" << "True" << "old" << Store::Working << "MacOS Keychain" << "new pw" << ""
        << false << LogLines{} << QStringList{} << false;
    QTest::newRow("typed, unchecked") << "abc" << "api" << true << "new pw" << "False" << "old" << Store::Working << ""
                                      << none << "new pw" << true << LogLines{} << QStringList{} << false;
    QTest::newRow("typed, unchecked, no store")
        << "abc" << "api" << true << "new pw" << "False" << none << Store::None << "" << none << "new pw" << true
        << LogLines{"1003 Can't find item keychain: no secret store is available"} << QStringList{} << false;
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
    QTest::newRow("blanks trimmed but not from the password")
        << "  abc \t" << " api " << true << "  p w  " << "True" << "old" << Store::Working << "MacOS Keychain"
        << "  p w  " << "" << false << LogLines{} << QStringList{} << false;
    QTest::newRow("200 characters, not ASCII") << "abc" << "api" << true << longPassword << "True" << "old"
                                               << Store::Working << "MacOS Keychain" << longPassword << "" << false
                                               << LogLines{} << QStringList{} << false;
}

void ApiPanelTest::savePrefs()
{
    QFETCH(QString, shortCode);
    QFETCH(QString, user);
    QFETCH(bool, typed);
    QFETCH(QString, password);
    QFETCH(QString, saveSetting);
    QFETCH(QString, oldItem);
    QFETCH(Store, storeKind);

    start({"save_api_token=" + saveSetting, QString("api_token=") + (oldItem.isNull() ? "" : "MacOS Keychain")});
    if (!oldItem.isNull())
        store()->items.insert(SecretStore::apiPasswordKey(), oldItem);
    store()->available = storeKind != Store::Refusing;
    store()->present = storeKind != Store::NoKeychain;
    if (storeKind == Store::None)
        app()->setSecretStore(nullptr);

    m_panel = std::make_unique<APIContainerControl>();
    m_panel->Event_Open();
    field(m_panel.get(), "TextField1")->setText(shortCode);
    field(m_panel.get(), "TextField2")->setText(user);
    if (typed)
        field(m_panel.get(), "PasswordTextField")->setText(password);

    LogRecorder log;
    m_panel->SavePrefs();

    QCOMPARE(app()->GetPref("short_code"), QString("abc"));
    QCOMPARE(app()->GetPref("api_username"), QString("api"));
    QTEST(app()->GetPref("api_token"), "marker");
    QFETCH(QString, item);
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
        QVERIFY(!allSettingValues().contains(password));
        for (const QString &line : log.lines)
            QVERIFY(!line.contains(password));
    }
    store()->available = true;
    store()->present = true;
    app()->setSecretStore(std::shared_ptr<SecretStore>(app()->memoryStore(), [](SecretStore *) {}));
}

void ApiPanelTest::refusedPassword_isToldOncePerTyping_data()
{
    QTest::addColumn<Store>("storeKind");
    QTest::addColumn<QString>("message");
    QTest::newRow("store refuses") << Store::Refusing << "Can't find item: No keyring is available";
    QTest::newRow("no store") << Store::None << "You don't have a key chain.";
}

// Every Update Cached Data and every close of the window saves; a password the
// store would not take is kept in memory, and said so once.
void ApiPanelTest::refusedPassword_isToldOncePerTyping()
{
    QFETCH(Store, storeKind);
    QFETCH(QString, message);
    start({"save_api_token=True"});
    store()->available = storeKind != Store::Refusing;
    if (storeKind == Store::None)
        app()->setSecretStore(nullptr);
    QWidget host;
    auto *panel = new APIContainerControl(&host);
    host.show();
    panel->Event_Open();
    field(panel, "PasswordTextField")->setText("first pw");

    panel->SavePrefs();
    panel->SavePrefs();
    panel->Event_Close();
    QCOMPARE(m_dialogs->messages, QStringList{message});
    QCOMPARE(app()->api_token, QString("first pw"));
    QCOMPARE(app()->GetAPIToken(), QString("first pw"));

    // A password typed anew is a new attempt, told again when refused.
    field(panel, "PasswordTextField")->setText("second pw");
    panel->SavePrefs();
    panel->Event_Close();
    QCOMPARE(m_dialogs->messages, (QStringList{message, message}));
    QCOMPARE(app()->GetAPIToken(), QString("second pw"));

    // Once the store works, the next typed password goes there.
    store()->available = true;
    app()->setSecretStore(std::shared_ptr<SecretStore>(app()->memoryStore(), [](SecretStore *) {}));
    field(panel, "PasswordTextField")->setText("third pw");
    panel->SavePrefs();
    QCOMPARE(m_dialogs->messages.size(), 2);
    QCOMPARE(store()->items.value(SecretStore::apiPasswordKey()), QString("third pw"));
    QCOMPARE(app()->GetPref("api_token"), QString("MacOS Keychain"));
}

void ApiPanelTest::open_data()
{
    QTest::addColumn<QString>("setupDone");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("item"); // null: none
    QTest::addColumn<QString>("saveSetting");
    QTest::addColumn<QString>("shownCode");
    QTest::addColumn<QString>("shownPassword");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<LogLines>("log");

    // On the first run the settings are those a run that quit during setup
    // saved (none on a new database).
    QTest::newRow("first run, no item") << "False" << "" << QString() << "False" << "abc" << "" << false << false
                                        << LogLines{"1006 Can't find item: Entry not found"};
    QTest::newRow("first run, item of an earlier installation")
        << "False" << "" << "kept" << "False" << "abc" << "kept" << true << false << LogLines{};
    QTest::newRow("after setup, kept in the store")
        << "True" << "MacOS Keychain" << "kept" << "True" << "abc" << "MacOS Keychain" << false << true << LogLines{};
    QTest::newRow("after setup, kept in memory")
        << "True" << "" << QString() << "False" << "abc" << "" << false << false << LogLines{};
    QTest::newRow("save setting empty") << "True" << "" << QString() << "" << "abc" << "" << false << false << LogLines{};
    QTest::newRow("save setting odd") << "True" << "" << QString() << "yes" << "abc" << "" << false << true << LogLines{};
}

void ApiPanelTest::open()
{
    QFETCH(QString, setupDone);
    QFETCH(QString, marker);
    QFETCH(QString, item);
    QFETCH(QString, saveSetting);
    start({"setup_done=" + setupDone, "api_token=" + marker, "save_api_token=" + saveSetting, "short_code=abc",
           "api_username=api"});
    if (!item.isNull())
        store()->items.insert(SecretStore::apiPasswordKey(), item);

    LogRecorder log;
    m_panel = std::make_unique<APIContainerControl>();
    m_panel->Event_Open();

    QLineEdit *password = field(m_panel.get(), "PasswordTextField");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QTEST(field(m_panel.get(), "TextField1")->text(), "shownCode");
    QCOMPARE(field(m_panel.get(), "TextField2")->text(), QString("api"));
    QTEST(password->text(), "shownPassword");
    QTEST(m_panel->api_password_changed, "flag");
    QTEST(m_panel->SavePasswordCheckBox->isChecked(), "checked");
    QTEST(log.lines, "log");
    QCOMPARE(m_panel->DataCacheLabel->text(), QString("Last data cached: Never"));
    QCOMPARE(m_panel->RecordCountLabel->text(), QString("Person Records: 0"));
    QCOMPARE(m_panel->CancelCacheLabel->text(), QString());
    QCOMPARE(m_panel->CancelCacheLabel->font().pointSize(), 10);
    // Opening shows the stored choice without writing it.
    QCOMPARE(app()->GetPref("save_api_token"), saveSetting);
}

void ApiPanelTest::checkBox_writesAtOnce()
{
    start();
    m_panel = std::make_unique<APIContainerControl>();
    m_panel->Event_Open();
    QVERIFY(!m_panel->SavePasswordCheckBox->isChecked());
    QTest::mouseClick(m_panel->SavePasswordCheckBox, Qt::LeftButton, {}, QPoint(5, 10));
    QCOMPARE(app()->GetPref("save_api_token"), QString("True"));
    QTest::mouseClick(m_panel->SavePasswordCheckBox, Qt::LeftButton, {}, QPoint(5, 10));
    QCOMPARE(app()->GetPref("save_api_token"), QString("False"));
    // A click alone moves no password.
    QVERIFY(!m_panel->api_password_changed);
    QVERIFY(!store()->items.contains(SecretStore::apiPasswordKey()));
}

void ApiPanelTest::activate_refreshesTheLabels()
{
    start();
    m_panel = std::make_unique<APIContainerControl>();
    m_panel->Event_Open();
    app()->SetPref("last_data_cache_timestamp", "12/12/26, 8:15 PM");
    for (int i = 0; i < 1234; ++i)
        DirectoryFixture::addPerson(*app()->DB, {.first = "A", .last = "B", .key = QString::number(i)});
    QCOMPARE(m_panel->RecordCountLabel->text(), QString("Person Records: 0"));
    m_panel->Event_Activate();
    QCOMPARE(m_panel->DataCacheLabel->text(), QString("Last data cached: 12/12/26, 8:15 PM"));
    QCOMPARE(m_panel->RecordCountLabel->text(), QString("Person Records: 1234"));
}

void ApiPanelTest::update_withoutCredentials_savesThenRefuses()
{
    start({"save_api_token=False"});
    m_panel = std::make_unique<APIContainerControl>();
    m_panel->Event_Open();
    field(m_panel.get(), "TextField2")->setText(" api ");
    field(m_panel.get(), "PasswordTextField")->setText("pw");
    QTest::mouseClick(m_panel->UpdateCacheButton, Qt::LeftButton);
    QCOMPARE(m_dialogs->messages, QStringList{"You must have your API credentials filled out to proceed."});
    QCOMPARE(app()->GetPref("api_username"), QString("api"));
    QCOMPARE(app()->api_token, QString("pw"));
    QVERIFY(m_panel->UpdateCacheButton->isEnabled());
}

void ApiPanelTest::close_savesOnlyAVisiblePanel()
{
    start();
    QWidget host;
    auto *panel = new APIContainerControl(&host);
    panel->Event_Open();
    field(panel, "TextField1")->setText("hidden");
    panel->Event_Close();
    QCOMPARE(app()->GetPref("short_code"), QString());

    host.show();
    field(panel, "TextField1")->setText("shown");
    panel->Event_Close();
    QCOMPARE(app()->GetPref("short_code"), QString("shown"));
}

void ApiPanelTest::prefWindow_showsThePanelOnItsFirstTab()
{
    start({"short_code=abc"});
    PrefWindow *window = PrefWindow::instance();
    window->Show();
    auto *tabs = window->findChild<QTabWidget *>("TabPanel1");
    QVERIFY(tabs);
    QCOMPARE(tabs->tabText(0), QString("API"));
    auto *panel = tabs->widget(0)->findChild<APIContainerControl *>();
    QVERIFY(panel);
    QCOMPARE(field(panel, "TextField1")->text(), QString("abc"));
    field(panel, "TextField1")->setText("xyz");
    window->close();
    QCOMPARE(app()->GetPref("short_code"), QString("xyz"));
}

void ApiPanelTest::controls_atCreation()
{
    start();
    m_panel = std::make_unique<APIContainerControl>();
    QCOMPARE(m_panel->size(), QSize(592, 295));
    auto *bar = m_panel->findChild<QProgressBar *>("ProgressBar2");
    QCOMPARE(bar->geometry(), QRect(0, 279, 592, 16));
    QVERIFY(bar->isHidden());
    QCOMPARE(bar->maximum(), 4);
    QVERIFY(m_panel->ProgressWheel1->isHidden());
    QCOMPARE(m_panel->UpdateCacheButton->text(), QString("Update Cached Data"));
    QVERIFY(!m_panel->UpdateCacheButton->isDefault() && !m_panel->UpdateCacheButton->autoDefault());
    QCOMPARE(m_panel->SavePasswordCheckBox->text(), APIContainerControl::SavePasswordCaption());
    // Tab moves through the fields, the check box and the button, in that order.
    QStringList order;
    QWidget *w = field(m_panel.get(), "TextField1");
    for (int i = 0; i < 5; ++i, w = w->nextInFocusChain()) {
        while (w->focusPolicy() == Qt::NoFocus)
            w = w->nextInFocusChain();
        order << w->objectName();
    }
    QCOMPARE(order, (QStringList{"TextField1", "TextField2", "PasswordTextField", "SavePasswordCheckBox",
                                 "UpdateCacheButton"}));
}

TESSORIN_APP_TEST_MAIN(ApiPanelTest)
#include "tst_apipanel.moc"
