// The search window takes the keyboard where the desktop leaves that to the
// program (here: the offscreen platform, which has no window manager): when it
// is shown, and when a window or message box it opened closes. Keys are sent
// to whatever window has the keyboard, as a display server would.
#include "core/net/ServiceConfig.h"
#include "core/storage/Database.h"
#include "core/storage/Statement.h"
#include "support/CurrentTestApp.h"
#include "support/DirectoryFixture.h"
#include "support/RecordingUrlOpener.h"
#include "support/TestHooks.h"
#include "support/WindowTesting.h"
#include "ui/about/AboutWindow.h"
#include "ui/firstrun/SetupWindow.h"
#include "ui/search/Window1.h"
#include "ui/settings/PrefWindow.h"
#include "ui/menus/MainMenuBar.h"
#include "support/Window1TestAccess.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

namespace {

Window1 *window()
{
    return Window1::instance();
}

// A key typed on the keyboard: it reaches the window that has the keyboard,
// or nothing when none has it.
bool key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWindow *focus = QGuiApplication::focusWindow();
    if (!focus)
        return false;
    QTest::keyClick(focus, key, modifiers);
    return true;
}

bool typed(const QString &text)
{
    for (const QChar c : text) {
        if (!key(Qt::Key(c.toUpper().unicode())))
            return false;
    }
    return true;
}

// Waits for the message box that is opening to take the keyboard, then closes it
// with the key. False when no box took the keyboard.
bool closeMessageBox(Qt::Key closeKey)
{
    // A box counts as active as soon as the window it belongs to is: wait for
    // the box itself.
    QWidget *box = nullptr;
    const bool active = QTest::qWaitFor([&box] {
        box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        return box && QApplication::activeWindow() == box;
    });
    return active && key(closeKey);
}

// True once the search window is the active window with the search field focused.
bool searchFieldHasTheKeyboard()
{
    return QTest::qWaitFor([] {
        return QApplication::activeWindow() == window() && QApplication::focusWidget() == window()->SearchComboBox;
    });
}

// A start on a set-up database holding a few people.
void startSetUpWithPeople()
{
    WindowTesting::startSetUp();
    Database &db = *app()->DB;
    DirectoryFixture::addPerson(db, {.first = "Anna", .last = "Lee", .role = "facstaff", .key = "1001"});
    DirectoryFixture::addPerson(db, {.first = "Ben", .last = "Leeds", .role = "parents", .key = "1002"});
    app()->restart();
    app()->Event_Open();
}

} // namespace

class Window1KeyboardTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void laterStart_givesTheSearchFieldTheKeyboard();
    void setupDone_givesTheSearchFieldTheKeyboard();
    void closingWhatItOpened_givesTheKeyboardBack_data();
    void closingWhatItOpened_givesTheKeyboardBack();
    void closingABoxOverThePreferences_givesThemTheKeyboardBack();
    void addressNoProgramTook_isCopiedAndReturnCloses();
    void tab_followsWhatIsSeen_data();
    void tab_followsWhatIsSeen();
};

void Window1KeyboardTest::cleanup()
{
    app()->restart();
}

void Window1KeyboardTest::laterStart_givesTheSearchFieldTheKeyboard()
{
    startSetUpWithPeople();
    QVERIFY(searchFieldHasTheKeyboard());
    QVERIFY(typed("lee"));
    QCOMPARE(window()->SearchComboBox->text(), QString("lee"));
    QCOMPARE(window()->SearchComboBox->selectedText(), QString());
    QVERIFY(Window1TestAccess::Listbox1(window())->isVisible());
}

void Window1KeyboardTest::setupDone_givesTheSearchFieldTheKeyboard()
{
    app()->removeData();
    app()->Event_Open();
    app()->SetPref("eula_accept", "True");
    DirectoryFixture::addPerson(*app()->DB, {.first = "Anna", .last = "Lee", .role = "facstaff", .key = "1001"});
    app()->restart();
    app()->Event_Open();
    SetupWindow *setup = SetupWindow::instance();
    QVERIFY(QTest::qWaitForWindowActive(setup));
    setup->SyncCompletedWithPeople();
    for (int i = 0; i < 3; ++i)
        QVERIFY(key(Qt::Key_Return)); // Next, Next, Done!
    QVERIFY(!setup->isVisible());
    QVERIFY(searchFieldHasTheKeyboard());
    QVERIFY(typed("ann"));
    QCOMPARE(window()->SearchComboBox->text(), QString("ann"));
}

