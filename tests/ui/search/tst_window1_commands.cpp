// The search window's commands: the main menu's items, which act only with the
// window in front and follow the selection, the search command, the about and
// preferences windows, a click on the background, and a whole session driven
// from the keyboard alone.
#include "Window1EventsFixture.h"

#include "core/search/ResultListModel.h"
#include "support/TestApp.h"
#include "ui/about/AboutWindow.h"
#include "ui/search/Window1.h"
#include "ui/settings/PrefWindow.h"
#include "ui/menus/MainMenuBar.h"
#include "support/Window1TestAccess.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace WindowTesting;

class Window1CommandsTest : public QObject, protected Window1EventsFixture
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs initTestCase once before the first test, and init and cleanup around every test
    // slot, so each test below starts from the fixture's fresh state.
    void initTestCase() { initRun(); }
    void init() { initTest(); }
    void cleanup() { cleanupTest(); }
    void backgroundClick_hidesTheList();
    void menuCommands_actOnlyWithTheMainWindowInFront();
    void actionMenu_followsTheSelection();
    void searchCommand_hidesTheListAndFocusesTheField();
    void searchCommand_selectsTheWholeText_data();
    void searchCommand_selectsTheWholeText();
    void aboutAndPreferences_bringTheOneWindowForward();
    void endToEnd_keyboardOnly();

private:
    // Brings the window to the front and picks Anna Lee (1001) by keyboard.
    void pickAnna(Window1 *w);
};

// QVERIFY and QCOMPARE inside a helper only return from the helper on failure. Callers therefore
// check QTest::currentTestFailed themselves before going on. Down moves the keyboard from the
// field into the list, and Return picks the row there.
void Window1CommandsTest::pickAnna(Window1 *w)
{
    QVERIFY(bringToFront(w));
    w->SearchComboBox->setFocus();
    type(w, "anna");
    press(w, Qt::Key_Down);
    press(w, Qt::Key_Return);
    QCOMPARE(w->SelectedPK(), QString("1001"));
}

void Window1CommandsTest::backgroundClick_hidesTheList()
{
    startReady();
    QVERIFY(bringToFront(window()));
    // setText with no typing is enough to open the list, so a change of the field's text alone
    // starts the search.
    window()->SearchComboBox->setText("lee");
    QVERIFY(Window1TestAccess::Listbox1(window())->isVisible());
    // The click lands on the central widget itself rather than a child control. It hides the list,
    // but the model keeps the three rows that "lee" found.
    QTest::mouseClick(window()->centralWidget(), Qt::LeftButton, {}, QPoint(590, 240));
    QVERIFY(!Window1TestAccess::Listbox1(window())->isVisible());
    QCOMPARE(Window1TestAccess::ListModel(window())->rowCount(), 3);
}

