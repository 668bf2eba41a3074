/*
 * Drives the main search window through Qt Test, checking what it does when it opens, activates,
 * shows, takes clicks, drags, menu commands and keystrokes, and closes. Each test first calls
 * startReady, which builds a database with agreement and setup done, two people and one course,
 * and then reopens the program. initTestCase sets the run-wide service addresses through
 * m_runHooks. init gives each test fresh recorded seams and hooks with an empty service URL, and
 * cleanup drops both and restarts the program. Effects such as opened addresses, dialog messages
 * and clipboard copies are checked through m_seams rather than in the real world.
 */
#include "core/net/ServiceConfig.h"
#include "core/search/ResultListModel.h"
#include "core/secrets/SecretStore.h"
#include "core/storage/Database.h"
#include "support/DirectoryFixture.h"
#include "support/HttpsFakeServer.h"
#include "support/MemorySecretStore.h"
#include "support/TestApp.h"
#include "support/TestHooks.h"
#include "support/TestTls.h"
#include "support/WindowTesting.h"
#include "ui/about/AboutWindow.h"
#include "ui/search/Window1.h"
#include "ui/settings/PrefWindow.h"
#include "ui/shell/MainMenuBar.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <optional>

using namespace WindowTesting;

namespace {

// Base addresses given to the run's service config; the expected admin and portal addresses below
// are built by appending to them.
const QString kAdmin = "https://admin.example.test/";
const QString kPortals = "https://portals.example.test/";

TestApp *app()
{
    return TestApp::instance();
}

Window1 *window()
{
    return Window1::instance();
}

// Starts the program on a database whose agreement and setup are done.
void startReady(const QStringList &settings = {})
{
    // Starts from removed data and opens once so the preferences below have a database to land in.
    app()->removeData();
    app()->Event_Open();
    app()->SetPref("eula_accept", "True");
    app()->SetPref("setup_done", "True");
    app()->SetPref("short_code", "abc");
    // Each entry is "name=value", split at the first '=', and section('=', 1) keeps everything
    // after it. "update_notifications=" gives an empty value. Entries are written after the
    // defaults, so "short_code=" overrides "abc".
    for (const QString &setting : settings)
        app()->SetPref(setting.section('=', 0, 0), setting.section('=', 1));
    Database &db = *app()->DB;
    // With these rows, "lee" matches three rows (Anna Lee, Ben Leeds and Leeward Literature), and
    // "leed" matches only Ben Leeds.
    DirectoryFixture::addPerson(db, {.first = "Anna", .last = "Lee", .email = "alee@school.org", .role = "facstaff",
                                     .key = "1001", .username = "alee"});
    DirectoryFixture::addPerson(db, {.first = "Ben", .last = "Leeds", .email = "ben@home.org", .role = "parents",
                                     .key = "1002", .username = "bleeds"});
    DirectoryFixture::addCourse(db, "c-9", "LIT", "Leeward Literature");
    // Restarting and opening again makes the window start with the preferences and rows just
    // written.
    app()->restart();
    app()->Event_Open();
}

} // namespace

class Window1EventsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void open_checksForUpdatesWhenAsked_data();
    void open_checksForUpdatesWhenAsked();
    void open_buildsThePortalMenu_data();
    void open_buildsThePortalMenu();
    void activate_refreshesTheStatusBar();
    void show_refreshesTheStatusBarWithoutActivation();
    void activate_withAnEmptyCache_changesOnlyTheDataLabel();
    void requiredPrefs_stopAtTheFirstMissing_data();
    void requiredPrefs_stopAtTheFirstMissing();
    void backgroundClick_hidesTheList();
    void statusBarDrag_movesTheWindow();
    void menuCommands_actOnlyWithTheMainWindowInFront();
    void actionMenu_followsTheSelection();
    void searchCommand_hidesTheListAndFocusesTheField();
    void aboutAndPreferences_bringTheOneWindowForward();
    void closing_endsTheProgram();
    void endToEnd_keyboardOnly();

private:
    // Recorded opened addresses, dialog messages and clipboard texts; a new set is made for each
    // test.
    std::unique_ptr<RecordedSeams> m_seams;
    // Hooks of the whole run, and of the current test.
    std::optional<TestHooks> m_runHooks;
    // Both are optional so they can be emplaced and reset per run and per test.
    std::optional<TestHooks> m_hooks;
};

