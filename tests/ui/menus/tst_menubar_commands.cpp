// Commands acting on windows: a command reaches the front window's handler
// only, by shortcut or from the menu; Close Window, the Edit items, Quit; a
// failing handler; handlers dropped with their window.
#include "MenuBarFixture.h"

#include "support/TestApp.h"
#include "support/WindowTesting.h"
#include "ui/settings/PrefWindow.h"
#include "ui/menus/MainMenuBar.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <memory>
#include <stdexcept>

using namespace MenuBarTesting;
using WindowTesting::bringToFront;

namespace {

// Opens the Edit menu of the window, with the mouse or from the keyboard.
void openEditMenu(QMainWindow *window, const QString &opening)
{
    // Each window has its own menu bar and its own QMenu objects holding the shared actions, so
    // the Edit menu is looked up by object name in this window's bar.
    auto *menuBar = window->findChild<QMenuBar *>();
    QVERIFY(menuBar);
    auto *editMenu = menuBar->findChild<QMenu *>("EditMenu");
    QVERIFY(editMenu);
    // Keys go to the native window so that they take the platform's delivery path rather than
    // reaching a widget directly.
    QWindow *keyboard = window->windowHandle();
    if (opening == "mouse") {
        // The click lands at the centre of the Edit title's rectangle in this window's bar.
        QTest::mouseClick(menuBar, Qt::LeftButton, {}, menuBar->actionGeometry(editMenu->menuAction()).center());
    } else if (opening == "Alt+E") {
        QTest::keyClick(keyboard, Qt::Key_E, Qt::AltModifier);
    } else if (opening == "F10, Right") {
        // F10 opens the first menu; Right moves past Action to Edit.
        QTest::keyClick(keyboard, Qt::Key_F10);
        // Right only moves between menus once a popup is open, so the test waits for File to
        // appear first.
        QTRY_COMPARE(QApplication::activePopupWidget(), menuBar->findChild<QMenu *>("FileMenu"));
        // Each Right goes to whichever popup is active at that moment: File moves to Action, and
        // Action moves to Edit, so two presses reach Edit.
        for (int i = 0; i < 2; ++i)
            QTest::keyClick(QApplication::activePopupWidget()->windowHandle(), Qt::Key_Right);
    } else {
        // Alt pressed and released alone gives the menu bar the keyboard focus. The release
        // carries AltModifier because Alt is still down as it is released. E then opens Edit by
        // its letter.
        QTest::keyPress(keyboard, Qt::Key_Alt);
        QTest::keyRelease(keyboard, Qt::Key_Alt, Qt::AltModifier);
        QTRY_VERIFY(menuBar->hasFocus());
        QTest::keyClick(keyboard, Qt::Key_E);
    }
    // Every way of opening must end with Edit as the active popup; QTRY_COMPARE keeps retrying
    // while the event loop runs, so a popup that appears a few passes later still counts.
    QTRY_COMPARE(QApplication::activePopupWidget(), editMenu);
}

// The names of the menu's enabled items.
QStringList enabledItems(const QMenu *menu)
{
    // Names are collected in the menu's own order, so each expected list must be written in Edit
    // menu order.
    QStringList names;
    for (QAction *item : menu->actions()) {
        if (item->isEnabled())
            names.append(item->objectName());
    }
    return names;
}

// The Edit items that the field's own context menu enables, in the Edit menu's order.
QStringList enabledInOwnMenu(QLineEdit *field)
{
    // Each pair maps the caption of an item in Qt's standard context menu to the matching Edit
    // item. The order of this list, not the context menu's order, sets the result order, so the
    // result compares directly with enabledItems.
    static const QList<QPair<QString, QString>> items = {
        {"&Undo", "EditUndo"},   {"Cu&t", "EditCut"},     {"&Copy", "EditCopy"},
        {"&Paste", "EditPaste"}, {"Delete", "EditClear"}, {"Select All", "EditSelectAll"},
    };
    // The context menu reflects the field's state at this moment. unique_ptr frees the menu on
    // return.
    const std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    QStringList names;
    for (const auto &[text, name] : items) {
        for (QAction *item : menu->actions()) {
            // Qt's standard captions carry the shortcut after a tab, so only the part before the
            // tab is compared; for example "&Copy\tCtrl+C" matches "&Copy".
            if (item->text().section('\t', 0, 0) == text && item->isEnabled())
                names.append(name);
        }
    }
    return names;
}

} // namespace