void Window1CommandsTest::menuCommands_actOnlyWithTheMainWindowInFront()
{
    // The portal command takes the empty suffix even when suffixes are set up.
    startReady({"portal_sufixes=staff,family"});
    Window1 *w = window();
    // A failed pick leaves no selection, so the menu checks below would only report follow-on
    // failures.
    pickAnna(w);
    if (QTest::currentTestFailed())
        return;

    MainMenuBar *bar = MainMenuBar::instance();
    bar->item("SupportMenu")->trigger();
    bar->item("ActionPortal")->trigger();
    // The two addresses are recorded in the order the two items were triggered: the support mail
    // first, then the portal.
    QCOMPARE(m_seams->opened.addresses,
             QStringList({"mailto:help@maker.test?subject=Support Request", kPortals + "alee@abc/"}));

    // With another window in front none of the main window's commands acts.
    PrefWindow *prefs = PrefWindow::instance();
    QVERIFY(bringToFront(prefs));
    // The clearing comes after the preferences window is in front, so only what the items below
    // might open is counted.
    m_seams->opened.addresses.clear();
    // Each item is both checked as disabled and fired. The empty address list checked below then
    // also covers an item that was fired anyway.
    for (const char *name : {"ActionPersonRecord", "ActionAIMRecord", "ActionPortal", "ActionEmail",
                             "ActionImpersonate", "ActionSearch", "SupportMenu", "AboutMenu", "PreferenceMenu"}) {
        QVERIFY2(!bar->item(name)->isEnabled(), name);
        bar->item(name)->trigger();
    }
    // Ctrl+1 (person record) and Ctrl+L (search command) go to the preferences window, so the main
    // window's shortcuts must not act from there either.
    press(prefs, Qt::Key_1, Qt::ControlModifier);
    press(prefs, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(m_seams->opened.addresses, QStringList());
    QVERIFY(!AboutWindow::exists());
    // Closes the preferences window this test brought forward.
    prefs->close();
}

void Window1CommandsTest::actionMenu_followsTheSelection()
{
    startReady();
    Window1 *w = window();
    QVERIFY(bringToFront(w));
    MainMenuBar *bar = MainMenuBar::instance();
    // Builds one character per item, in the order listed: '1' for enabled, '0' for disabled. A
    // whole menu state then compares at once; "100001" means only the record item and the search
    // item are enabled.
    const auto enabled = [bar] {
        QString flags;
        for (const char *name : {"ActionPersonRecord", "ActionAIMRecord", "ActionPortal", "ActionEmail",
                                 "ActionImpersonate", "ActionSearch"})
            flags += bar->item(name)->isEnabled() ? '1' : '0';
        return flags;
    };
    // At start the kind is "facstaff": the five record items answer.
    QCOMPARE(enabled(), QString("111111"));

    // "leew" finds a course, and the first row is picked the same way as in pickAnna.
    type(w, "leew");
    press(w, Qt::Key_Down);
    press(w, Qt::Key_Return);
    QCOMPARE(w->SelectedRole(), QString("course"));
    // The record item's wording follows the kind of the selection.
    QCOMPARE(bar->item("ActionPersonRecord")->text(), QString("Go to Course Record"));
    QCOMPARE(enabled(), QString("100001"));

    // Clearing keeps the course wording; with no key and no person kind the
    // items stay as they were.
    w->ClearSearch();
    QCOMPARE(bar->item("ActionPersonRecord")->text(), QString("Go to Course Record"));
    QCOMPARE(enabled(), QString("000101"));
}

void Window1CommandsTest::searchCommand_hidesTheListAndFocusesTheField()
{
    startReady();
    Window1 *w = window();
    QVERIFY(bringToFront(w));
    // "lee" gives three rows; Down then takes the keyboard into the list.
    type(w, "lee");
    press(w, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), Window1TestAccess::Listbox1(w));
    // Ctrl+L is the search command. It hides the list and returns focus to the field, but leaves
    // the field's text and the model's rows as they were.
    press(w, Qt::Key_L, Qt::ControlModifier);
    QVERIFY(!Window1TestAccess::Listbox1(w)->isVisible());
    QCOMPARE(QApplication::focusWidget(), w->SearchComboBox);
    QCOMPARE(w->SearchComboBox->text(), QString("lee"));
    QCOMPARE(Window1TestAccess::ListModel(w)->rowCount(), 3);
    // Again with the list hidden: only the focus.
    w->BevelButtonCopy->setEnabled(true);
    w->BevelButtonCopy->setFocus();
    press(w, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), w->SearchComboBox);
    // The next change searches again.
    press(w, Qt::Key_End);
    type(w, "d");
    QCOMPARE(w->SearchComboBox->text(), QString("leed"));
    QVERIFY(Window1TestAccess::Listbox1(w)->isVisible());
    QCOMPARE(Window1TestAccess::ListModel(w)->rowCount(), 1);
}

void Window1CommandsTest::searchCommand_selectsTheWholeText_data()
{
    QTest::addColumn<QString>("focus"); // where the keyboard is when the command comes
    QTest::addColumn<bool>("fromMenu"); // chosen in the Action menu from the keyboard, not by its shortcut
    // There is no row for the menu with the list focused, so the list is exercised only through
    // the shortcut.
    QTest::newRow("field, shortcut") << "field" << false;
    QTest::newRow("button, shortcut") << "button" << false;
    QTest::newRow("list, shortcut") << "list" << false;
    QTest::newRow("field, menu") << "field" << true;
    QTest::newRow("button, menu") << "button" << true;
}

void Window1CommandsTest::searchCommand_selectsTheWholeText()
{
    QFETCH(QString, focus);
    QFETCH(bool, fromMenu);
    startReady();
    Window1 *w = window();
    pickAnna(w);
    if (QTest::currentTestFailed())
        return;
    // The picked person's text is kept so that it can be compared with the later typed text.
    const QString picked = w->SearchComboBox->text();
    QCOMPARE(QApplication::focusWidget(), w->SearchComboBox);
    // For "list", the picked text is first selected so that typing "lee" replaces it. Down then
    // leaves the list holding focus when the command comes.
    if (focus == "button") {
        w->BevelButtonCopy->setFocus();
    } else if (focus == "list") {
        w->SearchComboBox->selectAll();
        type(w, "lee");
        press(w, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), Window1TestAccess::Listbox1(w));
    }
    // This is the text the command is expected to select whole: the picked text, or "lee" in the
    // list case.
    const QString before = w->SearchComboBox->text();

    if (fromMenu) {
        // Alt and the Action menu's letter, then up from the top to its last item.
        press(w, Qt::Key_A, Qt::AltModifier);
        // QTRY_VERIFY polls, because the popup opens through the event loop rather than at once.
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        QCOMPARE(QApplication::activePopupWidget()->objectName(), QString("ActionMenu"));
        // From the first item, Up wraps to the menu's last item, which the test relies on being
        // the search command.
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Up);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
        // Focus is checked only after the popup has closed, since the menu holds the keyboard
        // while it is open.
        QTRY_VERIFY(!QApplication::activePopupWidget());
    } else {
        press(w, Qt::Key_L, Qt::ControlModifier);
    }
    QCOMPARE(QApplication::focusWidget(), w->SearchComboBox);
    // A selection equal to the whole text shows that all of the field is selected.
    QCOMPARE(w->SearchComboBox->selectedText(), before);

    // What is typed replaces the text and searches afresh.
    type(w, "ben");
    QCOMPARE(w->SearchComboBox->text(), QString("ben"));
    // Typing over the selection drops the earlier pick, and "ben" matches one row.
    QVERIFY(w->SelectedPK().isEmpty());
    QVERIFY(Window1TestAccess::Listbox1(w)->isVisible());
    QCOMPARE(Window1TestAccess::ListModel(w)->rowCount(), 1);
    // This makes sure the expected "ben" could not come from the pick's own text.
    QVERIFY(picked != "ben");
}

