// Screenshots of the program's windows, for a person to look at. Run under a
// real display server, for example:
//
//   xvfb-run -a -s "-screen 0 1440x900x24" build/tests/tessorin_shots /tmp/shots startup
//
// Each scenario starts the application in a fresh home folder, drives it to the
// state it names and saves every visible window as <outdir>/<scenario>-<window>.png.
#include "DirectoryServerProcess.h"

#include "core/errors/Exceptions.h"
#include "core/net/ServiceConfig.h"
#include "core/search/ResultListModel.h"
#include "core/storage/Database.h"
#include "support/DirectoryFixture.h"
#include "support/MemorySecretStore.h"
#include "support/TestApp.h"
#include "ui/about/AboutWindow.h"
#include "ui/firstrun/SetupWindow.h"
#include "core/search/SearchSession.h"
#include "ui/search/Window1.h"
#include "ui/settings/LinkInputWindow.h"
#include "ui/settings/PrefWindow.h"
#include "ui/sync/APIContainerControl.h"
#include "support/Window1TestAccess.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <map>

namespace {

using Scenario = std::function<void(TestApp &)>;

// Where the pictures go.
QString g_outDir;
// Declared ahead because the sync-failed scenario saves its own pictures from a timer, and that
// scenario is defined before this function.
void saveVisibleWindows(const QString &dir, const QString &scenario);

// A started program with the agreement and setup done and a small directory.
void startWithDirectory(TestApp &app)
{
    // Opens once, sets the agreement and setup flags, then restarts and opens again so the program
    // comes up past both.
    app.Event_Open();
    app.SetPref("eula_accept", "True");
    app.SetPref("setup_done", "True");
    app.restart();
    app.Event_Open();
    // The fixture rows go straight into the database; several names contain "ann" for the search
    // scenarios.
    Database &db = *app.DB;
    using P = DirectoryFixture::Person;
    const QList<P> people = {
        {.first = "Anna", .last = "Lee", .email = "alee@school.example", .role = "facstaff", .key = "10231"},
        {.first = "Annabel", .last = "Fischer", .preferred = "Bel", .email = "afischer@school.example",
         .grade = "Grade 5", .role = "students", .key = "20817"},
        {.first = "Hannah", .last = "Okafor", .email = "hokafor@home.example", .role = "parents", .key = "30555"},
        {.first = "Joanne", .last = "Annan", .email = "jannan@school.example", .role = "facstaff", .key = "10998"},
        {.first = "Dan", .last = "Brannigan", .email = "dan@alumni.example", .role = "alumni", .key = "40112"},
        {.first = "Leanne", .last = "Martin", .grade = "K", .role = "students", .key = "20333"},
    };
    for (const P &p : people)
        DirectoryFixture::addPerson(db, p);
    DirectoryFixture::addCourse(db, "c-77", "ENG-210", "Annotated Literature (ENG-210)");
    DirectoryFixture::addClass(db, "k-310", "Section 2", "Annual Yearbook - Section 2");
    // Tells the search window's session the rebuild has ended once the rows are written, then
    // brings the window forward.
    Window1::instance()->Search()->RebuildEnded(true);
    Window1::instance()->activateWindow();
}

// A sync through the panel against the directory server started with the
// options, over a directory cached before; during() runs as the sync starts.
void syncOverAnEarlierDirectory(TestApp &app, const QStringList &options, const std::function<void()> &during)
{
    // Static, so one server process serves the rest of the run; a failed start prints why and
    // returns, and main still saves whatever windows are open 800 ms later.
    static DirectoryServerProcess server;
    if (!server.start(QStringList{"--quiet"} + options)) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return;
    }
    // Points the program at the local server and adds the server's certificate authority file.
    ServiceConfig::current().apiBaseUrl = server.baseUrl();
    ServiceConfig::current().extraCaFile = server.caFile();
    startWithDirectory(app);
    // A fixed cache time in the locale's short format, so the panel reports a directory cached
    // before this sync.
    app.SetPref("last_data_cache_timestamp",
                QLocale().toString(QDateTime(QDate(2026, 12, 12), QTime(20, 15)), QLocale::ShortFormat));
    PrefWindow *prefs = PrefWindow::instance();
    prefs->Show();
    APIContainerControl *panel = prefs->APIContainerControl1;
    // The three fields are found by object name: short code, user and password.
    panel->findChild<QLineEdit *>("TextField1")->setText(server.shortCode());
    panel->findChild<QLineEdit *>("TextField2")->setText(server.user());
    panel->findChild<QLineEdit *>("PasswordTextField")->setText(server.password());
    // during() runs after the fields are filled and just before the button click starts the sync,
    // so any timer it starts counts from the sync.
    during();
    panel->UpdateCacheButton->click();
}