// cleanup runs after each test function and after each data row, so every row starts with no
// windows, no quit request and no reports.
class MenuBarCommandsTest : public QObject, protected MenuBarFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initRun(); }
    void cleanup() { cleanupTest(); }
    void command_reachesOnlyTheFrontWindow();
    void everyShortcut_reachesItsHandler();
    void closeWindow_closesThePreferencesWindow();
    void editItems_actOnTheFocusedField();
    void editItems_areEnabledAsInTheFieldsOwnMenu_data();
    void editItems_areEnabledAsInTheFieldsOwnMenu();
    void editMenu_fromTheKeyboard_actsOnTheFieldThatHadTheFocus_data();
    void editMenu_fromTheKeyboard_actsOnTheFieldThatHadTheFocus();
    void quit_endsTheProgramWithStatusZero();
    void failingHandler_isReportedAndTheProgramGoesOn();
    void handlers_areDroppedWithTheirWindow();
};

// Both windows serve Search, so only being in front decides which handler runs. With first in
// front, Ctrl+L gives first.calls one entry. With second in front, Ctrl+L and a trigger give
// second.calls two entries, and first still has one.
void MenuBarCommandsTest::command_reachesOnlyTheFrontWindow()
{
    ServingWindow first({"ActionSearch"});
    ServingWindow second({"ActionSearch"});
    // The windows are placed apart so that neither covers the other.
    first.window.move(0, 0);
    second.window.move(400, 0);

    QVERIFY(bringToFront(&first.window));
    press(&first.window, QKeySequence(Qt::CTRL | Qt::Key_L));
    QCOMPARE(first.calls, QStringList({"ActionSearch"}));
    QCOMPARE(second.calls, QStringList());

    QVERIFY(bringToFront(&second.window));
    press(&second.window, QKeySequence(Qt::CTRL | Qt::Key_L));
    bar()->item("ActionSearch")->trigger(); // as chosen with the mouse
    QCOMPARE(first.calls, QStringList({"ActionSearch"}));
    QCOMPARE(second.calls, QStringList({"ActionSearch", "ActionSearch"}));
}

// Of the ten main window items, seven have a shortcut: Preferences (Ctrl+comma), the five Action
// items (Ctrl+1 to Ctrl+5) and Search (Ctrl+L). About, Support and Check for updates have none and
// are skipped.
void MenuBarCommandsTest::everyShortcut_reachesItsHandler()
{
    ServingWindow front(mainWindowItems);
    // Person Record, IAM Record, Portal and Impersonate are not auto-enabled, so this window's
    // enable hook turns them on; otherwise their shortcuts would reach no handler.
    bar()->setEnableMenuItems(&front.window, [] {
        for (const char *name : {"ActionPersonRecord", "ActionAIMRecord", "ActionPortal", "ActionImpersonate"})
            bar()->item(name)->setEnabled(true);
    });
    QVERIFY(bringToFront(&front.window));

    QStringList expected;
    for (const QString &name : mainWindowItems) {
        const QKeySequence shortcut = bar()->item(name)->shortcut();
        if (shortcut.isEmpty())
            continue;
        press(&front.window, shortcut);
        expected.append(name);
        // The check runs after every press, so each call is tied to its own shortcut and not just
        // to the final count.
        QCOMPARE(front.calls, expected);
    }
    // This count guards against items losing their shortcuts, which would silently shorten the
    // loop.
    QCOMPARE(expected.size(), 7);
}