void Window1EventsTest::initTestCase()
{
    m_runHooks.emplace();
    ServiceConfig &config = m_runHooks->services();
    config.adminBaseUrl = kAdmin;
    config.portalsBaseUrl = kPortals;
    config.supportMailbox = "help@maker.test";
    config.extraCaFile = TestTls::trustedCaFile();
}

void Window1EventsTest::init()
{
    m_seams = std::make_unique<RecordedSeams>();
    m_hooks.emplace();
    // Each test starts with no service URL; only the update test points it at its fake server.
    m_hooks->services().serviceUrl.clear();
}

void Window1EventsTest::cleanup()
{
    m_hooks.reset();
    m_seams.reset();
    // Restarting after each test keeps window state from leaking into the next test's startReady.
    app()->restart();
}

void Window1EventsTest::open_checksForUpdatesWhenAsked_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("checked");
    // The expectations treat "TRUE" like "True", while "False" and an empty value send no check.
    QTest::newRow("True") << "True" << true;
    QTest::newRow("TRUE") << "TRUE" << true;
    QTest::newRow("False") << "False" << false;
    QTest::newRow("empty") << "" << false;
}

void Window1EventsTest::open_checksForUpdatesWhenAsked()
{
    QFETCH(QString, setting);
    QFETCH(bool, checked);
    HttpsFakeServer server;
    QVERIFY(server.listen(TestTls::serverConfiguration(TestTls::Identity::Good)));
    server.body = "no_update_needed";
    startReady({"update_notifications=" + setting});
    // The URL is set after startReady, and the program restarts and opens again so the check at
    // open goes to this server.
    m_hooks->services().serviceUrl = server.baseUrl();
    app()->restart();
    app()->Event_Open();
    // The check is sent while the window opens: a request under way is a reply
    // object of the window's connection until it has finished.
    if (checked)
        QTRY_COMPARE(server.targets.size(), 1);
    else
        QCOMPARE(window()->URLConnection2->findChildren<QNetworkReply *>().size(), 0);
    QCOMPARE(m_seams->dialogs.messages, QStringList()); // the automatic check says nothing when current
}

// The suffix list is split on commas: "a," gives an empty second item, and an empty setting gives
// no menu at all.
void Window1EventsTest::open_buildsThePortalMenu_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("none") << "" << QStringList();
    QTest::newRow("one") << "a" << QStringList({"a"});
    QTest::newRow("trailing comma") << "a," << QStringList({"a", ""});
    QTest::newRow("two") << "a,b" << QStringList({"a", "b"});
}

void Window1EventsTest::open_buildsThePortalMenu()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, items);
    startReady({"portal_sufixes=" + setting});
    QMenu *menu = window()->BevelButtonPortal->menu();
    // A menu exists only when there is at least one suffix.
    QCOMPARE(menu != nullptr, !items.isEmpty());
    if (!menu)
        return;
    QStringList got;
    // Each action carries its suffix as data, in setting order.
    for (QAction *item : menu->actions())
        got.append(item->data().toString());
    QCOMPARE(got, items);
    QCOMPARE(window()->BevelButtonPortal->popupMode(), QToolButton::MenuButtonPopup);
}

void Window1EventsTest::activate_refreshesTheStatusBar()
{
    startReady({"last_data_cache_timestamp=12/12/26 9:05 AM"});
    Database &db = *app()->DB;
    // 1232 more people plus the two from startReady give the expected 1234.
    for (int i = 0; i < 1232; ++i)
        DirectoryFixture::addPerson(db, {.first = "P", .last = QString::number(i), .key = QString::number(5000 + i)});
    QVERIFY(bringToFront(window()));
    window()->Event_Activate();
    QCOMPARE(window()->RecordCountLabel->text(), QString("Person Records: 1234"));
    QCOMPARE(window()->DataCacheLabel->text(), QString("Last data cached: 12/12/26 9:05 AM"));
}

void Window1EventsTest::show_refreshesTheStatusBarWithoutActivation()
{
    startReady({"last_data_cache_timestamp=12/12/26 9:05 AM"});
    // The window is hidden and the field and label are changed, so that show alone must restore
    // them.
    window()->hide();
    window()->SearchComboBox->setEnabled(false);
    window()->DataCacheLabel->setText("Last data cached: 12/29/20 4:35pm");
    window()->show();
    QVERIFY(window()->SearchComboBox->isEnabled());
    QCOMPARE(window()->DataCacheLabel->text(), QString("Last data cached: 12/12/26 9:05 AM"));
}

