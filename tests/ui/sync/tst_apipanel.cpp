// The API panel: its controls, what opening and activating it show, the check
// box, "Update Cached Data" without credentials or in a build without the API
// address, the status controls drawn from a run's events, closing it, and its
// place in the preferences window.
#include "ApiPanelFixture.h"

#include "core/secrets/SecretStore.h"
#include "core/storage/Database.h"
#include "core/storage/PersonCount.h"
#include "support/DirectoryFixture.h"
#include "support/MemorySecretStore.h"
#include "support/TestApp.h"
#include "ui/settings/PrefWindow.h"
#include "ui/sync/BusyWheel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace ApiPanelTesting;

// Qt Test class over the panel fixture; protected inheritance gives each slot the fixture's
// start(), field(), store(), app(), m_panel and m_dialogs. Qt Test runs the private slots in the
// order declared and calls init before and cleanup after every test function and every data row.
class ApiPanelTest : public QObject, protected ApiPanelFixture
{
    Q_OBJECT

private Q_SLOTS:
    // Set-up is repeated for every data row, so each row of open starts from the state initTest
    // builds and not from the previous row's panel.
    void init() { initTest(); }
    void cleanup() { cleanupTest(); }
    void open_data();
    void open();
    void checkBox_writesAtOnce();
    void activate_refreshesTheLabels();
    void update_withoutCredentials_savesThenRefuses();
    void update_inABuildWithoutTheApiAddress_saysSoFirst_data();
    void update_inABuildWithoutTheApiAddress_saysSoFirst();
    void statusControls_drawARecordedRun();
    void close_savesOnlyAVisiblePanel();
    void prefWindow_showsThePanelOnItsFirstTab();
    void controls_atCreation();
};

void ApiPanelTest::open_data()
{
    // Each row's setupDone, marker and saveSetting become the setup_done, api_token and
    // save_api_token preferences before the panel opens; the remaining columns are what the panel
    // must then show.
    QTest::addColumn<QString>("setupDone");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("item"); // null: none
    QTest::addColumn<QString>("saveSetting");
    QTest::addColumn<QString>("shownCode");
    QTest::addColumn<QString>("shownPassword");
    // flag is the expected api_password_changed, and checked is the expected state of the
    // save-password box.
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<LogLines>("log");

    // On the first run the settings are those a run that quit during setup
    // saved (none on a new database).
    QTest::newRow("first run, no item") << "False" << "" << QString() << "False" << "abc" << "" << false << false
                                        << LogLines{"1006 Can't find item: Entry not found"};
    // With setup not done and an item already in the store, the field shows the item and the panel
    // marks the password as changed although nothing was typed; the box stays clear because
    // save_api_token is False.
    QTest::newRow("first run, item of an earlier installation")
        << "False" << "" << "kept" << "False" << "abc" << "kept" << true << false << LogLines{};
    // With the store marker in api_token, the password field is expected to show that api_token
    // text itself, not the stored item "kept", and nothing is logged.
    QTest::newRow("after setup, kept in the store")
        << "True" << "MacOS Keychain" << "kept" << "True" << "abc" << "MacOS Keychain" << false << true << LogLines{};
    // Unlike the first-run row without an item, this row expects an empty log: a finished setup
    // with an empty api_token writes no not-found line.
    QTest::newRow("after setup, kept in memory")
        << "True" << "" << QString() << "False" << "abc" << "" << false << false << LogLines{};
    // Together with the next row: "" and "False" leave the box clear, while "True" and the
    // unexpected "yes" both tick it.
    QTest::newRow("save setting empty") << "True" << "" << QString() << "" << "abc" << "" << false << false << LogLines{};
    QTest::newRow("save setting odd") << "True" << "" << QString() << "yes" << "abc" << "" << false << true << LogLines{};
}

