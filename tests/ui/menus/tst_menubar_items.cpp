// The menus and their items: the File, Action and Edit menus in every window,
// each item's caption, shortcut and role, and which items are enabled as the
// front window and its focused field change.
#include "MenuBarFixture.h"

#include "support/TestApp.h"
#include "support/WindowTesting.h"
#include "ui/about/AboutWindow.h"
#include "ui/firstrun/EULAWindow.h"
#include "ui/firstrun/SetupWindow.h"
#include "ui/settings/PrefWindow.h"
#include "ui/menus/MainMenuBar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextEdit>

using namespace MenuBarTesting;
using WindowTesting::bringToFront;

namespace {

// Names come in bar order, then in menu order, separators included.
QStringList allItemNames()
{
    QStringList names;
    for (const QString &menu : bar()->menuNames()) {
        for (const QAction *action : bar()->items(menu))
            names.append(action->objectName());
    }
    return names;
}

// Sorted, so that the expected lists, sorted the same way, need not follow menu order.
QStringList enabledItemNames()
{
    QStringList names;
    for (const QString &name : allItemNames()) {
        if (bar()->item(name)->isEnabled())
            names.append(name);
    }
    names.sort();
    return names;
}

} // namespace

// cleanup runs after every test function and data row, so each starts without windows.
class MenuBarItemsTest : public QObject, protected MenuBarFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initRun(); }
    void cleanup() { cleanupTest(); }
    void menus_areFileActionEditInOrder();
    void menus_openWithAltAndTheirLetter_data();
    void menus_openWithAltAndTheirLetter();
    void items_data();
    void items();
    void everyWindow_showsTheSameItems();
    void unservedItem_isDisabledAndItsShortcutDoesNothing();
    void enabledItems_followTheFrontWindow_data();
    void enabledItems_followTheFrontWindow();
    void enableMenuItemsEvent_runsBeforeAShortcutIsMatched();
};

void MenuBarItemsTest::menus_areFileActionEditInOrder()
{
    QCOMPARE(bar()->menuNames(), QStringList({"FileMenu", "ActionMenu", "EditMenu"}));

    ServingWindow shown;
    // Only direct children are counted, so no menu nested deeper is mistaken for a top menu.
    const QList<QMenu *> menus = shown.window.menuBar()->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
    QStringList titles;
    QStringList names;
    for (const QAction *title : shown.window.menuBar()->actions()) {
        titles.append(title->text());
        names.append(title->menu()->objectName());
        QVERIFY(title->isEnabled());
        QVERIFY(title->isVisible());
    }
#ifdef Q_OS_MACOS
    // On macOS the Action title has no ampersand, so it has no access letter there.
    QCOMPARE(titles, QStringList({"&File", "Action", "&Edit"}));
#else
    QCOMPARE(titles, QStringList({"&File", "&Action", "&Edit"}));
#endif
    // Each title's menu must appear in the bar's own order: File, Action, Edit.
    QCOMPARE(names, bar()->menuNames());
    QCOMPARE(menus.size(), 3);
}

void MenuBarItemsTest::menus_openWithAltAndTheirLetter_data()
{
    // The letter is stored as an int and cast back to Qt::Key where it is used.
    QTest::addColumn<int>("letter");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("shown"); // the title as it reads on screen
    QTest::newRow("File") << int(Qt::Key_F) << "FileMenu" << "File";
    QTest::newRow("Action") << int(Qt::Key_A) << "ActionMenu" << "Action";
    QTest::newRow("Edit") << int(Qt::Key_E) << "EditMenu" << "Edit";
}