void Window1EventsTest::activate_withAnEmptyCache_changesOnlyTheDataLabel()
{
    startReady();
    // Emptying the people table leaves the search field disabled and the count label as it was.
    // Only the data label is rewritten, to "Never", because startReady sets no timestamp.
    app()->DB->execute("DELETE FROM people;");
    window()->SearchComboBox->setEnabled(false);
    window()->RecordCountLabel->setText("Loading: students");
    QVERIFY(bringToFront(window()));
    window()->Event_Activate();
    QVERIFY(!window()->SearchComboBox->isEnabled());
    QCOMPARE(window()->RecordCountLabel->text(), QString("Loading: students"));
    QCOMPARE(window()->DataCacheLabel->text(), QString("Last data cached: Never"));
}

void Window1EventsTest::requiredPrefs_stopAtTheFirstMissing_data()
{
    QTest::addColumn<QString>("shortCode");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("password");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<int>("storeReads");
    // Columns are short code, user name, whether a password is stored, the expected result, and
    // the secret-store reads. A missing short code or user name answers before the store is read,
    // so reads stay at 0, and a blank short code counts as present.
    QTest::newRow("no short code") << "" << "api" << true << false << 0;
    QTest::newRow("no user name") << "abc" << "" << true << false << 0;
    QTest::newRow("no password") << "abc" << "api" << false << false << 1;
    QTest::newRow("all present") << "abc" << "api" << true << true << 1;
    QTest::newRow("a blank counts") << " " << "api" << true << true << 1;
}

void Window1EventsTest::requiredPrefs_stopAtTheFirstMissing()
{
    QFETCH(QString, shortCode);
    QFETCH(QString, user);
    QFETCH(bool, password);
    QFETCH(bool, expected);
    QFETCH(int, storeReads);
    startReady({"short_code=" + shortCode, "api_username=" + user, "save_api_token=True"});
    MemorySecretStore *store = app()->memoryStore();
    // The key is removed and optionally re-added so that only the password column decides.
    store->items.remove(SecretStore::apiPasswordKey());
    if (password)
        store->items.insert(SecretStore::apiPasswordKey(), "secret");
    // Reads are reset after startReady so that only HasAllRequiredPrefs is counted.
    store->reads = 0;
    QCOMPARE(window()->HasAllRequiredPrefs(), expected);
    QCOMPARE(store->reads, storeReads);
}

void Window1EventsTest::backgroundClick_hidesTheList()
{
    startReady();
    QVERIFY(bringToFront(window()));
    window()->SearchComboBox->setText("lee");
    QVERIFY(window()->Listbox1->isVisible());
    // After a click at this point of the central widget, the list hides but keeps its three rows.
    QTest::mouseClick(window()->centralWidget(), Qt::LeftButton, {}, QPoint(590, 240));
    QVERIFY(!window()->Listbox1->isVisible());
    QCOMPARE(window()->ListModel->rowCount(), 3);
}

void Window1EventsTest::statusBarDrag_movesTheWindow()
{
    startReady();
    QVERIFY(bringToFront(window()));
    Window1 *w = window();
    const QPoint start = w->pos();
    QPoint at(300, 20);
    // The press at (300,20) inside GroupBox1 starts the drag.
    QTest::mousePress(w->GroupBox1, Qt::LeftButton, {}, at);
    // The bar moves with the window: each step is relative to where it now is.
    for (int step = 0; step < 10; ++step) {
        // The window moves by (3,1) after each event, so the same local point at+(3,1) is one more
        // step of (3,1) each time. The global point is mapped afresh at every step.
        QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(3, 1)), QPointF(w->GroupBox1->mapToGlobal(at + QPoint(3, 1))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->GroupBox1, &move);
    }
    QTest::mouseRelease(w->GroupBox1, Qt::LeftButton, {}, at);
    // Ten steps of (3,1) give the expected (30,10).
    QCOMPARE(w->pos() - start, QPoint(30, 10));
}