void ApiPanelTest::open()
{
    QFETCH(QString, setupDone);
    QFETCH(QString, marker);
    QFETCH(QString, item);
    QFETCH(QString, saveSetting);
    // start takes "key=value" strings; short_code and api_username are the same in every row,
    // which is why TextField1 and TextField2 are compared against fixed text.
    start({"setup_done=" + setupDone, "api_token=" + marker, "save_api_token=" + saveSetting, "short_code=abc",
           "api_username=api"});
    // A non-null value, even an empty one, is put in the store under the API password key.
    if (!item.isNull())
        store()->items.insert(SecretStore::apiPasswordKey(), item);

    // The recorder is made before Event_Open so that it catches the log lines opening writes.
    LogRecorder log;
    m_panel = std::make_unique<APIContainerControl>();
    m_panel->Event_Open();

    QLineEdit *password = field(m_panel.get(), "PasswordTextField");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // QTEST compares against the column of that name in the current row, so these checks vary by
    // row while the QCOMPARE lines must hold for every row.
    QTEST(field(m_panel.get(), "TextField1")->text(), "shownCode");
    QCOMPARE(field(m_panel.get(), "TextField2")->text(), QString("api"));
    QTEST(password->text(), "shownPassword");
    QTEST(m_panel->api_password_changed, "flag");
    QTEST(m_panel->SavePasswordCheckBox->isChecked(), "checked");
    QTEST(log.lines, "log");
    // Opening on the fixture's empty database gives the never-cached text and a zero count in
    // every row.
    QCOMPARE(m_panel->DataCacheLabel->text(), QString("Last data cached: Never"));
    QCOMPARE(m_panel->RecordCountLabel->text(), QString("Person Records: 0"));
    QCOMPARE(m_panel->CancelCacheLabel->text(), QString());
    // The cancel hint is empty until a sync starts, but its 10-point font is checked here, before
    // any run.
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
    // The click lands at a fixed point near the box's left edge rather than the widget's centre.
    // Each click writes save_api_token at once, with no SavePrefs call in between.
    QTest::mouseClick(m_panel->SavePasswordCheckBox, Qt::LeftButton, {}, QPoint(5, 10));
    QCOMPARE(app()->GetPref("save_api_token"), QString("True"));
    QTest::mouseClick(m_panel->SavePasswordCheckBox, Qt::LeftButton, {}, QPoint(5, 10));
    QCOMPARE(app()->GetPref("save_api_token"), QString("False"));
    // A click alone moves no password.
    QVERIFY(!m_panel->api_password_changed);
    // After both clicks the fixture's store still has no entry under the password key.
    QVERIFY(!store()->items.contains(SecretStore::apiPasswordKey()));
}

void ApiPanelTest::activate_refreshesTheLabels()
{
    start();
    m_panel = std::make_unique<APIContainerControl>();
    m_panel->Event_Open();
    // The timestamp and the persons are added after Event_Open, so the labels shown at open keep
    // the old values until activation reads them again.
    app()->SetPref("last_data_cache_timestamp", "12/12/26, 8:15 PM");
    // Each person gets a distinct key from its index, giving 1234 rows.
    for (int i = 0; i < 1234; ++i)
        DirectoryFixture::addPerson(*app()->DB, {.first = "A", .last = "B", .key = QString::number(i)});
    // As a sync's end does: the persons are counted where the directory changes.
    app()->personCount().Recount();
    // Recounting alone leaves the panel's label at 0; only Event_Activate picks up the new count.
    QCOMPARE(m_panel->RecordCountLabel->text(), QString("Person Records: 0"));
    m_panel->Event_Activate();
    QCOMPARE(m_panel->DataCacheLabel->text(), QString("Last data cached: 12/12/26, 8:15 PM"));
    QCOMPARE(m_panel->RecordCountLabel->text(), QString("Person Records: 1234"));
}

void ApiPanelTest::update_withoutCredentials_savesThenRefuses()
{
    TestHooks hooks;
    // A base URL is set so that the missing-address message cannot be the answer; the refusal
    // comes from the empty TextField1, as start sets no short_code.
    hooks.services().apiBaseUrl = "https://127.0.0.1:1";
    start({"save_api_token=False"});
    m_panel = std::make_unique<APIContainerControl>();
    m_panel->Event_Open();
    // The user name is typed with spaces around it and is saved trimmed, as the api_username check
    // shows.
    field(m_panel.get(), "TextField2")->setText(" api ");
    field(m_panel.get(), "PasswordTextField")->setText("pw");
    QTest::mouseClick(m_panel->UpdateCacheButton, Qt::LeftButton);
    QCOMPARE(m_dialogs->messages, QStringList{"You must have your API credentials filled out to proceed."});
    QCOMPARE(app()->GetPref("api_username"), QString("api"));
    // With save_api_token False the typed password is held in app()->api_token.
    QCOMPARE(app()->api_token, QString("pw"));
    // The button remains enabled, so the refusal started no sync.
    QVERIFY(m_panel->UpdateCacheButton->isEnabled());
}