// The setup assistant on the given page (the agreement accepted).
Scenario setupPage(int page)
{
    return [page](TestApp &app) {
        app.Event_Open();
        app.SetPref("eula_accept", "True");
        app.restart();
        app.Event_Open();
        SetupWindow *setup = SetupWindow::instance();
        // Presses the next button page times; before the second press it reports a sync that found
        // people.
        for (int i = 0; i < page; ++i) {
            if (i == 1)
                setup->SyncCompletedWithPeople();
            setup->PushButton2_Action();
        }
    };
}

// Long names, hyphens and blanks: rows that must be cut with "…", whatever is bold.
void addLongNames(TestApp &app)
{
    Database &db = *app.DB;
    using P = DirectoryFixture::Person;
    const QList<P> people = {
        {.first = "John", .last = "Anderson", .email = "janderson15@tessorin-school-district.example.org",
         .role = "facstaff", .key = "11001"},
        {.first = "Aiden", .last = "Goldsmith", .email = "aiden.goldsmith.longname@students.tessorin-academy.example",
         .grade = "Grade 11", .role = "students", .key = "21002"},
        {.first = "Mary-Jane", .last = "Anders-Worthington-Fitzgerald", .preferred = "MJ",
         .email = "mj-anders-worthington@tessorin-school.example", .role = "parents", .key = "31003"},
        {.first = "Andrzej", .last = "Wolfeschlegelsteinhausenbergerdorffwelchevoralternwarengewissenhaft",
         .role = "alumni", .key = "41004"},
    };
    for (const P &p : people)
        DirectoryFixture::addPerson(db, p);
    Window1::instance()->Search()->RebuildEnded(true);
}

// A directory with a name of forty "a", searched for the text once the window's
// directory index has been read.
Scenario searchWithAFortyAName(const QString &text)
{
    return [text](TestApp &app) {
        startWithDirectory(app);
        DirectoryFixture::addPerson(*app.DB, {.first = QString(40, 'a'), .last = "Bo", .role = "alumni",
                                              .key = "40001"});
        Window1 *w = Window1::instance();
        // Announced again because a row was written after startWithDirectory's own announcement.
        w->Search()->RebuildEnded(true);
        // The text is typed 300 ms later, after the event loop has run, and still before main
        // saves at 800 ms.
        QTimer::singleShot(300, w, [w, text] { w->SearchComboBox->setText(text); });
    };
}

// The preferences window in front with a text field focused, and one of its
// menus open (saved as its own picture, named after the menu).
Scenario openMenu(const QString &menuName)
{
    return [menuName](TestApp &app) {
        startWithDirectory(app);
        PrefWindow *prefs = PrefWindow::instance();
        // Selects the portals tab and fills its field before showing the window, so focus can land
        // on a field that holds text.
        prefs->TabPanel1->setCurrentIndex(PrefWindow::PortalsTab);
        QLineEdit *field = prefs->PortalTextField;
        field->setText(QStringLiteral("some text"));
        prefs->Show();
        field->setFocus();
        // The menu is found by object name 300 ms on and opened by making its action active; a
        // name with no menu opens nothing.
        QTimer::singleShot(300, prefs, [prefs, menuName] {
            if (auto *menu = prefs->menuBar()->findChild<QMenu *>(menuName))
                prefs->menuBar()->setActiveAction(menu->menuAction());
        });
    };
}

