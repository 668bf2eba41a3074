/*
 * Checks that windows and panels made with a WindowServices object use it rather than the
 * application object. It covers settings read while a window is made, a setting written by a page,
 * a quick link added through the link editor, search failures reported to a sink, and a request to
 * quit. Each test gets a fresh SeparateServices over its own temporary database, made after the
 * application's data is removed, the application is opened and its windows are deleted. Most tests
 * give a key one value in each store, check that only the handed one is seen or changed, and check
 * that the application's report list stays empty. Cleanup deletes the windows, drops the services
 * and restarts the application.
 */
#include "core/quicklinks/QuickLinks.h"
#include "core/search/DirectoryIndexHolder.h"
#include "core/search/SearchSession.h"
#include "core/settings/SettingKeys.h"
#include "core/storage/Database.h"
#include "core/storage/PersonCount.h"
#include "core/sync/ApiPassword.h"
#include "support/CurrentTestApp.h"
#include "support/TemporaryDatabase.h"
#include "support/WindowTesting.h"
#include "ui/errors/ErrorReportWindow.h"
#include "ui/firstrun/SetupWindow.h"
#include "ui/search/Window1.h"
#include "ui/settings/GeneralPrefsContainerControl.h"
#include "ui/settings/LinkInputWindow.h"
#include "ui/settings/PrefWindow.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/WindowServices.h"
#include "ui/sync/APIContainerControl.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace WindowTesting;

namespace {

// Services over a database of their own, apart from the application object's:
// what a window reads and writes through them shows it used what it was handed.
class SeparateServices : public WindowServices
{
public:
    // Each accessor hands out a member of this object, so whatever a window reads or writes
    // through the services lands in store, sink, windows or count, where the test can check it
    // directly.
    std::shared_ptr<Database> database() override { return store.DB; }
    Preferences settings() override { return store.preferences(); }
    SecretStore *secrets() override { return store.store.get(); }
    // Built fresh on each call from this object's settings and secret store, with an empty third
    // argument; keepApiPassword discards what it is given.
    ApiPassword apiPassword() override { return ApiPassword(settings(), secrets(), QString()); }
    void keepApiPassword(const QString &) override { }
    ErrorSink &errors() override { return sink; }
    Navigator &navigator() override { return windows; }
    PersonCount &personCount() override { return count; }
    QString deviceId() override { return QString(); }
    QString updateServiceUrl() override { return QString(); }
    bool &updateCheckFromMenu() override { return fromMenu; }
    // Counts the request and refuses it, so a window that asks these services whether it may quit
    // stays open.
    bool closeWindowsToQuit() override
    {
        ++quitAsked;
        return false;
    }
    // Shares the counter with closeWindowsToQuit, so quitAsked is the number of quit requests of
    // either kind.
    void quit(int) override { ++quitAsked; }

    TemporaryDatabase store;
    RecordingErrorSink sink;
    Navigator windows;
    // Members are built in declaration order, so store and sink exist when count is made. The
    // lambda reads store.DB on each call, so count follows the database that reset() in init
    // prepares.
    PersonCount count{[this] { return store.DB; }, &sink};
    bool fromMenu = false;
    int quitAsked = 0;
};

// A control that shows a setting its window read while it was being made.
enum class ReadAtMaking {
    SearchWindowPortalMenu,
    PreferencesApiPanel,
    PreferencesGeneralPage,
    PreferencesFacultyStaffRoles,
    SetupApiPanel,
    SetupGeneralPage,
    ErrorReportBox,
};

// Gives a box's state in the same "True"/"False" form that the data rows use for boolean settings.
QString checkedText(const QCheckBox *box)
{
    return box->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
}

QString shortCodeOf(APIContainerControl *panel)
{
    // Precondition: the panel has a QLineEdit child whose object name is TextField1.
    return panel->findChild<QLineEdit *>(QStringLiteral("TextField1"))->text();
}

// Makes the window with the services and answers what the control shows.
QString madeWith(ReadAtMaking control, const std::shared_ptr<WindowServices> &services)
{
    // Each case makes its window through instance(services) and then reads a single control.
    // Cleanup's App::DeleteWindows removes the window again.
    switch (control) {
    case ReadAtMaking::SearchWindowPortalMenu: {
        QStringList items;
        // A portal button without a menu gives an empty string. Otherwise the result is the action
        // texts joined by commas, so a handed portal_sufixes of "one,two" must come back as
        // "one,two".
        if (QMenu *menu = Window1::instance(services)->BevelButtonPortal->menu()) {
            for (const QAction *item : menu->actions())
                items.append(item->text());
        }
        return items.join(QLatin1Char(','));
    }
    case ReadAtMaking::PreferencesApiPanel:
        return shortCodeOf(PrefWindow::instance(services)->APIContainerControl1);
    case ReadAtMaking::PreferencesGeneralPage:
        return checkedText(PrefWindow::instance(services)->GeneralPrefs->CheckBox2);
    case ReadAtMaking::PreferencesFacultyStaffRoles: {
        QStringList checked;
        const QList<QCheckBox *> &boxes = PrefWindow::instance(services)->CheckBox1;
        // Answers the indexes of the ticked role boxes. With a handed "1,2", boxes 1 and 2 ticked
        // give "1,2", and box 0, which the application's "0" would tick, must stay unticked.
        for (int i = 0; i < boxes.size(); ++i) {
            if (boxes.at(i)->isChecked())
                checked.append(QString::number(i));
        }
        return checked.join(QLatin1Char(','));
    }
    case ReadAtMaking::SetupApiPanel:
        return shortCodeOf(SetupWindow::instance(services)->apiContainerControl);
    case ReadAtMaking::SetupGeneralPage:
        return checkedText(SetupWindow::instance(services)->generalPrefsContainerControl->CheckBox3);
    case ReadAtMaking::ErrorReportBox:
        return checkedText(ErrorReportWindow::instance(services)->CheckBox3);
    }
    // Reached only for a value outside the enum; answers an empty string.
    return QString();
}

} // namespace