void ApiPanelTest::update_inABuildWithoutTheApiAddress_saysSoFirst_data()
{
    QTest::addColumn<QString>("shortCode");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("empty fields") << "" << "" << "";
    QTest::newRow("user name only") << "" << "api" << "";
    QTest::newRow("all three") << "abc" << "api" << "pw";
}

// Without the address no sync can ever run: "Update Cached Data" says so first,
// whatever the fields hold, and keeps what was typed.
void ApiPanelTest::update_inABuildWithoutTheApiAddress_saysSoFirst()
{
    QFETCH(QString, shortCode);
    QFETCH(QString, user);
    QFETCH(QString, password);
    TestHooks hooks;
    // The hooks object is local to this test function; the panel reads its address from the hooks'
    // services.
    hooks.services().apiBaseUrl.clear();
    start({"save_api_token=False"});
    m_panel = std::make_unique<APIContainerControl>();
    m_panel->Event_Open();
    field(m_panel.get(), "TextField1")->setText(shortCode);
    field(m_panel.get(), "TextField2")->setText(user);
    field(m_panel.get(), "PasswordTextField")->setText(password);
    QTest::mouseClick(m_panel->UpdateCacheButton, Qt::LeftButton);

    QCOMPARE(m_dialogs->messages,
             QStringList{"Updating the directory is not set up in this copy of Tessorin.\nIt was built without the "
                         "school's API address, the build setting TESSORIN_API_BASE_URL."});
    // The typed values, none of which has outer spaces, are stored under short_code and
    // api_username even though no sync starts.
    QCOMPARE(app()->GetPref("short_code"), shortCode);
    QCOMPARE(app()->GetPref("api_username"), user);
    QVERIFY(m_panel->UpdateCacheButton->isEnabled());
}

void ApiPanelTest::close_savesOnlyAVisiblePanel()
{
    start();
    // The host is not shown at first, so the panel it owns is not visible; the host also deletes
    // the panel when it goes out of scope.
    QWidget host;
    auto *panel = new APIContainerControl(&host);
    panel->Event_Open();
    field(panel, "TextField1")->setText("hidden");
    // Closing while not visible writes nothing: short_code is still empty.
    panel->Event_Close();
    QCOMPARE(app()->GetPref("short_code"), QString());

    // Showing the host makes the child panel visible, and the same Event_Close now saves the
    // field.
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
    // The field is filled from the short_code given to start.
    QCOMPARE(field(panel, "TextField1")->text(), QString("abc"));
    field(panel, "TextField1")->setText("xyz");
    // Closing the window, not calling the panel directly, is what has to save the edited field.
    window->close();
    QCOMPARE(app()->GetPref("short_code"), QString("xyz"));
}

void ApiPanelTest::controls_atCreation()
{
    start();
    m_panel = std::make_unique<APIContainerControl>();
    QCOMPARE(m_panel->size(), QSize(592, 295));
    auto *bar = m_panel->findChild<QProgressBar *>("ProgressBar2");
    // The bar spans the panel's full width and its bottom 16 pixels: 279 + 16 = 295, the panel's
    // height.
    QCOMPARE(bar->geometry(), QRect(0, 279, 592, 16));
    QVERIFY(bar->isHidden());
    // At creation the maximum is 4; SyncStarted later sets it to the run's step count, 6 in the
    // status test.
    QCOMPARE(bar->maximum(), 4);
    QVERIFY(m_panel->ProgressWheel1->isHidden());
    QCOMPARE(m_panel->UpdateCacheButton->text(), QString("Update Cached Data"));
    // Neither flag is set, so the button gets no default-button treatment in a dialog that holds
    // it.
    QVERIFY(!m_panel->UpdateCacheButton->isDefault() && !m_panel->UpdateCacheButton->autoDefault());
    QCOMPARE(m_panel->SavePasswordCheckBox->text(), APIContainerControl::SavePasswordCaption());
    // Tab moves through the fields, the check box and the button, in that order.
    QStringList order;
    QWidget *w = field(m_panel.get(), "TextField1");
    // Five steps collect five names; before each one is recorded, widgets with Qt::NoFocus, such
    // as labels, are skipped, so only focusable controls appear in the list.
    for (int i = 0; i < 5; ++i, w = w->nextInFocusChain()) {
        while (w->focusPolicy() == Qt::NoFocus)
            w = w->nextInFocusChain();
        order << w->objectName();
    }
    QCOMPARE(order, (QStringList{"TextField1", "TextField2", "PasswordTextField", "SavePasswordCheckBox",
                                 "UpdateCacheButton"}));
}