void Window1EventsTest::menuCommands_actOnlyWithTheMainWindowInFront()
{
    // The portal command takes the empty suffix even when suffixes are set up.
    startReady({"portal_sufixes=staff,family"});
    Window1 *w = window();
    QVERIFY(bringToFront(w));
    w->SearchComboBox->setFocus();
    type(w, "anna");
    press(w, Qt::Key_Down);
    press(w, Qt::Key_Return);
    QCOMPARE(w->SelectedPK(), QString("1001"));

    MainMenuBar *bar = MainMenuBar::instance();
    bar->item("SupportMenu")->trigger();
    bar->item("ActionPortal")->trigger();
    // The portal address is the username, "@", the short code and "/", so alee@abc/. The mailto
    // address comes from supportMailbox.
    QCOMPARE(m_seams->opened.addresses,
             QStringList({"mailto:help@maker.test?subject=Support Request", kPortals + "alee@abc/"}));

    // With another window in front none of the main window's commands acts.
    PrefWindow *prefs = PrefWindow::instance();
    QVERIFY(bringToFront(prefs));
    m_seams->opened.addresses.clear();
    // Each item must be disabled, and triggering it anyway must open nothing.
    for (const char *name : {"ActionPersonRecord", "ActionAIMRecord", "ActionPortal", "ActionEmail",
                             "ActionImpersonate", "ActionSearch", "SupportMenu", "AboutMenu", "PreferenceMenu"}) {
        QVERIFY2(!bar->item(name)->isEnabled(), name);
        bar->item(name)->trigger();
    }
    // The Ctrl+1 and Ctrl+L shortcuts sent to the preferences window must not reach the main
    // window either.
    press(prefs, Qt::Key_1, Qt::ControlModifier);
    press(prefs, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(m_seams->opened.addresses, QStringList());
    QVERIFY(!AboutWindow::exists());
    prefs->close();
}

void Window1EventsTest::actionMenu_followsTheSelection()
{
    startReady();
    Window1 *w = window();
    QVERIFY(bringToFront(w));
    MainMenuBar *bar = MainMenuBar::instance();
    // Builds one '1' or '0' per item, in the order listed, so "100001" means only the record item
    // and search are enabled.
    const auto enabled = [bar] {
        QString flags;
        for (const char *name : {"ActionPersonRecord", "ActionAIMRecord", "ActionPortal", "ActionEmail",
                                 "ActionImpersonate", "ActionSearch"})
            flags += bar->item(name)->isEnabled() ? '1' : '0';
        return flags;
    };
    // At start the kind is "facstaff": the five record items answer.
    QCOMPARE(enabled(), QString("111111"));

    type(w, "leew");
    press(w, Qt::Key_Down);
    press(w, Qt::Key_Return);
    QCOMPARE(w->SelectedRole(), QString("course"));
    QCOMPARE(bar->item("ActionPersonRecord")->text(), QString("Go to Course Record"));
    // With a course selected, only the record item, now reading "Course Record", and search are
    // enabled.
    QCOMPARE(enabled(), QString("100001"));

    // Clearing keeps the course wording; with no key and no person kind the
    // items stay as they were.
    w->ClearSearch();
    QCOMPARE(bar->item("ActionPersonRecord")->text(), QString("Go to Course Record"));
    // "000101" means that only the email item and search are enabled.
    QCOMPARE(enabled(), QString("000101"));
}

void Window1EventsTest::searchCommand_hidesTheListAndFocusesTheField()
{
    startReady();
    Window1 *w = window();
    QVERIFY(bringToFront(w));
    type(w, "lee");
    press(w, Qt::Key_Down);
    // Down moves the focus from the field into the list.
    QCOMPARE(QApplication::focusWidget(), w->Listbox1);
    press(w, Qt::Key_L, Qt::ControlModifier);
    QVERIFY(!w->Listbox1->isVisible());
    QCOMPARE(QApplication::focusWidget(), w->SearchComboBox);
    QCOMPARE(w->SearchComboBox->text(), QString("lee"));
    // Ctrl+L hid the list but kept the text and the three rows.
    QCOMPARE(w->ListModel->rowCount(), 3);
    // Again with the list hidden: only the focus.
    w->BevelButtonCopy->setEnabled(true);
    w->BevelButtonCopy->setFocus();
    press(w, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), w->SearchComboBox);
    // The next change searches again.
    press(w, Qt::Key_End);
    type(w, "d");
    QCOMPARE(w->SearchComboBox->text(), QString("leed"));
    QVERIFY(w->Listbox1->isVisible());
    // "leed" matches only Ben Leeds.
    QCOMPARE(w->ListModel->rowCount(), 1);
}