// The preferences window on one of its tabs, with long and odd settings.
Scenario prefsTab(int tab)
{
    return [tab](TestApp &app) {
        startWithDirectory(app);
        // A suffix list that starts with an empty entry and ends with a very long one.
        app.SetPref("portal_sufixes", ",upper,lower school & more,a-very-long-suffix-for-the-portal-that-goes-on-and-on-"
                                      "and-does-not-stop-here");
        app.SetPref("append_domain_username_facstaff", "staff.school.example");
        app.SetPref("alumni_options", "3");
        app.SetPref("alumni_grad_year", "2021");
        app.SetPref("username", "email_1");
        PrefWindow *prefs = PrefWindow::instance();
        prefs->TabPanel1->setCurrentIndex(tab);
        prefs->Show();
    };
}

// The quick-link editor over the preferences window, editing a stored link.
void editQuickLink(TestApp &app)
{
    startWithDirectory(app);
    Database &db = *app.DB;
    // Writes one quick link directly, then rebuilds the list box so it shows it, selects row 0 and
    // opens the editor through the double-click handler.
    Statement insert = db.prepare("INSERT INTO quick_links (path, title) VALUES (?, ?)");
    insert.bindText(1, "/app/faculty#resourceboarddetail/12345");
    insert.bindText(2, "Teacher's resource board");
    insert.execute();
    PrefWindow *prefs = PrefWindow::instance();
    prefs->Show();
    prefs->RebuildLinksListBox();
    prefs->LinksListbox->setCurrentRow(0);
    prefs->LinksListbox_DoubleClick();
}