void MenuBarItemsTest::menus_openWithAltAndTheirLetter()
{
#ifdef Q_OS_MACOS
    QSKIP("macOS opens menus without letters");
#endif
    QFETCH(int, letter);
    QFETCH(QString, menu);
    QFETCH(QString, shown);
    ServingWindow front(mainWindowItems);
    QVERIFY(bringToFront(&front.window));
    front.field->setFocus();

    QMenu *opened = nullptr;
    for (QAction *title : front.window.menuBar()->actions()) {
        if (title->menu()->objectName() == menu) {
            // Ampersands are dropped to compare the title as it reads on screen. mnemonic reads
            // the letter after the ampersand, which must be Alt plus this row's letter.
            QCOMPARE(QString(title->text()).remove(QLatin1Char('&')), shown);
            QCOMPARE(QKeySequence::mnemonic(title->text()), QKeySequence(Qt::ALT | Qt::Key(letter)));
        }
    }
    // The field has the focus, so a letter that leaked past the menu bar would appear in the
    // field; the check at the end catches that.
    QTest::keyClick(front.window.windowHandle(), Qt::Key(letter), Qt::AltModifier);
    // The assignment inside the retry keeps the popup found, for the name check below.
    QTRY_VERIFY((opened = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    QCOMPARE(opened->objectName(), menu);
    QTest::keyClick(opened, Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    // The letter typed with Alt went to no field.
    QCOMPARE(front.field->text(), QString());
}

// There is one row per item, tagged by its object name. Positions count separators, and a role of
// -1 marks a separator, whose text and role are not compared.
void MenuBarItemsTest::items_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<bool>("autoEnabled");
    QTest::addColumn<int>("role"); // QAction::MenuRole; -1 for a separator

    const int separator = -1;
    const int plain = QAction::NoRole;
    const auto row = [](const char *menu, int position, const char *name, const char *text, QKeySequence shortcut,
                        bool autoEnabled, int role) {
        QTest::newRow(name) << QString(menu) << position << QString(text) << shortcut << autoEnabled << role;
    };
    row("FileMenu", 0, "AboutMenu", "About Tessorin", {}, true, QAction::AboutRole);
    row("FileMenu", 1, "FileCheckforupdates", "Check for updates", {}, true, plain);
    row("FileMenu", 2, "SupportMenu", "Contact Support", {}, true, plain);
    row("FileMenu", 3, "PreferenceMenu", "Preferences...", QKeySequence(Qt::CTRL | Qt::Key_Comma), true,
        QAction::PreferencesRole);
    row("FileMenu", 4, "FileCloseWindow", "Close Window", QKeySequence(Qt::CTRL | Qt::Key_W), true, plain);
    row("FileMenu", 5, "FileQuit0", "&Quit", QKeySequence(Qt::CTRL | Qt::Key_Q), true, QAction::QuitRole);
    row("ActionMenu", 0, "ActionPersonRecord", "Go to Person Record", QKeySequence(Qt::CTRL | Qt::Key_1), false,
        plain);
    row("ActionMenu", 1, "ActionAIMRecord", "Go to IAM Record", QKeySequence(Qt::CTRL | Qt::Key_2), false, plain);
    row("ActionMenu", 2, "ActionPortal", "Go to Portal", QKeySequence(Qt::CTRL | Qt::Key_3), false, plain);
    row("ActionMenu", 3, "ActionEmail", "Send Email", QKeySequence(Qt::CTRL | Qt::Key_4), true, plain);
    row("ActionMenu", 4, "ActionImpersonate", "Impersonate", QKeySequence(Qt::CTRL | Qt::Key_5), false, plain);
    row("ActionMenu", 5, "UntitledSeparator", "", {}, true, separator);
    row("ActionMenu", 6, "ActionSearch", "Search", QKeySequence(Qt::CTRL | Qt::Key_L), true, plain);
    row("EditMenu", 0, "EditUndo", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), true, plain);
    row("EditMenu", 1, "EditSeparator1", "", {}, true, separator);
    row("EditMenu", 2, "EditCut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), true, plain);
    row("EditMenu", 3, "EditCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), true, plain);
    row("EditMenu", 4, "EditPaste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), true, plain);
    row("EditMenu", 5, "EditClear", "&Delete", {}, true, plain);
    row("EditMenu", 6, "EditSeparator2", "", {}, true, separator);
    row("EditMenu", 7, "EditSelectAll", "Select &All", QKeySequence(Qt::CTRL | Qt::Key_A), true, plain);
}

void MenuBarItemsTest::items()
{
    QFETCH(QString, menu);
    QFETCH(int, position);
    QFETCH(QString, text);
    QFETCH(QKeySequence, shortcut);
    QFETCH(bool, autoEnabled);
    QFETCH(int, role);
    // The data tag is the item's object name, so the name needs no column of its own.
    const QString name = QString::fromLatin1(QTest::currentDataTag());

    const QList<QAction *> items = bar()->items(menu);
    // Expected counts: File has 6 items; Action has 7, including one separator; Edit has 8,
    // including two separators.
    QCOMPARE(items.size(), menu == "FileMenu" ? 6 : menu == "ActionMenu" ? 7 : 8);
    // value() returns null for a position out of range, which the QVERIFY below reports.
    QAction *action = items.value(position);
    QVERIFY(action);
    QCOMPARE(action->objectName(), name);
    QCOMPARE(bar()->item(name), action);
    QCOMPARE(action->isSeparator(), role == -1);
    if (role != -1) {
        QCOMPARE(action->text(), text);
        QCOMPARE(int(action->menuRole()), role);
    }
    QCOMPARE(action->shortcut(), shortcut);
    // isAutoEnabled is false only for Person Record, IAM Record, Portal and Impersonate.
    QCOMPARE(bar()->isAutoEnabled(name), autoEnabled);
    QVERIFY(action->isVisible());
}

// Each window has its own menus, but they hold the very same QAction objects as the bar, so a
// change made to one action shows in every window.
void MenuBarItemsTest::everyWindow_showsTheSameItems()
{
    ServingWindow first;
    ServingWindow second;
    for (const QString &menu : bar()->menuNames()) {
        QMenu *inFirst = first.window.menuBar()->findChild<QMenu *>(menu);
        QMenu *inSecond = second.window.menuBar()->findChild<QMenu *>(menu);
        QVERIFY(inFirst && inSecond);
        QCOMPARE(inFirst->actions(), bar()->items(menu));
        QCOMPARE(inSecond->actions(), bar()->items(menu));
    }

    // A caption changed once reads the same in every window.
    QAction *record = bar()->item("ActionPersonRecord");
    record->setText("Go to Course Record");
    QCOMPARE(second.window.menuBar()->findChild<QMenu *>("ActionMenu")->actions().first()->text(),
             QString("Go to Course Record"));
    // The caption is restored because the bar lives for the whole run and later tests read it.
    record->setText("Go to Person Record");
}

// The serving window is behind and the idle one is in front. Items follow the front window, so
// Search and Preferences are disabled, and neither shortcut nor trigger reaches the serving
// window.
void MenuBarItemsTest::unservedItem_isDisabledAndItsShortcutDoesNothing()
{
    ServingWindow serving(mainWindowItems);
    ServingWindow idle;
    QVERIFY(bringToFront(&serving.window));
    QVERIFY(bar()->item("ActionSearch")->isEnabled());

    QVERIFY(bringToFront(&idle.window));
    QVERIFY(!bar()->item("ActionSearch")->isEnabled());
    QVERIFY(!bar()->item("PreferenceMenu")->isEnabled());
    // Ctrl+L, Ctrl+comma, Ctrl+W and Ctrl+4 are the shortcuts of Search, Preferences, Close Window
    // and Send Email.
    for (int key : {Qt::Key_L, Qt::Key_Comma, Qt::Key_W, Qt::Key_4})
        press(&idle.window, QKeySequence(Qt::CTRL | key));
    bar()->item("ActionSearch")->trigger();
    QCOMPARE(serving.calls, QStringList());
    QCOMPARE(idle.calls, QStringList());
}

void MenuBarItemsTest::enabledItems_followTheFrontWindow_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("focusText");
    QTest::addColumn<bool>("selectText"); // part of the focused field's text selected
    QTest::addColumn<QStringList>("enabled");

    // An empty name brings no window forward, and then only Quit stays enabled.
    QTest::newRow("none in front") << "" << false << false << QStringList({"FileQuit0"});
    QTest::newRow("main window") << "main" << false << false
                                 << QStringList({"AboutMenu", "ActionEmail", "ActionSearch", "FileCheckforupdates",
                                                 "FileQuit0", "PreferenceMenu", "SupportMenu"});
    QTest::newRow("preferences") << "PrefWindow" << false << false << QStringList({"FileCloseWindow", "FileQuit0"});
    // An empty field takes a paste, and nothing else.
    QTest::newRow("preferences, text field") << "PrefWindow" << true << false
                                             << QStringList({"EditPaste", "FileCloseWindow", "FileQuit0"});
    QTest::newRow("about box") << "AboutWindow" << false << false << QStringList({"FileCloseWindow", "FileQuit0"});
    QTest::newRow("setup assistant") << "SetupWindow" << false << false << QStringList({"FileQuit0"});
    // The agreement's text can be read and copied, not changed.
    QTest::newRow("agreement, its text") << "EULAWindow" << true << false
                                         << QStringList({"EditSelectAll", "FileQuit0"});
    QTest::newRow("agreement, part of its text selected")
        << "EULAWindow" << true << true << QStringList({"EditCopy", "EditSelectAll", "FileQuit0"});
}

void MenuBarItemsTest::enabledItems_followTheFrontWindow()
{
    QFETCH(QString, window);
    QFETCH(bool, focusText);
    QFETCH(bool, selectText);
    QFETCH(QStringList, enabled);
    // Text on the clipboard lets an empty field offer Paste.
    QGuiApplication::clipboard()->setText("pasted");

    // The main window exists in every row, but it is brought forward only in the "main" row; in
    // other rows its items must not count.
    ServingWindow main(mainWindowItems);
    QWidget *front = nullptr;
    QWidget *field = nullptr;
    if (window == "main") {
        front = &main.window;
    } else if (window == "PrefWindow") {
        PrefWindow *prefs = PrefWindow::instance();
        // A new, empty line edit gives the preferences window a field to focus. With no text
        // there, only Paste applies.
        field = new QLineEdit(prefs->centralWidget());
        front = prefs;
    } else if (window == "AboutWindow") {
        front = AboutWindow::instance();
    } else if (window == "SetupWindow") {
        front = SetupWindow::instance();
    } else if (window == "EULAWindow") {
        front = EULAWindow::instance();
        // The agreement's text area is the field. The data expects Select All from it, plus Copy
        // once part of the text is selected.
        field = EULAWindow::instance()->TextArea1;
    }
    if (front)
        QVERIFY(bringToFront(front));
    if (focusText) {
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        // Only a QTextEdit gets a selection here: the cursor moves to the next word while keeping
        // its anchor, which selects the first word.
        if (auto *text = qobject_cast<QTextEdit *>(field); text && selectText) {
            QTextCursor cursor = text->textCursor();
            cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
            text->setTextCursor(cursor);
        }
    } else if (QWidget *focus = QApplication::focusWidget()) {
        focus->clearFocus();
    }
    bar()->refresh();

    // Sorted to match enabledItemNames, which sorts its result.
    enabled.sort();
    QCOMPARE(enabledItemNames(), enabled);
}

// The hook reads recordSelected each time it runs. While it is false, Ctrl+1 finds the item
// disabled and no handler runs. Once it is set true, with no refresh in between, Ctrl+1 reaches
// the handler; so the hook must run as part of matching the shortcut.
void MenuBarItemsTest::enableMenuItemsEvent_runsBeforeAShortcutIsMatched()
{
    ServingWindow front({"ActionPersonRecord"});
    bool recordSelected = false;
    // Captured by reference, so the hook sees the later change to recordSelected.
    bar()->setEnableMenuItems(&front.window, [&] { bar()->item("ActionPersonRecord")->setEnabled(recordSelected); });
    QVERIFY(bringToFront(&front.window));
    QVERIFY(!bar()->item("ActionPersonRecord")->isEnabled());
    press(&front.window, QKeySequence(Qt::CTRL | Qt::Key_1));
    QCOMPARE(front.calls, QStringList());

    // Nothing refreshes the items in between: the shortcut itself does.
    recordSelected = true;
    press(&front.window, QKeySequence(Qt::CTRL | Qt::Key_1));
    QCOMPARE(front.calls, QStringList({"ActionPersonRecord"}));
}

TESSORIN_APP_TEST_MAIN(MenuBarItemsTest)
#include "tst_menubar_items.moc"