void Window1KeyboardTest::closingWhatItOpened_givesTheKeyboardBack_data()
{
    QTest::addColumn<QString>("opened");
    QTest::addColumn<int>("closeKey");
    QTest::addColumn<int>("closeModifiers");
    QTest::newRow("about box, OK") << "about" << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("about box, Close Window") << "about" << int(Qt::Key_W) << int(Qt::ControlModifier);
    QTest::newRow("preferences, OK") << "preferences" << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("preferences, Close Window") << "preferences" << int(Qt::Key_W) << int(Qt::ControlModifier);
    QTest::newRow("message box, OK") << "message box" << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("message box, Esc") << "message box" << int(Qt::Key_Escape) << int(Qt::NoModifier);
}

void Window1KeyboardTest::closingWhatItOpened_givesTheKeyboardBack()
{
    QFETCH(QString, opened);
    QFETCH(int, closeKey);
    QFETCH(int, closeModifiers);
    // No support mailbox: "Contact Support" answers with a message box.
    TestHooks hooks;
    hooks.services().supportMailbox.clear();
    startSetUpWithPeople();
    Window1 *w = window();
    QVERIFY(searchFieldHasTheKeyboard());
    QVERIFY(typed("lee"));
    // The keyboard was elsewhere in the window when the command came.
    Window1TestAccess::ClearBevelButton(w)->setFocus();

    bool closed = false;
    if (opened == "about") {
        QVERIFY(key(Qt::Key_F, Qt::AltModifier));
        QVERIFY(key(Qt::Key_Return)); // the File menu's first item, About
        QTRY_COMPARE(QApplication::activeWindow(), AboutWindow::instance());
        QVERIFY(key(Qt::Key(closeKey), Qt::KeyboardModifiers(closeModifiers)));
        closed = !AboutWindow::exists() || !AboutWindow::instance()->isVisible();
    } else if (opened == "preferences") {
        QVERIFY(key(Qt::Key_Comma, Qt::ControlModifier));
        QTRY_COMPARE(QApplication::activeWindow(), PrefWindow::instance());
        QVERIFY(key(Qt::Key(closeKey), Qt::KeyboardModifiers(closeModifiers)));
        closed = !PrefWindow::exists() || !PrefWindow::instance()->isVisible();
    } else {
        QTimer::singleShot(0, [closeKey, &closed] { closed = closeMessageBox(Qt::Key(closeKey)); });
        MainMenuBar::instance()->item("SupportMenu")->trigger();
    }
    QVERIFY(closed);

    QVERIFY(searchFieldHasTheKeyboard());
    QVERIFY(typed("d"));
    QCOMPARE(w->SearchComboBox->text(), QString("leed"));
    // The menu bar answers the window again: its commands are there.
    QVERIFY(key(Qt::Key_F, Qt::AltModifier));
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    QVERIFY(MainMenuBar::instance()->item("AboutMenu")->isEnabled());
    QVERIFY(MainMenuBar::instance()->item("PreferenceMenu")->isEnabled());
    QVERIFY(key(Qt::Key_Escape));
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(w->SearchComboBox->text(), QString("leed"));
    QCOMPARE(app()->reports.size(), 0);
}

void Window1KeyboardTest::closingABoxOverThePreferences_givesThemTheKeyboardBack()
{
    startSetUpWithPeople();
    QVERIFY(searchFieldHasTheKeyboard());
    QVERIFY(key(Qt::Key_Comma, Qt::ControlModifier));
    PrefWindow *prefs = PrefWindow::instance();
    QTRY_COMPARE(QApplication::activeWindow(), prefs);
    bool closed = false;
    QTimer::singleShot(0, [&closed] { closed = closeMessageBox(Qt::Key_Return); });
    Dialogs::current().message("A box the preferences opened.");
    QVERIFY(closed);
    // The box goes back to the window it came from, not to the search window.
    QTRY_COMPARE(QApplication::activeWindow(), prefs);
    QVERIFY(prefs->isVisible());
}