const std::map<QString, Scenario> &scenarios()
{
    // Built once on first use; std::map keeps the names sorted, which is the order the usage
    // message lists them in.
    static const std::map<QString, Scenario> all = {
        {"startup", [](TestApp &app) { app.Event_Open(); }},
        {"setup-0", setupPage(0)},
        {"setup-1", setupPage(1)},
        {"setup-2", setupPage(2)},
        {"about", [](TestApp &) { AboutWindow::instance()->Show(); }},
        {"about-closed",
         [](TestApp &app) {
             // The search window once the about box it opened has closed: the
             // keyboard is back in its search field.
             startWithDirectory(app);
             // The about box opens 100 ms in and its button closes it at 400 ms, both before
             // main's save 800 ms after the scenario returns.
             QTimer::singleShot(100, &app, [] { Window1::instance()->_AboutMenu_Action(); });
             QTimer::singleShot(400, &app, [] { AboutWindow::instance()->PushButton1->click(); });
         }},
        {"menu-file", openMenu(QStringLiteral("FileMenu"))},
        {"menu-action", openMenu(QStringLiteral("ActionMenu"))},
        {"menu-edit", openMenu(QStringLiteral("EditMenu"))},
        {"main", [](TestApp &app) { startWithDirectory(app); }},
        {"search",
         [](TestApp &app) {
             startWithDirectory(app);
             Window1::instance()->SearchComboBox->setText("ann");
         }},
        {"picked",
         [](TestApp &app) {
             startWithDirectory(app);
             Window1 *w = Window1::instance();
             w->SearchComboBox->setText("ann");
             // Clicks the third row, then runs the visible-timer action at once instead of waiting
             // for the timer.
             w->Listbox1_CellClick(2);
             w->Listbox1VisibleTimer_Action();
         }},
        {"search-wildcards", searchWithAFortyAName(QStringLiteral("a%a%a_n"))},
        // A text the engine's LIKE would backtrack over for hours.
        {"search-backtracking", searchWithAFortyAName(QString("a%").repeated(41))},
        {"search-forty-a", searchWithAFortyAName(QString("a%").repeated(40))},
        {"search-long",
         [](TestApp &app) {
             startWithDirectory(app);
             addLongNames(app);
             // The visible timer is stopped before typing, so the list is captured as typing and
             // the selection below leave it.
             Window1TestAccess::Listbox1VisibleTimer(Window1::instance())->stop();
             Window1::instance()->SearchComboBox->setText("and");
             // Selects the second row of the list model directly through the test access helper.
             Window1TestAccess::Listbox1(Window1::instance())
                 ->setCurrentIndex(Window1TestAccess::ListModel(Window1::instance())->index(1, 0));
         }},
        {"search-long-picked",
         [](TestApp &app) {
             // The quarter second after a click: the picked row, all of it bold.
             startWithDirectory(app);
             addLongNames(app);
             Window1 *w = Window1::instance();
             w->SearchComboBox->setText("aiden");
             w->Listbox1_CellClick(0);
             Window1TestAccess::Listbox1VisibleTimer(w)->stop();
         }},
        {"search-dark",
         [](TestApp &app) {
             // Style and dark palette are set on the application before startWithDirectory opens
             // the windows.
             QApplication::setStyle("Fusion");
             QPalette dark;
             dark.setColor(QPalette::Window, QColor(45, 45, 48));
             dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
             dark.setColor(QPalette::Base, QColor(30, 30, 32));
             dark.setColor(QPalette::Text, QColor(230, 230, 230));
             dark.setColor(QPalette::Button, QColor(60, 60, 64));
             dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
             dark.setColor(QPalette::Highlight, QColor(10, 95, 200));
             QApplication::setPalette(dark);
             startWithDirectory(app);
             Window1::instance()->SearchComboBox->setText("ann");
             Window1TestAccess::Listbox1(Window1::instance())
                 ->setCurrentIndex(Window1TestAccess::ListModel(Window1::instance())->index(1, 0));
         }},
        {"prefs-api",
         [](TestApp &app) {
             startWithDirectory(app);
             app.SetPref("short_code", "westbrook");
             app.SetPref("api_username", "directory.reader@westbrook.example");
             app.SetPref("last_data_cache_timestamp", "12/12/26, 8:15 PM");
             PrefWindow::instance()->Show();
         }},
        {"prefs-api-busy",
         [](TestApp &app) {
             startWithDirectory(app);
             PrefWindow *prefs = PrefWindow::instance();
             prefs->Show();
             APIContainerControl *panel = prefs->APIContainerControl1;
             // Drives the panel's progress display by hand, with no server: a sync of 6 started,
             // students loading, progress at 3.
             panel->SyncStarted(6);
             panel->ResourceLoading("students");
             panel->SyncProgress(3);
         }},
        {"sync-done",
         [](TestApp &app) {
             // A sync through the panel against the directory server.
             syncOverAnEarlierDirectory(app, {}, [] {});
         }},
        {"sync-canceled",
         [](TestApp &app) {
             // Esc while the server keeps the students waiting.
             syncOverAnEarlierDirectory(app, {"--fault", "students:1:stall"}, [] {
                 // Esc is posted to the preferences window 1.5 s after the sync starts, while the
                 // server holds the first students page.
                 QTimer::singleShot(1500, [] {
                     QCoreApplication::postEvent(PrefWindow::instance(),
                                                 new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                 });
             });
         }},
        {"sync-failed",
         [](TestApp &app) {
             // The students' second page cut halfway, with error reports off:
             // a message box says why.
             syncOverAnEarlierDirectory(app, {"--people", "6000", "--fault", "students:2:short"}, [&app] {
                 app.SetPref("error_reporting", "False");
                 // This scenario saves and exits from its own timer, three seconds after the sync
                 // starts, writing to the global output folder because main's dir is out of reach
                 // here.
                 QTimer::singleShot(3000, [] {
                     saveVisibleWindows(g_outDir, "sync-failed");
                     QCoreApplication::exit(0);
                 });
             });
         }},
        {"sync-failed-report",
         [](TestApp &app) {
             // The same with error reports on: the report says why.
             syncOverAnEarlierDirectory(app, {"--people", "6000", "--fault", "students:2:short"}, [] {});
         }},
        {"sync-keyboard",
         [](TestApp &app) {
             // The same, started from the keyboard: Tab to the button, Space.
             static DirectoryServerProcess server;
             // A second server of its own, kept static like the one in syncOverAnEarlierDirectory,
             // started without extra options.
             if (!server.start({"--quiet"})) {
                 std::fprintf(stderr, "%s\n", qPrintable(server.error()));
                 return;
             }
             ServiceConfig::current().apiBaseUrl = server.baseUrl();
             ServiceConfig::current().extraCaFile = server.caFile();
             startWithDirectory(app);
             PrefWindow *prefs = PrefWindow::instance();
             prefs->Show();
             prefs->activateWindow();
             // Keys go to the window handle, so the window should be active first; if it never
             // becomes active the run goes on and only reports it.
             if (!QTest::qWaitForWindowActive(prefs))
                 std::fprintf(stderr, "The preferences window did not become active.\n");
             APIContainerControl *panel = prefs->APIContainerControl1;
             panel->findChild<QLineEdit *>("TextField1")->setText(server.shortCode());
             panel->findChild<QLineEdit *>("TextField2")->setText(server.user());
             panel->findChild<QLineEdit *>("PasswordTextField")->setText(server.password());
             panel->findChild<QLineEdit *>("TextField1")->setFocus(Qt::OtherFocusReason);
             // Four Tabs from the short-code field reach the update button in the panel's focus
             // order, and Space presses it.
             for (int i = 0; i < 4; ++i)
                 QTest::keyClick(prefs->windowHandle(), Qt::Key_Tab);
             QTest::keyClick(prefs->windowHandle(), Qt::Key_Space);
         }},
        {"prefs-general", prefsTab(PrefWindow::GeneralTab)},
        {"prefs-facstaff", prefsTab(PrefWindow::FacultyStaffTab)},
        {"prefs-students", prefsTab(PrefWindow::StudentsTab)},
        {"prefs-parents", prefsTab(PrefWindow::ParentsTab)},
        {"prefs-alumni", prefsTab(PrefWindow::AlumniTab)},
        {"prefs-portals", prefsTab(PrefWindow::PortalsTab)},
        {"quicklink", editQuickLink},
        {"prefs-no-role",
         [](TestApp &app) {
             // Starts as the portals tab scenario, unchecks every box in CheckBox1 and closes the
             // window 100 ms later, so the saved pictures show the windows left after that close.
             prefsTab(PrefWindow::PortalsTab)(app);
             PrefWindow *prefs = PrefWindow::instance();
             for (QCheckBox *box : prefs->CheckBox1)
                 box->setChecked(false);
             QTimer::singleShot(100, prefs, [prefs] { prefs->close(); });
         }},
        {"error-report",
         [](TestApp &app) {
             app.Event_Open();
             // Thrown and caught so HandleError receives a real DatabaseException object, with the
             // query text and the place passed beside it.
             try {
                 throw DatabaseException(1, "no such table: peple", "SQL logic error");
             } catch (const DatabaseException &e) {
                 app.HandleError("DatabaseException", "SELECT * FROM peple WHERE display_string LIKE ?1",
                                 "Window1.SearchChanged", &e);
             }
         }},
    };
    return all;
}

void saveVisibleWindows(const QString &dir, const QString &scenario)
{
    // Walks every top-level widget; hidden ones and ones without a name are skipped.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        // Message boxes have no name of their own.
        const QString name = qobject_cast<QMessageBox *>(window) ? QStringLiteral("MessageBox") : window->objectName();
        if (!window->isVisible() || name.isEmpty())
            continue;
        const QString file = QDir(dir).filePath(scenario + "-" + name + ".png");
        // grab() renders the window into a pixmap, saved as PNG from the file suffix; each path is
        // printed on standard output for the caller.
        window->grab().save(file);
        std::printf("%s\n", qPrintable(file));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Constructed before the application, so it is destroyed after it.
    TestHome home;
    TestApp app(argc, argv);
    // Needs the output folder and a known scenario name; otherwise it prints the usage with every
    // scenario name and returns 2 before the event loop starts.
    if (argc < 3 || !scenarios().count(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "usage: tessorin_shots <outdir> <scenario>\nscenarios:");
        for (const auto &entry : scenarios())
            std::fprintf(stderr, " %s", qPrintable(entry.first));
        std::fprintf(stderr, "\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    g_outDir = dir;
    const QString scenario = QString::fromLocal8Bit(argv[2]);
    // mkpath creates the folder along with any missing parents.
    QDir().mkpath(dir);
    // The scenario runs from the event loop, and the pictures are taken 800 ms after it returns;
    // both lambdas capture main's locals by reference, which live until exec returns.
    QTimer::singleShot(0, &app, [&] {
        scenarios().at(scenario)(app);
        QTimer::singleShot(800, &app, [&] {
            saveVisibleWindows(dir, scenario);
            app.exit(0);
        });
    });
    return app.exec();
}