void Window1CommandsTest::aboutAndPreferences_bringTheOneWindowForward()
{
    startReady();
    QVERIFY(bringToFront(window()));
    MainMenuBar *bar = MainMenuBar::instance();
    // The first trigger creates the about window. The second, fired with the main window in front
    // again, must reuse that same instance and activate it.
    bar->item("AboutMenu")->trigger();
    QVERIFY(AboutWindow::exists());
    AboutWindow *about = AboutWindow::instance();
    QVERIFY(bringToFront(window()));
    bar->item("AboutMenu")->trigger();
    QCOMPARE(AboutWindow::instance(), about);
    // QTRY_COMPARE waits, because activation is delivered by the window system after the trigger
    // returns.
    QTRY_COMPARE(QApplication::activeWindow(), about);

    QVERIFY(bringToFront(window()));
    // Ctrl+Comma opens the preferences window, just as the PreferenceMenu item does below.
    press(window(), Qt::Key_Comma, Qt::ControlModifier);
    QVERIFY(PrefWindow::exists());
    PrefWindow *prefs = PrefWindow::instance();
    QVERIFY(bringToFront(window()));
    bar->item("PreferenceMenu")->trigger();
    QCOMPARE(PrefWindow::instance(), prefs);
    QTRY_COMPARE(QApplication::activeWindow(), prefs);
}

void Window1CommandsTest::endToEnd_keyboardOnly()
{
    startReady({"append_domain_username_facstaff=staff.org"});
    Window1 *w = window();
    QVERIFY(w->isVisible());
    QVERIFY(bringToFront(w));
    w->SearchComboBox->setFocus();

    type(w, "anna");
    QCOMPARE(Window1TestAccess::ListModel(w)->rowCount(), 1);
    press(w, Qt::Key_Down);
    press(w, Qt::Key_Return);
    QCOMPARE(w->SelectedPK(), QString("1001"));
    // After the pick, the field shows the name with the address, and the label shows the record
    // key.
    QCOMPARE(w->SearchComboBox->text(), QString("Anna Lee (alee@school.org)"));
    QCOMPARE(Window1TestAccess::SelectedPKLabel(w)->text(), QString("Record ID: 1001"));

    // Ctrl+1 to Ctrl+5 fire, in order, the five addresses listed below. None of them raises a
    // dialog.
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
    QTest::mouseClick(Window1TestAccess::SelectedPKLabel(w), Qt::LeftButton);
    QCOMPARE(m_seams->clipboard.texts, QStringList({"1001"}));

    // Search something else, then bring the pick back from the recents menu.
    press(w, Qt::Key_L, Qt::ControlModifier);
    w->SearchComboBox->selectAll();
    type(w, "leeds");
    QVERIFY(w->SelectedPK().isEmpty());
    // The first action of the recents menu holds the earlier pick. Triggering it restores key,
    // kind and field text, and hides the list.
    Window1TestAccess::RecentsBevelButton1(w)->menu()->actions().at(0)->trigger();
    QCOMPARE(w->SelectedPK(), QString("1001"));
    QCOMPARE(w->SelectedRole(), QString("facstaff"));
    QCOMPARE(w->SearchComboBox->text(), QString("Anna Lee (alee@school.org)"));
    QVERIFY(!Window1TestAccess::Listbox1(w)->isVisible());
    m_seams->opened.addresses.clear();
    // The restored pick drives the commands again, as Ctrl+1 reopens the person record.
    press(w, Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(m_seams->opened.addresses, QStringList({kAdmin + "abc/#/detail/person/1001"}));

    // Closing the main window must ask the app to quit with exit code 0 and leave no reports
    // recorded.
    w->close();
    QVERIFY(app()->quitRequested());
    QCOMPARE(app()->requestedExitCode(), 0);
    QCOMPARE(app()->reports.size(), 0);
}

TESSORIN_APP_TEST_MAIN(Window1CommandsTest)
#include "tst_window1_commands.moc"