// Registers the enum so that addColumn and QFETCH can carry it in data rows.
Q_DECLARE_METATYPE(ReadAtMaking)

class WindowServicesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void page_readsAndWritesTheHandedSettings();
    void windowMadeWithServices_readsTheirSettingsWhileMade_data();
    void windowMadeWithServices_readsTheirSettingsWhileMade();
    void preferences_makeTheLinkEditorWithTheirServices();
    void searchWindow_reportsSearchFailuresToTheHandedSink();
    void searchWindow_asksTheHandedServicesToQuit();

private:
    // Made afresh in each init and dropped in each cleanup.
    std::shared_ptr<SeparateServices> m_services;
};

void WindowServicesTest::init()
{
    app()->removeData();
    app()->Event_Open();
    App::DeleteWindows();
    m_services = std::make_shared<SeparateServices>();
    // reset() prepares the temporary database. If it fails, the test stops with store.failure as
    // its message.
    QVERIFY2(m_services->store.reset(), qPrintable(m_services->store.failure));
}

void WindowServicesTest::cleanup()
{
    // Windows are deleted before the services are dropped, and the application is restarted for
    // the next test.
    App::DeleteWindows();
    m_services.reset();
    app()->restart();
}

void WindowServicesTest::page_readsAndWritesTheHandedSettings()
{
    // The two stores disagree, so the box shows which one was read: a ticked box means the handed
    // "True" was read.
    app()->SetPref("send_usage_info", "False");
    m_services->store.SetPref("send_usage_info", "True");
    QWidget host;
    auto *page = new GeneralPrefsContainerControl(&host, m_services);
    QVERIFY(page->CheckBox2->isChecked());
    // The host must be in front for the key press to reach the focused box.
    QVERIFY(bringToFront(&host));
    page->CheckBox2->setFocus();
    // Space unticks the box, which must write "False" to the handed store. The application's value
    // was "False" before and must still be "False".
    QTest::keyClick(page->CheckBox2, Qt::Key_Space);
    QCOMPARE(m_services->store.GetPref("send_usage_info"), "False");
    QCOMPARE(app()->GetPref("send_usage_info"), "False");
    QCOMPARE(app()->reports.size(), 0);
}

// Each row sets key to appValue in the application and to handedValue in the services. In every
// row, shown is what the handed value alone would produce.
void WindowServicesTest::windowMadeWithServices_readsTheirSettingsWhileMade_data()
{
    QTest::addColumn<ReadAtMaking>("control");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("appValue");
    QTest::addColumn<QString>("handedValue");
    QTest::addColumn<QString>("shown");

    QTest::newRow("search window: portal menu")
        << ReadAtMaking::SearchWindowPortalMenu << "portal_sufixes" << "app" << "one,two" << "one,two";
    QTest::newRow("preferences: API panel")
        << ReadAtMaking::PreferencesApiPanel << "short_code" << "app" << "handed" << "handed";
    QTest::newRow("preferences: general page")
        << ReadAtMaking::PreferencesGeneralPage << "send_usage_info" << "False" << "True" << "True";
    QTest::newRow("preferences: faculty/staff roles")
        << ReadAtMaking::PreferencesFacultyStaffRoles << "fac_staff_api_roles" << "0" << "1,2" << "1,2";
    QTest::newRow("setup assistant: API panel")
        << ReadAtMaking::SetupApiPanel << "short_code" << "app" << "handed" << "handed";
    QTest::newRow("setup assistant: general page")
        << ReadAtMaking::SetupGeneralPage << "error_reporting" << "False" << "True" << "True";
    // This row turns the others around: the application says "True", and the box must show the
    // handed "False".
    QTest::newRow("error report: reporting box")
        << ReadAtMaking::ErrorReportBox << "error_reporting" << "True" << "False" << "False";
}