// Ctrl+W acts only on the front window. The main window serves no FileCloseWindow, so it stays
// open. The preferences window closes and is destroyed.
void MenuBarCommandsTest::closeWindow_closesThePreferencesWindow()
{
    ServingWindow main(mainWindowItems);
    QVERIFY(bringToFront(&main.window));
    press(&main.window, QKeySequence(Qt::CTRL | Qt::Key_W));
    QVERIFY(main.window.isVisible());

    // QPointer becomes null when the object is deleted, so the wait below also sees a deletion
    // that happens later in the event loop.
    QPointer<PrefWindow> prefs = PrefWindow::instance();
    QVERIFY(bringToFront(prefs));
    // Bringing the window to the front must not replace the instance; the same object is the one
    // Ctrl+W then closes.
    QCOMPARE(PrefWindow::instance(), prefs.data());
    press(prefs, QKeySequence(Qt::CTRL | Qt::Key_W));
    QVERIFY(!PrefWindow::exists());
    QTRY_VERIFY(prefs.isNull());
    // Closing the preferences window must not reach any of the main window's handlers.
    QCOMPARE(main.calls, QStringList());
}

void MenuBarCommandsTest::editItems_actOnTheFocusedField()
{
    ServingWindow front;
    auto *notes = new QPlainTextEdit(front.window.centralWidget());
    notes->setGeometry(10, 40, 200, 100);
    QVERIFY(bringToFront(&front.window));
    // choose refreshes the enabled states first and requires the item to be enabled, so each step
    // also checks that the item is offered for the field's current state.
    const auto choose = [](const char *name) {
        bar()->refresh();
        QVERIFY2(bar()->item(name)->isEnabled(), name);
        bar()->item(name)->trigger();
    };

    front.field->setFocus();
    // Trace: Select All selects "alpha beta". Cut empties the field and fills the clipboard, and
    // Paste puts the text back. Selecting 0..6 ("alpha ") and choosing Delete leaves "beta". Undo
    // restores "alpha beta".
    front.field->setText("alpha beta");
    choose("EditSelectAll");
    QCOMPARE(front.field->selectedText(), QString("alpha beta"));
    choose("EditCut");
    QCOMPARE(front.field->text(), QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("alpha beta"));
    choose("EditPaste");
    QCOMPARE(front.field->text(), QString("alpha beta"));
    front.field->setSelection(0, 6);
    choose("EditClear");
    QCOMPARE(front.field->text(), QString("beta"));
    choose("EditUndo");
    QCOMPARE(front.field->text(), QString("alpha beta"));

    // Focus moves to a multi-line editor to show that the items follow whichever text widget has
    // the focus, not only line edits.
    notes->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), notes);
    notes->setPlainText("one two");
    choose("EditSelectAll");
    choose("EditCopy");
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("one two"));
    choose("EditClear");
    QCOMPARE(notes->toPlainText(), QString());

    // A password is neither cut nor copied.
    front.field->setEchoMode(QLineEdit::Password);
    front.field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), front.field);
    // The echo mode changed after the last refresh, so the states are recomputed before they are
    // read.
    bar()->refresh();
    QVERIFY(!bar()->item("EditCopy")->isEnabled());
    QVERIFY(!bar()->item("EditCut")->isEnabled());
    QVERIFY(bar()->item("EditPaste")->isEnabled());
}

void MenuBarCommandsTest::editItems_areEnabledAsInTheFieldsOwnMenu_data()
{
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("field"); // what the typed field is like
    QTest::addColumn<QStringList>("enabled");

    // Four field states, each opened two ways, give eight rows. Expected names are in Edit menu
    // order. A read-only field keeps only Copy and Select All, and a password field loses Cut and
    // Copy.
    const QList<QPair<QString, QStringList>> fields = {
        {"no selection", {"EditUndo", "EditPaste", "EditSelectAll"}},
        {"selection", {"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"}},
        {"read-only, selection", {"EditCopy", "EditSelectAll"}},
        {"password, selection", {"EditUndo", "EditPaste", "EditClear", "EditSelectAll"}},
    };
    for (const QString opening : {"mouse", "Alt+E"}) {
        for (const auto &[field, enabled] : fields)
            QTest::addRow("%s, %s", qPrintable(opening), qPrintable(field)) << opening << field << enabled;
    }
}