void Window1EventsTest::aboutAndPreferences_bringTheOneWindowForward()
{
    startReady();
    QVERIFY(bringToFront(window()));
    MainMenuBar *bar = MainMenuBar::instance();
    bar->item("AboutMenu")->trigger();
    QVERIFY(AboutWindow::exists());
    AboutWindow *about = AboutWindow::instance();
    QVERIFY(bringToFront(window()));
    bar->item("AboutMenu")->trigger();
    // A second About command brings forward the same instance instead of making another.
    QCOMPARE(AboutWindow::instance(), about);
    QTRY_COMPARE(QApplication::activeWindow(), about);

    QVERIFY(bringToFront(window()));
    // Ctrl+Comma opens preferences, the same command as the menu item triggered below.
    press(window(), Qt::Key_Comma, Qt::ControlModifier);
    QVERIFY(PrefWindow::exists());
    PrefWindow *prefs = PrefWindow::instance();
    QVERIFY(bringToFront(window()));
    bar->item("PreferenceMenu")->trigger();
    QCOMPARE(PrefWindow::instance(), prefs);
    QTRY_COMPARE(QApplication::activeWindow(), prefs);
}

void Window1EventsTest::closing_endsTheProgram()
{
    startReady();
    QVERIFY(bringToFront(window()));
    window()->close();
    // Closing the main window must request a quit with exit code 0.
    QVERIFY(app()->quitRequested());
    QCOMPARE(app()->requestedExitCode(), 0);
}

void Window1EventsTest::endToEnd_keyboardOnly()
{
    startReady({"append_domain_username_facstaff=staff.org"});
    Window1 *w = window();
    QVERIFY(w->isVisible());
    QVERIFY(bringToFront(w));
    w->SearchComboBox->setFocus();

    type(w, "anna");
    QCOMPARE(w->ListModel->rowCount(), 1);
    press(w, Qt::Key_Down);
    press(w, Qt::Key_Return);
    QCOMPARE(w->SelectedPK(), QString("1001"));
    // A picked person shows as "First Last (email)".
    QCOMPARE(w->SearchComboBox->text(), QString("Anna Lee (alee@school.org)"));
    QCOMPARE(w->SelectedPKLabel->text(), QString("Record ID: 1001"));

    // Ctrl+1 to Ctrl+5 open, in order, the person record, the account record, the portal, mail and
    // impersonation.
    for (Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5})
        press(w, key, Qt::ControlModifier);
    QCOMPARE(m_seams->opened.addresses, QStringList({
                                      kAdmin + "abc/#/detail/person/1001",
                                      kAdmin + "abc/#/detail/person-account/1001",
                                      kPortals + "alee@staff.org@abc/",
                                      "mailto:alee@school.org",
                                      kAdmin + "alee@staff.org@abc/#/homepage/main",
                                  }));
    QCOMPARE(m_seams->dialogs.messages, QStringList());

    // Copy the key from the key label.
    QTest::mouseClick(w->SelectedPKLabel, Qt::LeftButton);
    QCOMPARE(m_seams->clipboard.texts, QStringList({"1001"}));

    // Search something else, then bring the pick back from the recents menu.
    press(w, Qt::Key_L, Qt::ControlModifier);
    // Selecting all makes the typed text replace the pick. Typing also clears the selected key.
    w->SearchComboBox->selectAll();
    type(w, "leeds");
    QVERIFY(w->SelectedPK().isEmpty());
    // The first recents action is the earlier pick, Anna Lee. Restoring it brings back the key,
    // kind and text, and hides the list.
    w->RecentsBevelButton1->menu()->actions().at(0)->trigger();
    QCOMPARE(w->SelectedPK(), QString("1001"));
    QCOMPARE(w->SelectedRole(), QString("facstaff"));
    QCOMPARE(w->SearchComboBox->text(), QString("Anna Lee (alee@school.org)"));
    QVERIFY(!w->Listbox1->isVisible());
    m_seams->opened.addresses.clear();
    press(w, Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(m_seams->opened.addresses, QStringList({kAdmin + "abc/#/detail/person/1001"}));

    w->close();
    QVERIFY(app()->quitRequested());
    QCOMPARE(app()->requestedExitCode(), 0);
    // The whole keyboard session must record no report.
    QCOMPARE(app()->reports.size(), 0);
}

TESSORIN_APP_TEST_MAIN(Window1EventsTest)
#include "tst_window1_events.moc"