// What a window and the panels it makes read while the window is made comes
// from the services it was made with, not from the application object's.
void WindowServicesTest::windowMadeWithServices_readsTheirSettingsWhileMade()
{
    QFETCH(ReadAtMaking, control);
    QFETCH(QString, key);
    QFETCH(QString, appValue);
    QFETCH(QString, handedValue);
    QFETCH(QString, shown);
    // Both values are written before the window exists, because the controls take them while the
    // window is being made.
    app()->SetPref(key, appValue);
    m_services->store.SetPref(key, handedValue);
    QCOMPARE(madeWith(control, m_services), shown);
    QCOMPARE(app()->reports.size(), 0);
}

void WindowServicesTest::preferences_makeTheLinkEditorWithTheirServices()
{
    // PushButton4 opens the link editor. The test expects the editor to be made with the window's
    // services, so that its link lands in the separate database.
    PrefWindow *window = PrefWindow::instance(m_services);
    QVERIFY(bringToFront(window));
    QTest::mouseClick(window->PushButton4, Qt::LeftButton);
    QVERIFY(LinkInputWindow::exists());
    LinkInputWindow *editor = LinkInputWindow::instance();
    QTest::keyClicks(editor->NameInputField, "Board");
    QTest::keyClicks(editor->PathInputField, "/board");
    QTest::mouseClick(editor->OKButton, Qt::LeftButton);
    // Clicking OK must close the editor, so that it no longer exists.
    QVERIFY(!LinkInputWindow::exists());

    QStringList handed;
    // The handed database must hold exactly the typed link, the application's database none, and
    // the window's list exactly one entry.
    QuickLinks::ForEach(*m_services->store.DB, [&](const QuickLinks::Link &link) { handed.append(link.path); });
    QCOMPARE(handed, QStringList({"/board"}));
    int atApp = 0;
    QuickLinks::ForEach(*app()->DB, [&](const QuickLinks::Link &) { ++atApp; });
    QCOMPARE(atApp, 0);
    QCOMPARE(window->LinksListbox->count(), 1);
}

// A search window made with a directory that cannot answer for classes reports
// every failure of its search (the index read and the SQL alike) to the sink it
// was made with; the application object's directory could answer, and its sink
// hears nothing.
void WindowServicesTest::searchWindow_reportsSearchFailuresToTheHandedSink()
{
    // Dropping classes only in the handed database makes both the index load and the search's SQL
    // fail there, while the application's database can still answer.
    m_services->store.DB->execute("DROP TABLE classes;");
    Window1 *window = Window1::instance(m_services);
    QSignalSpy indexFailed(&window->Search()->Index(), &DirectoryIndexHolder::loadFailed);
    QVERIFY(bringToFront(window));
    // QTRY_COMPARE keeps running the event loop until loadFailed has been seen once or the timeout
    // passes.
    QTRY_COMPARE(indexFailed.size(), 1);
    // Typing "Lee" starts a search. Waiting until it is no longer pending gives its failure time
    // to be reported before the sink is read.
    type(window, "Lee");
    QTRY_VERIFY(!window->Search()->IsPending());

    QStringList places;
    // Collects the place of every report; if a check fails, its message lists them all.
    for (const RecordingErrorSink::Report &report : m_services->sink.reports)
        places.append(report.place);
    QVERIFY2(places.contains(DirectoryIndexHolder::FailurePlace()), qPrintable(places.join(", ")));
    QVERIFY2(places.contains("Window1.SearchChanged"), qPrintable(places.join(", ")));
    QCOMPARE(app()->reports.size(), 0);
}

void WindowServicesTest::searchWindow_asksTheHandedServicesToQuit()
{
    Window1 *window = Window1::instance(m_services);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The handed services refuse: the window stays open.
    QVERIFY(!window->close());
    // Exactly one request is expected in all, whether it came from closeWindowsToQuit or from
    // quit.
    QCOMPARE(m_services->quitAsked, 1);
    QVERIFY(window->isVisible());
}

TESSORIN_APP_TEST_MAIN(WindowServicesTest)
#include "tst_windowservices.moc"
