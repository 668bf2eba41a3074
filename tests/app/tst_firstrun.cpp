// A new user's first run, end to end, as the README tells it: no database, the
// agreement, the setup assistant with a first sync against the directory server
// (started here as a process, trusted only through the CA it printed), the
// search window finding a served person; then a second start. Runs inside a
// private Secret Service, which keeps the API password.
#include "DirectoryServerProcess.h"
#include "SyntheticSchool.h"

#include "core/net/ServiceConfig.h"
#include "core/search/ResultListModel.h"
#include "core/secrets/KeychainSecretStore.h"
#include "core/storage/Database.h"
#include "core/storage/LocalDatabase.h"
#include "support/CurrentTestApp.h"
#include "support/StoredSettings.h"
#include "support/TestHooks.h"
#include "support/WindowTesting.h"
#include "ui/firstrun/EULAWindow.h"
#include "ui/firstrun/SetupWindow.h"
#include "ui/search/Window1.h"
#include "ui/settings/PrefWindow.h"
#include "ui/sync/APIContainerControl.h"
#include "support/Window1TestAccess.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace WindowTesting;

namespace {

constexpr int People = 400;
constexpr int Courses = 20;
constexpr int Classes = 40;
constexpr quint32 Seed = 4242;

QLineEdit *field(QWidget *panel, const char *name)
{
    return panel->findChild<QLineEdit *>(QLatin1String(name));
}

void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

qint64 count(const char *table)
{
    return app()->DB->scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).toLongLong();
}

} // namespace

class FirstRunTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void firstRun_reachesASearchableDirectory();
    void secondStart_goesStraightToSearchWithTheStoredPassword();

private:
    // A faculty member the default sync choices fetch, with a plain last name.
    SyntheticSchool::Person servedPerson() const;
    void searchFinds(const SyntheticSchool::Person &person);

    DirectoryServerProcess m_server;
    std::shared_ptr<KeychainSecretStore> m_store = std::make_shared<KeychainSecretStore>();
    RecordedSeams *m_seams = nullptr;
    std::optional<TestHooks> m_hooks;
};

void FirstRunTest::initTestCase()
{
    QVERIFY2(m_server.start({"--people", QString::number(People), "--courses", QString::number(Courses), "--classes",
                             QString::number(Classes), "--seed", QString::number(Seed)}),
             qPrintable(m_server.error()));
    m_hooks.emplace();
    ServiceConfig &config = m_hooks->services();
    config.apiBaseUrl = m_server.baseUrl();
    config.extraCaFile = m_server.caFile();
    app()->setSecretStore(m_store);
    app()->removeData();
}

void FirstRunTest::init()
{
    m_seams = new RecordedSeams;
}

void FirstRunTest::cleanup()
{
    delete m_seams;
    m_seams = nullptr;
}

SyntheticSchool::Person FirstRunTest::servedPerson() const
{
    const SyntheticSchool school(People, Courses, Classes, Seed);
    for (const SyntheticSchool::Person &p : school.people()) {
        const bool plain = !p.lastName.isEmpty() && std::all_of(p.lastName.cbegin(), p.lastName.cend(), [](QChar c) {
            return c.isLetter() && c.unicode() < 128;
        });
        if (p.role == SyntheticSchool::Role::FacStaff && plain
            && (p.facStaffRoles.contains(1) || p.facStaffRoles.contains(2)))
            return p;
    }
    return {};
}

void FirstRunTest::searchFinds(const SyntheticSchool::Person &person)
{
    Window1 *main = Window1::instance();
    QVERIFY(bringToFront(main));
    QTRY_COMPARE(QApplication::focusWidget(), main->SearchComboBox);
    type(main, person.lastName);
    const QString key = QString::number(person.personPk);
    const ResultListModel *model = Window1TestAccess::ListModel(main);
    QTRY_VERIFY(std::any_of(model->rows().cbegin(), model->rows().cend(),
                            [&](const ResultRow &row) { return row.key == key; }));
}

