// The search window's life: what opening it does (the update check, the portal
// menu, the settings it needs), the status bar on activation and on showing,
// the status bar and the actions drawn from a sync's events, dragging the
// window by its status bar, and closing it.
#include "Window1EventsFixture.h"

#include "core/secrets/SecretStore.h"
#include "core/storage/Database.h"
#include "core/storage/PersonCount.h"
#include "support/DirectoryFixture.h"
#include "support/HttpsFakeServer.h"
#include "support/MemorySecretStore.h"
#include "support/TestApp.h"
#include "support/TestTls.h"
#include "ui/search/Window1.h"
#include "ui/shell/Navigator.h"
#include "support/Window1TestAccess.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QToolButton>

using namespace WindowTesting;

// Each test starts from the fixture: initRun once for the run, initTest before and cleanupTest
// after every test, and startReady, given settings as key=value strings, to open a ready window;
// m_hooks reaches the services and m_seams the recorded dialogs.
class Window1LifecycleTest : public QObject, protected Window1EventsFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initRun(); }
    void init() { initTest(); }
    void cleanup() { cleanupTest(); }
    void open_checksForUpdatesWhenAsked_data();
    void open_checksForUpdatesWhenAsked();
    void open_buildsThePortalMenu_data();
    void open_buildsThePortalMenu();
    void activate_refreshesTheStatusBar();
    void show_refreshesTheStatusBarWithoutActivation();
    void activate_withAnEmptyCache_changesOnlyTheDataLabel();
    void syncEvents_drawARecordedRun();
    void requiredPrefs_stopAtTheFirstMissing_data();
    void requiredPrefs_stopAtTheFirstMissing();
    void statusBarDrag_movesTheWindow();
    void closing_endsTheProgram();
};

void Window1LifecycleTest::open_checksForUpdatesWhenAsked_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("checked");
    // The value is matched without regard to letter case: TRUE asks for the check like True, while
    // False and an empty setting do not.
    QTest::newRow("True") << "True" << true;
    QTest::newRow("TRUE") << "TRUE" << true;
    QTest::newRow("False") << "False" << false;
    QTest::newRow("empty") << "" << false;
}

void Window1LifecycleTest::open_checksForUpdatesWhenAsked()
{
    QFETCH(QString, setting);
    QFETCH(bool, checked);
    HttpsFakeServer server;
    // The body the fake server sends back is the no-update answer, so a check that runs ends
    // without a message, which the final comparison requires.
    QVERIFY(server.listen(TestTls::serverConfiguration(TestTls::Identity::Good)));
    server.body = "no_update_needed";
    startReady({"update_notifications=" + setting});
    // The service address is set only after startReady, so the app is restarted and opened again;
    // that second open is the one whose check must reach the fake server.
    m_hooks->services().serviceUrl = server.baseUrl();
    app()->restart();
    app()->Event_Open();
    // The check is sent while the window opens: a request under way is a reply
    // object of the window's connection until it has finished.
    if (checked)
        QTRY_COMPARE(server.targets.size(), 1);
    else
        QCOMPARE(Window1TestAccess::URLConnection2(window())->findChildren<QNetworkReply *>().size(), 0);
    QCOMPARE(m_seams->dialogs.messages, QStringList()); // the automatic check says nothing when current
}

void Window1LifecycleTest::open_buildsThePortalMenu_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("none") << "" << QStringList();
    QTest::newRow("one") << "a" << QStringList({"a"});
    // Splitting on commas keeps empty parts: a trailing comma adds an item whose data is the empty
    // suffix, while an empty setting gives no item and no menu at all.
    QTest::newRow("trailing comma") << "a," << QStringList({"a", ""});
    QTest::newRow("two") << "a,b" << QStringList({"a", "b"});
}

void Window1LifecycleTest::open_buildsThePortalMenu()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, items);
    startReady({"portal_sufixes=" + setting});
    QMenu *menu = window()->BevelButtonPortal->menu();
    QCOMPARE(menu != nullptr, !items.isEmpty());
    if (!menu)
        return;
    QStringList got;
    for (QAction *item : menu->actions())
        got.append(item->data().toString());
    QCOMPARE(got, items);
    // In this popup mode a press on the button itself acts, and only its arrow opens the menu.
    QCOMPARE(window()->BevelButtonPortal->popupMode(), QToolButton::MenuButtonPopup);
}