// The Edit items of a focused field are enabled as in the field's own context
// menu: Cut, Copy and Delete only with a selection, nothing that changes a
// read-only field, and a password neither cut nor copied.
void MenuBarCommandsTest::editItems_areEnabledAsInTheFieldsOwnMenu()
{
    QFETCH(QString, opening);
    QFETCH(QString, field);
    QFETCH(QStringList, enabled);
    // Paste is enabled in both menus only when the clipboard holds text, so it is filled first.
    QGuiApplication::clipboard()->setText("pasted");
    ServingWindow front;
    QLineEdit *edit = front.field;
    QVERIFY(bringToFront(&front.window));
    edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    if (field.startsWith("password"))
        edit->setEchoMode(QLineEdit::Password);
    // Typing through key events, unlike setText, leaves an undo step, which is why the editable
    // rows expect Undo.
    QTest::keyClicks(edit, "smith");
    if (field.endsWith("selection") && field != "no selection")
        edit->setSelection(1, 3);
    // Read-only is set after typing because a read-only field ignores typed keys.
    if (field.startsWith("read-only"))
        edit->setReadOnly(true);
    // First, Qt's own context menu must agree with the row. That ties the expected list to Qt's
    // rules before the Edit menu is compared against it.
    QCOMPARE(enabledInOwnMenu(edit), enabled);

    openEditMenu(&front.window, opening);
    auto *editMenu = front.window.findChild<QMenu *>("EditMenu");
    QTRY_COMPARE(QApplication::activePopupWidget(), editMenu);
    QTRY_COMPARE(enabledItems(editMenu), enabled);
}

// Each way of opening is tried with a plain field. Mouse and Alt+E are also tried with a password
// field and with an editable combo box.
void MenuBarCommandsTest::editMenu_fromTheKeyboard_actsOnTheFieldThatHadTheFocus_data()
{
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("field"); // "line", "password" or "combo" (an editable combo box, as the search field)
    QTest::newRow("mouse") << "mouse" << "line";
    QTest::newRow("Alt+E") << "Alt+E" << "line";
    QTest::newRow("F10, then Right") << "F10, Right" << "line";
    QTest::newRow("Alt alone, then E") << "Alt, E" << "line";
    QTest::newRow("mouse, password field") << "mouse" << "password";
    QTest::newRow("Alt+E, password field") << "Alt+E" << "password";
    QTest::newRow("mouse, combo box") << "mouse" << "combo";
    QTest::newRow("Alt+E, combo box") << "Alt+E" << "combo";
}