void ApiPanelTest::statusControls_drawARecordedRun()
{
    start();
    m_panel = std::make_unique<APIContainerControl>();
    m_panel->Event_Open();
    auto *bar = m_panel->findChild<QProgressBar *>("ProgressBar2");
    // Busy means the button is disabled and both the bar and the wheel are shown; it is checked
    // after SyncStarted, and idle after SyncEnded.
    const auto busy = [&] {
        return !m_panel->UpdateCacheButton->isEnabled() && !bar->isHidden() && !m_panel->ProgressWheel1->isHidden();
    };
    // Idle also requires the cancel hint cleared and the bar reset to 0, so anything a run leaves
    // behind fails it.
    const auto idle = [&] {
        return m_panel->UpdateCacheButton->isEnabled() && bar->isHidden() && m_panel->ProgressWheel1->isHidden()
            && m_panel->CancelCacheLabel->text().isEmpty() && bar->value() == 0;
    };

    // A run that is cancelled, keeping the directory of an earlier one.
    m_panel->SyncStarted(6);
    // The resource name takes the place of the person count label during the run.
    m_panel->ResourceLoading("students");
    // Progress 3 with 6 steps puts the bar halfway.
    m_panel->SyncProgress(3);
    QVERIFY(busy());
    QCOMPARE(m_panel->DataCacheLabel->text(), QString("Last data cached: Sync in progress"));
    QCOMPARE(m_panel->RecordCountLabel->text(), QString("Loading: students"));
    QCOMPARE(m_panel->CancelCacheLabel->text(), APIContainerControl::CancelHint());
    QCOMPARE(bar->maximum(), 6);
    QCOMPARE(bar->value(), 3);
    // A count past the run's steps shows the bar full.
    m_panel->SyncProgress(9);
    QCOMPARE(bar->value(), 6);
    // Kept carries the timestamp and person count the labels return to; its third value is false
    // here, where an outcome line appears, and true in the failed run below, where none does.
    m_panel->SyncEnded(SyncEnd{SyncEnd::Outcome::Canceled, SyncEnd::Kept{"old time", 1, false}});
    QVERIFY(idle());
    QCOMPARE(m_panel->DataCacheLabel->text(), QString("Last data cached: old time"));
    QCOMPARE(m_panel->RecordCountLabel->text(), QString("Person Records: 1"));
    // The line joins the outcome with the kept timestamp.
    QCOMPARE(m_panel->SyncOutcomeLabel->text(), QString("Update canceled: the directory of old time is still in use."));

    // The next run starts without the line, and completes.
    m_panel->SyncStarted(6);
    QVERIFY(busy());
    // Starting a run clears the previous run's outcome line.
    QCOMPARE(m_panel->SyncOutcomeLabel->text(), QString());
    // SyncCompleted supplies the new timestamp and count, and a Completed end with no Kept value
    // leaves them showing.
    m_panel->SyncCompleted("12/12/26, 9:30 PM", 5);
    m_panel->SyncEnded(SyncEnd{SyncEnd::Outcome::Completed, std::nullopt});
    QVERIFY(idle());
    QCOMPARE(m_panel->DataCacheLabel->text(), QString("Last data cached: 12/12/26, 9:30 PM"));
    QCOMPARE(m_panel->RecordCountLabel->text(), QString("Person Records: 5"));
    QCOMPARE(m_panel->SyncOutcomeLabel->text(), QString());

    // A failed first run, with nothing ever cached: no line, and the time as stored.
    m_panel->SyncStarted(6);
    // Only SyncStarted comes before this end, so the labels are drawn from Kept alone.
    m_panel->SyncEnded(SyncEnd{SyncEnd::Outcome::Failed, SyncEnd::Kept{"Never", 0, true}});
    QVERIFY(idle());
    QCOMPARE(m_panel->DataCacheLabel->text(), QString("Last data cached: Never"));
    QCOMPARE(m_panel->RecordCountLabel->text(), QString("Person Records: 0"));
    QCOMPARE(m_panel->SyncOutcomeLabel->text(), QString());
}

TESSORIN_APP_TEST_MAIN(ApiPanelTest)
#include "tst_apipanel.moc"