void Window1LifecycleTest::activate_refreshesTheStatusBar()
{
    startReady({"last_data_cache_timestamp=12/12/26 9:05 AM"});
    Database &db = *app()->DB;
    // The 1232 people added here and the two the ready start already holds make the 1234 the label
    // must show, once Recount has counted them.
    for (int i = 0; i < 1232; ++i)
        DirectoryFixture::addPerson(db, {.first = "P", .last = QString::number(i), .key = QString::number(5000 + i)});
    // As a sync's end does: the persons are counted where the directory changes.
    app()->personCount().Recount();
    QVERIFY(bringToFront(window()));
    // Event_Activate is called directly after bringToFront, so one refresh is sure to have run
    // before the labels are read.
    window()->Event_Activate();
    QCOMPARE(window()->RecordCountLabel->text(), QString("Person Records: 1234"));
    QCOMPARE(window()->DataCacheLabel->text(), QString("Last data cached: 12/12/26 9:05 AM"));
}

void Window1LifecycleTest::show_refreshesTheStatusBarWithoutActivation()
{
    startReady({"last_data_cache_timestamp=12/12/26 9:05 AM"});
    window()->hide();
    // The field is disabled and a stale time written while hidden; only show() can undo them,
    // since Event_Activate is never called in this test.
    window()->SearchComboBox->setEnabled(false);
    window()->DataCacheLabel->setText("Last data cached: 12/29/20 4:35pm");
    window()->show();
    // At once, or once the count of the file just opened has arrived.
    QTRY_VERIFY(window()->SearchComboBox->isEnabled());
    QCOMPARE(window()->DataCacheLabel->text(), QString("Last data cached: 12/12/26 9:05 AM"));
}

void Window1LifecycleTest::activate_withAnEmptyCache_changesOnlyTheDataLabel()
{
    startReady();
    app()->DB->execute("DELETE FROM people;");
    app()->personCount().Recount();
    window()->SearchComboBox->setEnabled(false);
    // With no people left, activation must leave the field disabled and the count label as it was;
    // only the data label changes, to Never, as startReady was given no cache time here.
    window()->RecordCountLabel->setText("Loading: students");
    QVERIFY(bringToFront(window()));
    window()->Event_Activate();
    QVERIFY(!window()->SearchComboBox->isEnabled());
    QCOMPARE(window()->RecordCountLabel->text(), QString("Loading: students"));
    QCOMPARE(window()->DataCacheLabel->text(), QString("Last data cached: Never"));
}

void Window1LifecycleTest::syncEvents_drawARecordedRun()
{
    startReady();
    Window1 *w = window();
    QVERIFY(bringToFront(w));
    const auto label = [w](const char *name) { return w->findChild<QLabel *>(name)->text(); };
    const auto button = [w](const char *name) { return w->findChild<QToolButton *>(name); };
    auto *field = w->findChild<QLineEdit *>("SearchComboBox");
    // The window as the sync's parties are found.
    SyncListener *link = app()->navigator().SearchWindow();
    // The navigator hands out the same object as the window, seen through its SyncListener side,
    // so the calls below reach the window as a sync's would.
    QCOMPARE(link, static_cast<SyncListener *>(w));

    // A run that is cancelled, keeping the directory of an earlier one: the
    // window goes on with it, the keyboard staying where it was.
    field->setEnabled(false);
    field->clearFocus();
    // While the run goes on, the data label says a sync is in progress and the count label names
    // the resource being loaded.
    link->SyncStarted(6);
    link->ResourceLoading("students");
    link->SyncProgress(3);
    QCOMPARE(label("DataCacheLabel"), QString("Last data cached: Sync in progress"));
    QCOMPARE(label("RecordCountLabel"), QString("Loading: students"));
    // A cancelled run with a kept directory puts back the kept time and count, here old time and
    // 2, and enables the field without giving it focus.
    link->SyncEnded(SyncEnd{SyncEnd::Outcome::Canceled, SyncEnd::Kept{"old time", 2, false}});
    QCOMPARE(label("DataCacheLabel"), QString("Last data cached: old time"));
    QCOMPARE(label("RecordCountLabel"), QString("Person Records: 2"));
    QVERIFY(field->isEnabled());
    QVERIFY(!field->hasFocus());

    // A completed run: the search field takes the keyboard.
    field->setEnabled(false);
    link->SyncStarted(6);
    // SyncCompleted sets the time and the count of 5 before SyncEnded; focus arrives later, so it
    // is waited for rather than checked at once.
    link->SyncCompleted("12/12/26, 9:30 PM", 5);
    link->SyncEnded(SyncEnd{SyncEnd::Outcome::Completed, std::nullopt});
    QCOMPARE(label("DataCacheLabel"), QString("Last data cached: 12/12/26, 9:30 PM"));
    QCOMPARE(label("RecordCountLabel"), QString("Person Records: 5"));
    QVERIFY(field->isEnabled());
    QTRY_VERIFY(field->hasFocus());

    // A cancelled run with nothing ever cached: the state without data.
    link->SyncStarted(6);
    // Unlike the first run, the kept values end in true: the data label reads Canceled instead of
    // the kept Never, the field stays disabled and every action button is off.
    link->SyncEnded(SyncEnd{SyncEnd::Outcome::Refused, SyncEnd::Kept{"Never", 0, true}});
    QCOMPARE(label("DataCacheLabel"), QString("Last data cached: Canceled"));
    QCOMPARE(label("RecordCountLabel"), QString("Person Records: 0"));
    QVERIFY(!field->isEnabled());
    QCOMPARE(button("BevelButtonRecord")->text(), "Course Record" + captionSuffix("1"));
    for (const char *name : {"BevelButtonRecord", "BevelButtonCopy", "BevelButtonEmail", "BevelButtonPortal",
                             "BevelButtonIAM", "BevelButtonImpersonate"})
        QVERIFY2(!button(name)->isEnabled(), name);
}