// Opened from the keyboard, the menu bar takes the focus while it is open; the
// Edit items still serve the text field that had it, as when opened with the
// mouse, and the field has the focus back afterwards.
void MenuBarCommandsTest::editMenu_fromTheKeyboard_actsOnTheFieldThatHadTheFocus()
{
    QFETCH(QString, opening);
    QFETCH(QString, field);
    const bool password = field == "password";
    QGuiApplication::clipboard()->setText("pasted");
    ServingWindow front;
    QLineEdit *edit = front.field;
    // For a combo box the focus sits on the combo itself while the text lives in its line edit, so
    // the focus and the text are tracked separately.
    QWidget *focus = front.field;
    if (field == "combo") {
        auto *combo = new QComboBox(front.window.centralWidget());
        combo->setEditable(true);
        combo->setGeometry(10, 40, 200, 22);
        edit = combo->lineEdit();
        focus = combo;
    }
    QVERIFY(bringToFront(&front.window));
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    focus->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), focus);
    // Typing goes to the focused widget, so a combo box forwards the keys to its line edit.
    QTest::keyClicks(focus, "smith");

    auto *menuBar = front.window.findChild<QMenuBar *>();
    QVERIFY(menuBar);
    auto *editMenu = menuBar->findChild<QMenu *>("EditMenu");
    QVERIFY(editMenu);
    QWindow *keyboard = front.window.windowHandle();
    openEditMenu(&front.window, opening);
    QTRY_COMPARE(QApplication::activePopupWidget(), editMenu);
    // Typed, nothing selected: the items of a field without a selection.
    QTRY_COMPARE(enabledItems(editMenu), QStringList({"EditUndo", "EditPaste", "EditSelectAll"}));

    // Select All by its access key; then Delete, from the keyboard: the menu bar
    // takes the focus, yet the selection is kept, and deleted.
    QTest::keyClick(editMenu->windowHandle(), Qt::Key_A);
    // A is the access key of "Select &All". Choosing that item closes the menu.
    QTRY_VERIFY(!QApplication::activePopupWidget());
    // When the menu closes, the focus must be back on the widget that had it before the bar took
    // it.
    QTRY_COMPARE(front.window.focusWidget(), focus);
    // All five letters of "smith" must still be selected.
    QCOMPARE(edit->selectionLength(), 5);
    // (The offscreen platform leaves no window active once a menu has closed.)
    QVERIFY(bringToFront(&front.window));
    // Alt+E reopens Edit while the selection exists; the expected items below depend on that
    // selection.
    QTest::keyClick(keyboard, Qt::Key_E, Qt::AltModifier);
    QTRY_COMPARE(QApplication::activePopupWidget(), editMenu);
    // The selection the menu bar's focus dropped still counts.
    QTRY_COMPARE(enabledItems(editMenu), password ? QStringList({"EditUndo", "EditPaste", "EditClear"})
                                                  : QStringList({"EditUndo", "EditCut", "EditCopy", "EditPaste",
                                                                 "EditClear"}));
    // D is the access key of "&Delete", which stays enabled for a password field too. It removes
    // the whole selection and leaves the field empty.
    QTest::keyClick(editMenu->windowHandle(), Qt::Key_D);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(edit->text(), QString());
}

void MenuBarCommandsTest::quit_endsTheProgramWithStatusZero()
{
    ServingWindow front;
    QVERIFY(bringToFront(&front.window));
    // Quit is enabled even though this window serves no item.
    QVERIFY(bar()->item("FileQuit0")->isEnabled());
    press(&front.window, QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The quit request is recorded on TestApp and read here; cleanupTest resets it for the next
    // test.
    QVERIFY(TestApp::instance()->quitRequested());
    QCOMPARE(TestApp::instance()->requestedExitCode(), 0);
}

void MenuBarCommandsTest::failingHandler_isReportedAndTheProgramGoesOn()
{
    ServingWindow front;
    // This window serves nothing else, so Ctrl+L can only reach this throwing handler.
    bar()->AddMenuHandler(&front.window, "ActionSearch", []() -> bool { throw std::runtime_error("broken"); });
    QVERIFY(bringToFront(&front.window));
    press(&front.window, QKeySequence(Qt::CTRL | Qt::Key_L));
    // Exactly one report must be made, under App.UnhandledException, and the press returns, so the
    // test keeps running.
    QCOMPARE(TestApp::instance()->reports.size(), 1);
    QCOMPARE(TestApp::instance()->reports.first().place, QString("App.UnhandledException"));
}

void MenuBarCommandsTest::handlers_areDroppedWithTheirWindow()
{
    auto *gone = new ServingWindow({"ActionSearch"});
    // The address is kept only for comparison after the window is deleted, never for access.
    const QWidget *address = &gone->window;
    QVERIFY(bar()->handles(address, "ActionSearch"));
    delete gone;
    QVERIFY(!bar()->handles(address, "ActionSearch"));
}

TESSORIN_APP_TEST_MAIN(MenuBarCommandsTest)
#include "tst_menubar_commands.moc"