// Without an e-mail program, "Send Email" names the address in a box; its text
// is selected with the mouse and copied with Ctrl+C (no caret in it), and
// Return closes the box.
void Window1KeyboardTest::addressNoProgramTook_isCopiedAndReturnCloses()
{
    RecordingUrlOpener opener;
    opener.programSetUp = false;
    startSetUpWithPeople();
    Statement s = app()->DB->prepare("UPDATE people SET email_1 = 'anna.lee@school.example' WHERE person_pk = '1001'");
    s.execute();
    QVERIFY(searchFieldHasTheKeyboard());
    QVERIFY(typed("anna"));
    QTRY_VERIFY(Window1TestAccess::Listbox1(window())->isVisible());
    QVERIFY(key(Qt::Key_Down));
    QVERIFY(key(Qt::Key_Return));
    QTRY_COMPARE(window()->SelectedPK(), QString("1001"));
    QGuiApplication::clipboard()->clear();

    // Keys for the box once it has the keyboard (it opens inside the command).
    bool copied = false;
    QTimer whenOpen;
    connect(&whenOpen, &QTimer::timeout, &whenOpen, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || QApplication::activeWindow() != box)
            return;
        whenOpen.stop();
        auto *text = box->findChild<QLabel *>("qt_msgbox_label");
        if (!text)
            return;
        // Dragged over from the first corner to the last.
        QTest::mousePress(text, Qt::LeftButton, {}, QPoint(0, 0));
        QTest::mouseMove(text, QPoint(text->width() - 1, text->height() - 1));
        QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(text->width() - 1, text->height() - 1));
        key(Qt::Key_C, Qt::ControlModifier);
        copied = key(Qt::Key_Return);
    });
    whenOpen.start(10);
    QVERIFY(key(Qt::Key_4, Qt::ControlModifier));
    QTRY_VERIFY(copied);
    QCOMPARE(opener.addresses, QStringList({"mailto:anna.lee@school.example"}));
    QVERIFY2(QGuiApplication::clipboard()->text().contains("\nanna.lee@school.example"),
             qPrintable(QGuiApplication::clipboard()->text()));
    QVERIFY(searchFieldHasTheKeyboard());
}

void Window1KeyboardTest::tab_followsWhatIsSeen_data()
{
    QTest::addColumn<QString>("search"); // typed after a pick; empty: the list stays closed
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QStringList>("walk"); // where each Tab from the field puts the keyboard

    const QStringList closed = {"ClearBevelButton",       "RecentsBevelButton1", "BevelButtonRecord",
                                "BevelButtonIAM",         "BevelButtonPortal",   "BevelButtonEmail",
                                "BevelButtonImpersonate", "BevelButtonCopy",     "SearchComboBox"};
    QStringList closedBack = closed;
    std::reverse(closedBack.begin(), closedBack.end() - 1);
    QTest::newRow("list closed") << QString() << false << closed;
    QTest::newRow("list closed, backwards") << QString() << true << closedBack;
    // The open list lies over the action buttons: only what is beside it.
    QTest::newRow("list open") << "lee" << false
                               << QStringList({"Listbox1", "ClearBevelButton", "RecentsBevelButton1", "SearchComboBox"});
    QTest::newRow("list open, backwards")
        << "lee" << true << QStringList({"RecentsBevelButton1", "ClearBevelButton", "Listbox1", "SearchComboBox"});
    QTest::newRow("list open without rows")
        << "zzq" << false << QStringList({"ClearBevelButton", "RecentsBevelButton1", "SearchComboBox"});
    QTest::newRow("list open without rows, backwards")
        << "zzq" << true << QStringList({"RecentsBevelButton1", "ClearBevelButton", "SearchComboBox"});
}

void Window1KeyboardTest::tab_followsWhatIsSeen()
{
    QFETCH(QString, search);
    QFETCH(bool, backwards);
    QFETCH(QStringList, walk);
    startSetUpWithPeople();
    Window1 *w = window();
    QVERIFY(searchFieldHasTheKeyboard());
    // A pick enables every action button and the recents button.
    QVERIFY(typed("anna"));
    QVERIFY(key(Qt::Key_Down));
    QVERIFY(key(Qt::Key_Return));
    QCOMPARE(w->SelectedPK(), QString("1001"));
    if (!search.isEmpty()) {
        w->SearchComboBox->selectAll();
        QVERIFY(typed(search));
    }
    QCOMPARE(Window1TestAccess::Listbox1(w)->isVisible(), !search.isEmpty());
    QCOMPARE(QApplication::focusWidget(), w->SearchComboBox);

    QStringList walked;
    for (qsizetype i = 0; i < walk.size(); ++i) {
        QVERIFY(key(backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier));
        walked.append(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString("none"));
    }
    QCOMPARE(walked, walk);
    // Nothing was picked or typed on the way.
    QCOMPARE(w->SelectedPK(), QString(search.isEmpty() ? "1001" : ""));
    QCOMPARE(app()->reports.size(), 0);
}

TESSORIN_APP_TEST_MAIN(Window1KeyboardTest)
#include "tst_window1_keyboard.moc"