void Window1LifecycleTest::requiredPrefs_stopAtTheFirstMissing_data()
{
    QTest::addColumn<QString>("shortCode");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("password");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<int>("storeReads");
    // storeReads counts secret-store reads: a missing short code or user name stops the check
    // before the store is read, so those rows expect 0; a single blank counts as present.
    QTest::newRow("no short code") << "" << "api" << true << false << 0;
    QTest::newRow("no user name") << "abc" << "" << true << false << 0;
    QTest::newRow("no password") << "abc" << "api" << false << false << 1;
    QTest::newRow("all present") << "abc" << "api" << true << true << 1;
    QTest::newRow("a blank counts") << " " << "api" << true << true << 1;
}

void Window1LifecycleTest::requiredPrefs_stopAtTheFirstMissing()
{
    QFETCH(QString, shortCode);
    QFETCH(QString, user);
    QFETCH(bool, password);
    QFETCH(bool, expected);
    QFETCH(int, storeReads);
    startReady({"short_code=" + shortCode, "api_username=" + user, "save_api_token=True"});
    MemorySecretStore *store = app()->memoryStore();
    // Whatever startReady left under the password key is removed first, so only this row decides
    // whether one is there; reads are zeroed after that setup so only the reads of
    // HasAllRequiredPrefs are counted.
    store->items.remove(SecretStore::apiPasswordKey());
    if (password)
        store->items.insert(SecretStore::apiPasswordKey(), "secret");
    store->reads = 0;
    QCOMPARE(window()->HasAllRequiredPrefs(), expected);
    QCOMPARE(store->reads, storeReads);
}

void Window1LifecycleTest::statusBarDrag_movesTheWindow()
{
    startReady();
    QVERIFY(bringToFront(window()));
    Window1 *w = window();
    const QPoint start = w->pos();
    QPoint at(300, 20);
    // Ten moves of (3,1) from the same local point add up to the expected (30,10), since each is
    // measured against where the bar now is.
    QTest::mousePress(Window1TestAccess::GroupBox1(w), Qt::LeftButton, {}, at);
    // The bar moves with the window: each step is relative to where it now is.
    for (int step = 0; step < 10; ++step) {
        // The local position stays at+(3,1) while the global one is mapped afresh from the moved
        // bar, with the left button reported held throughout.
        QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(3, 1)),
                         QPointF(Window1TestAccess::GroupBox1(w)->mapToGlobal(at + QPoint(3, 1))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Window1TestAccess::GroupBox1(w), &move);
    }
    QTest::mouseRelease(Window1TestAccess::GroupBox1(w), Qt::LeftButton, {}, at);
    QCOMPARE(w->pos() - start, QPoint(30, 10));
}

void Window1LifecycleTest::closing_endsTheProgram()
{
    startReady();
    QVERIFY(bringToFront(window()));
    window()->close();
    QVERIFY(app()->quitRequested());
    QCOMPARE(app()->requestedExitCode(), 0);
}

TESSORIN_APP_TEST_MAIN(Window1LifecycleTest)
#include "tst_window1_lifecycle.moc"