void FirstRunTest::firstRun_reachesASearchableDirectory()
{
    const SyntheticSchool::Person person = servedPerson();
    QVERIFY(person.personPk != 0);

    // No database yet: the agreement is the one window on screen.
    app()->Event_Open();
    QVERIFY(EULAWindow::exists() && EULAWindow::instance()->isVisible());
    QVERIFY(!Window1::instance()->isVisible());
    QVERIFY(bringToFront(EULAWindow::instance()));
    press(EULAWindow::instance(), Qt::Key_Return);

    SetupWindow *setup = SetupWindow::instance();
    QVERIFY(setup->isVisible());
    QVERIFY(bringToFront(setup));
    press(setup, Qt::Key_Return);
    QCOMPARE(setup->PagePanel1->currentIndex(), 1);

    APIContainerControl *panel = setup->apiContainerControl;
    QTRY_COMPARE(QApplication::focusWidget(), field(panel, "TextField1"));
    typeInto(field(panel, "TextField1"), m_server.shortCode());
    typeInto(field(panel, "TextField2"), m_server.user());
    // A mistyped password first: the sync is refused and the page stays usable.
    typeInto(field(panel, "PasswordTextField"), m_server.password() + "x");
    QTest::mouseClick(panel->SavePasswordCheckBox, Qt::LeftButton);
    QVERIFY(panel->SavePasswordCheckBox->isChecked());
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);
    QCOMPARE(m_seams->dialogs.messages,
             QStringList({"Invalid API username or token. Please confirm these values."}));
    QCOMPARE(count("people"), 0);
    QVERIFY(!setup->PushButton2->isEnabled());
    QVERIFY(setup->isVisible());
    QVERIFY(panel->UpdateCacheButton->isEnabled());
    QVERIFY(field(panel, "PasswordTextField")->isEnabled());

    // Escape during the sync cancels the sync, not the assistant.
    typeInto(field(panel, "PasswordTextField"), m_server.password());
    // (Pressed once the sync is loading: storing the password may turn the event
    // loop before the sync begins.)
    QTimer whileLoading;
    connect(&whileLoading, &QTimer::timeout, setup, [&] {
        if (panel->RecordCountLabel->text().startsWith("Loading: ")) {
            whileLoading.stop();
            press(setup, Qt::Key_Escape);
        }
    });
    whileLoading.start(1);
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);
    QCOMPARE(panel->DataCacheLabel->text(), QString("Last data cached: Canceled"));
    QCOMPARE(count("people"), 0);
    QVERIFY(setup->isVisible());
    QCOMPARE(setup->PagePanel1->currentIndex(), 1);
    QVERIFY(!setup->PushButton2->isEnabled());

    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);
    QCOMPARE(m_seams->dialogs.messages.size(), 1);
    QVERIFY(app()->reports.isEmpty());
    QVERIFY(count("people") > 0);
    QCOMPARE(count("courses"), Courses);
    QCOMPARE(count("classes"), Classes);
    QVERIFY(setup->PushButton2->isEnabled());
    QVERIFY(app()->GetPref("last_data_cache_timestamp") != "Never");

    // The password went to the secret store, and into no setting.
    QCOMPARE(app()->GetPref("save_api_token"), QString("True"));
    QCOMPARE(app()->GetPref("api_token"), QString("MacOS Keychain"));
    QCOMPARE(m_store->read(SecretStore::apiPasswordKey()).value, m_server.password());
    QVERIFY(!StoredSettings::values(*app()->DB).contains(m_server.password()));

    QTest::mouseClick(setup->PushButton2, Qt::LeftButton);
    QCOMPARE(setup->PagePanel1->currentIndex(), 2);
    QTest::mouseClick(setup->PushButton1, Qt::LeftButton);
    QCOMPARE(app()->GetPref("setup_done"), QString("True"));
    QVERIFY(!setup->isVisible());
    QVERIFY(Window1::instance()->isVisible());
    searchFinds(person);
}

void FirstRunTest::secondStart_goesStraightToSearchWithTheStoredPassword()
{
    // A new start of the program: nothing of the last run is in memory.
    app()->restart();
    QVERIFY(app()->api_token.isEmpty());
    app()->Event_Open();
    QVERIFY(!EULAWindow::exists());
    QVERIFY(!SetupWindow::exists());
    QVERIFY(Window1::instance()->isVisible());
    QCOMPARE(app()->GetAPIToken(), m_server.password());
    searchFinds(servedPerson());

    // A new sync from the preferences reads the password from the store.
    const int served = m_server.requests().size();
    app()->DB->execute("DELETE FROM people");
    PrefWindow::instance()->Show();
    APIContainerControl *panel = PrefWindow::instance()->APIContainerControl1;
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);
    QVERIFY(m_server.requests().size() > served);
    QVERIFY(count("people") > 0);
    QVERIFY(m_seams->dialogs.messages.isEmpty());
    QVERIFY(app()->reports.isEmpty());
}

TESSORIN_APP_TEST_MAIN(FirstRunTest)
#include "tst_firstrun.moc"
