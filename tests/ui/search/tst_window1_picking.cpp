/*
 * Drives the single search window through keyboard, mouse and recents-menu picks, then checks the
 * selected key and kind, the field text, the button states and the recent-picks menu that result.
 * The directory holds four people, a course and a class, and "smi" lists all six. Tests index them
 * as 0 Kim, 1 John, 2 Jane, 3 Pat, 4 the course and 5 the class. init rebuilds the app's data for
 * every test, adds the rows and waits for the directory to be rewritten. It then stops the list's
 * hide timer and focuses the search field; cleanup destroys the hooks. The helpers read state back
 * through Window1TestAccess.
 */
#include "core/net/ServiceConfig.h"
#include "core/search/ResultListModel.h"
#include "core/storage/Database.h"
#include "support/CurrentTestApp.h"
#include "support/DirectoryFixture.h"
#include "support/RecordingDialogs.h"
#include "support/RecordingUrlOpener.h"
#include "support/TestHooks.h"
#include "support/WindowTesting.h"
#include "ui/search/Window1.h"
#include "support/Window1TestAccess.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <optional>

using WindowTesting::captionSuffix;

namespace {

Window1 *window()
{
    return Window1::instance();
}

// Enabled flags of Record, Copy, IAM, Portal, Email, Impersonate.
QString enabledButtons()
{
    Window1 *w = window();
    QString flags;
    // The order is fixed, so each digit names one button: "110000" means only Record and Copy are
    // enabled, the state the course and class picks expect.
    for (QToolButton *b : {w->BevelButtonRecord, w->BevelButtonCopy, w->BevelButtonIAM, w->BevelButtonPortal,
                           w->BevelButtonEmail, w->BevelButtonImpersonate})
        flags += b->isEnabled() ? '1' : '0';
    return flags;
}

QStringList recentsMenu()
{
    QStringList texts;
    // No menu exists before the first pick, so the result is then an empty list. Each action's
    // data is read, not its text, because the text doubles any '&' (see the recents test).
    if (QMenu *menu = Window1TestAccess::RecentsBevelButton1(window())->menu()) {
        for (QAction *item : menu->actions())
            texts.append(item->data().toString());
    }
    return texts;
}

// Returns -1 when no row's text matches exactly; callers pass the result straight to
// Listbox1_CellClick.
int rowOf(const QString &text)
{
    const auto &rows = Window1TestAccess::ListModel(window())->rows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].text == text)
            return i;
    }
    return -1;
}

QAction *recentsItem(int index)
{
    // Unlike recentsMenu this does not check for a missing menu, so it is only used after a pick
    // has built one.
    return Window1TestAccess::RecentsBevelButton1(window())->menu()->actions().at(index);
}

} // namespace

class Window1PickingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void keyboard_typeDownDownUpEnter_picksTheSecondRow();
    void keyboard_pageKeys_pickWhatIsShown();
    void keyboard_withoutRows_fieldKeepsItsKeys();
    void keyboard_escapeAndTabInTheList();
    void mouse_clickPicksAndTheListHidesLater();
    void mouse_doubleClickOpensTheRecordPage();
    void picks_leaveTheKeyboardInTheSearchField_data();
    void picks_leaveTheKeyboardInTheSearchField();
    void kinds_setTheButtons_data();
    void kinds_setTheButtons();
    void unknownKind_isReportedAndChangesNothing();
    void recents_keepEveryPickAndRestoreIt();

private:
    void type(const QString &text);
    // Lives as long as the test object, across every test function.
    RecordingDialogs m_dialogs;
    // Optional so that init can build fresh hooks for each test and cleanup can destroy them
    // before the next.
    std::optional<TestHooks> m_hooks;
};

void Window1PickingTest::init()
{
    // The build leaves the school's sites unset; a double click opens a page.
    m_hooks.emplace();
    m_hooks->services().adminBaseUrl = "https://admin.example.test/";
    // Removing the data before Event_Open gives each test an empty store, so the rows added below
    // are the only ones.
    app()->removeData();
    app()->Event_Open();
    Window1 *w = window();
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    // With the hide timer stopped, the list stays up during keyboard steps; a click restarts it,
    // as mouse_clickPicksAndTheListHidesLater checks.
    Window1TestAccess::Listbox1VisibleTimer(w)->stop();
    Database &db = *app()->DB;
    DirectoryFixture::addPerson(db, {.first = "John", .last = "Smith", .email = "js@x.org", .role = "facstaff",
                                     .key = "1001"});
    DirectoryFixture::addPerson(db, {.first = "Jane", .last = "Smithers", .grade = "Grade 5", .role = "students",
                                     .key = "1002"});
    DirectoryFixture::addPerson(db, {.first = "Kim", .last = "Smit", .role = "parents", .key = "1003"});
    DirectoryFixture::addPerson(db, {.first = "Pat", .last = "Smithy", .grade = "Postgraduate", .role = "alumni",
                                     .key = "1099"});
    DirectoryFixture::addCourse(db, "c-1", "HIST-1", "Smithsonian Studies");
    DirectoryFixture::addClass(db, "k-1", "Seminar", "Smith Hall Seminar");
    // Waits until the directory index has been rebuilt, so that searches in the test see the rows
    // just added.
    QVERIFY(WindowTesting::directoryRewritten());
    // Reports raised while opening and filling are dropped, so tests count only their own.
    app()->reports.clear();
    // keyClicks in type() go to the field directly, but WindowTesting::press and key routing rely
    // on the field having focus.
    w->SearchComboBox->setFocus();
}

void Window1PickingTest::cleanup()
{
    m_hooks.reset();
}

void Window1PickingTest::type(const QString &text)
{
    QTest::keyClicks(window()->SearchComboBox, text);
}

void Window1PickingTest::keyboard_typeDownDownUpEnter_picksTheSecondRow()
{
    Window1 *w = window();
    // "smi" matches all six fixture rows.
    type("smi");
    QCOMPARE(Window1TestAccess::ListModel(w)->rowCount(), 6);
    // The rows come from the directory index, made as the list asks for them.
    QVERIFY(Window1TestAccess::ListModel(w)->results().fromIndex());

    // Return in the field, with rows shown, only moves the keyboard into the list at row 0;
    // nothing is picked and the typed text stays.
    QTest::keyClick(w->SearchComboBox, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), Window1TestAccess::Listbox1(w));
    QCOMPARE(Window1TestAccess::Listbox1(w)->currentIndex().row(), 0);
    QCOMPARE(w->SearchListboxSelectedRow(), 0);
    QCOMPARE(w->SearchComboBox->text(), QString("smi"));

    // Down, Down, Up from row 0 goes 1, 2, 1, so the Return below picks row 1, John Smith (1001).
    QTest::keyClick(Window1TestAccess::Listbox1(w), Qt::Key_Down);
    QTest::keyClick(Window1TestAccess::Listbox1(w), Qt::Key_Down);
    QTest::keyClick(Window1TestAccess::Listbox1(w), Qt::Key_Up);
    QCOMPARE(w->SearchListboxSelectedRow(), 1);
    QTest::keyClick(Window1TestAccess::Listbox1(w), Qt::Key_Return);

    QCOMPARE(w->SelectedPK(), QString("1001"));
    QCOMPARE(w->SelectedRole(), QString("facstaff"));
    QCOMPARE(Window1TestAccess::SelectedPKLabel(w)->text(), QString("Record ID: 1001"));
    QCOMPARE(w->SearchComboBox->text(), QString("John Smith (js@x.org)"));
    QVERIFY(!w->SearchComboBoxTextChangedByCode());
    QVERIFY(!Window1TestAccess::Listbox1(w)->isVisible());
    QCOMPARE(recentsMenu(), QStringList({"John Smith (js@x.org)"}));
    // A facstaff pick enables all six buttons.
    QCOMPARE(enabledButtons(), QString("111111"));

    // Up on the first row and down on the last keep the row in range.
    type("x");
    // Typing after a pick starts a new search and drops the selected key.
    QCOMPARE(w->SelectedPK(), QString());
    w->SearchComboBox->setText("smi");
    // Down from the field enters the list at row 0; the Up that follows must not go below it.
    QTest::keyClick(w->SearchComboBox, Qt::Key_Down);
    QTest::keyClick(Window1TestAccess::Listbox1(w), Qt::Key_Up);
    QCOMPARE(w->SearchListboxSelectedRow(), 0);
}

void Window1PickingTest::keyboard_pageKeys_pickWhatIsShown()
{
    Window1 *w = window();
    type("smi");
    // Tab, like Down, moves from the field into the list while rows are shown.
    QTest::keyClick(w->SearchComboBox, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Window1TestAccess::Listbox1(w));
    // End goes to row 5, the last of six; the Down after it stays there.
    QTest::keyClick(Window1TestAccess::Listbox1(w), Qt::Key_End);
    QCOMPARE(w->SearchListboxSelectedRow(), 5);
    QTest::keyClick(Window1TestAccess::Listbox1(w), Qt::Key_Down);
    QCOMPARE(w->SearchListboxSelectedRow(), 5);
    // The keypad Enter picks as Return does: row 5 is the class k-1, whose kind is "class".
    QTest::keyClick(Window1TestAccess::Listbox1(w), Qt::Key_Enter);
    QCOMPARE(w->SelectedPK(), QString("k-1"));
    QCOMPARE(w->SelectedRole(), QString("class"));
    QCOMPARE(w->SearchComboBox->text(), QString("Smith Hall Seminar"));

    w->SearchComboBox->setText("smi");
    QTest::keyClick(w->SearchComboBox, Qt::Key_Down);
    // PageDown then Home returns to row 0, and Down moves to row 1, John Smith again.
    QTest::keyClick(Window1TestAccess::Listbox1(w), Qt::Key_PageDown);
    QTest::keyClick(Window1TestAccess::Listbox1(w), Qt::Key_Home);
    QTest::keyClick(Window1TestAccess::Listbox1(w), Qt::Key_Down);
    QTest::keyClick(Window1TestAccess::Listbox1(w), Qt::Key_Return);
    QCOMPARE(w->SelectedPK(), QString("1001"));
    QCOMPARE(w->SearchComboBox->text(), QString("John Smith (js@x.org)"));
    QCOMPARE(Window1TestAccess::SelectedPKLabel(w)->text(), QString("Record ID: 1001"));
}

void Window1PickingTest::keyboard_withoutRows_fieldKeepsItsKeys()
{
    Window1 *w = window();
    // "zzq" matches nothing, yet the empty list is still shown.
    type("zzq");
    QVERIFY(Window1TestAccess::Listbox1(w)->isVisible());
    // With no rows, Return and Down stay with the field: nothing is picked and no recent is added.
    QTest::keyClick(w->SearchComboBox, Qt::Key_Return);
    QTest::keyClick(w->SearchComboBox, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), w->SearchComboBox);
    QVERIFY(w->SelectedPK().isEmpty());
    QVERIFY(recentsMenu().isEmpty());

    // With the list hidden, Tab moves on as usual.
    w->ClearSearch();
    QTest::keyClick(w->SearchComboBox, Qt::Key_Tab);
    // Focus has gone past both the field and the list.
    QVERIFY(QApplication::focusWidget() != w->SearchComboBox);
    QVERIFY(QApplication::focusWidget() != Window1TestAccess::Listbox1(w));
}

void Window1PickingTest::keyboard_escapeAndTabInTheList()
{
    Window1 *w = window();
    type("smi");
    QTest::keyClick(w->SearchComboBox, Qt::Key_Down);
    // Escape in the list neither hides it nor picks a row.
    QTest::keyClick(Window1TestAccess::Listbox1(w), Qt::Key_Escape);
    QVERIFY(Window1TestAccess::Listbox1(w)->isVisible());
    QVERIFY(w->SelectedPK().isEmpty());
    // Tab leaves the list without picking the current row.
    QTest::keyClick(Window1TestAccess::Listbox1(w), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != Window1TestAccess::Listbox1(w));
    QVERIFY(w->SelectedPK().isEmpty());
}

void Window1PickingTest::mouse_clickPicksAndTheListHidesLater()
{
    Window1 *w = window();
    type("smi");
    // Row 2 is Jane Smithers; for a student the selected kind is the grade, "Grade 5".
    const QRect row2 = Window1TestAccess::Listbox1(w)->visualRect(Window1TestAccess::ListModel(w)->index(2, 0));
    QTest::mouseClick(Window1TestAccess::Listbox1(w)->viewport(), Qt::LeftButton, {}, row2.center());
    QCOMPARE(w->SelectedPK(), QString("1002"));
    QCOMPARE(w->SelectedRole(), QString("Grade 5"));
    QCOMPARE(w->SearchComboBox->text(), QString("Jane Smithers"));
    QCOMPARE(w->SearchListboxSelectedRow(), 2);
    QCOMPARE(Window1TestAccess::Listbox1(w)->currentIndex().row(), 2);
    QCOMPARE(recentsMenu(), QStringList({"Jane Smithers"}));
    QVERIFY(Window1TestAccess::Listbox1(w)->isVisible());
    // The click restarted the hide timer that init stopped, so the list is still up; QTRY waits
    // until it fires and hides it.
    QVERIFY(Window1TestAccess::Listbox1VisibleTimer(w)->isActive());
    QTRY_VERIFY(!Window1TestAccess::Listbox1(w)->isVisible());
}

void Window1PickingTest::mouse_doubleClickOpensTheRecordPage()
{
    RecordingUrlOpener opened;
    Window1 *w = window();
    // The opened address ends with this short code, as the check below shows.
    app()->SetPref("short_code", "abc");
    type("smi");
    const QRect row4 = Window1TestAccess::Listbox1(w)->visualRect(Window1TestAccess::ListModel(w)->index(4, 0));
    // As the platform delivers a double click: a click, then the second press.
    QTest::mouseClick(Window1TestAccess::Listbox1(w)->viewport(), Qt::LeftButton, {}, row4.center());
    // The first click picks the row; the double click opens exactly one address, for row 4, the
    // course c-1.
    QTest::mouseDClick(Window1TestAccess::Listbox1(w)->viewport(), Qt::LeftButton, {}, row4.center());
    QCOMPARE(w->SelectedPK(), QString("c-1"));
    QCOMPARE(opened.addresses.size(), 1);
    QVERIFY(opened.addresses[0].endsWith("abc/#/detail/course/c-1"));
}

void Window1PickingTest::picks_leaveTheKeyboardInTheSearchField_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("fromTheList"); // the list had the keyboard before the pick
    QTest::addColumn<bool>("typeAtOnce");  // before the picked row's quarter second is over
    // Enter needs the list to have the keyboard, since Return in the field only moves into the
    // list.
    QTest::newRow("enter") << "enter" << true << false;
    QTest::newRow("click") << "click" << false << false;
    QTest::newRow("click in the list that has the keyboard") << "click" << true << false;
    QTest::newRow("double click") << "double click" << false << false;
    // Types before the hide timer fires, while the picked row's list still shows.
    QTest::newRow("click, typing at once") << "click" << false << true;
}

// After any pick the next letters typed go into the search field and start a
// new search, also while the picked row still shows.
void Window1PickingTest::picks_leaveTheKeyboardInTheSearchField()
{
    QFETCH(QString, gesture);
    QFETCH(bool, fromTheList);
    QFETCH(bool, typeAtOnce);
    RecordingUrlOpener opened;
    Window1 *w = window();
    type("smi");
    if (fromTheList) {
        // The first Down enters the list at row 0 and the second moves to row 1, the same row the
        // clicks use.
        WindowTesting::press(w, Qt::Key_Down);
        WindowTesting::press(w, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), Window1TestAccess::Listbox1(w));
    }
    const QPoint row1 =
        Window1TestAccess::Listbox1(w)->visualRect(Window1TestAccess::ListModel(w)->index(1, 0)).center();
    if (gesture == "enter") {
        WindowTesting::press(w, Qt::Key_Return);
    } else {
        QTest::mouseClick(Window1TestAccess::Listbox1(w)->viewport(), Qt::LeftButton, {}, row1);
        if (gesture == "double click")
            QTest::mouseDClick(Window1TestAccess::Listbox1(w)->viewport(), Qt::LeftButton, {}, row1);
    }
    QCOMPARE(w->SelectedPK(), QString("1001"));
    // Only the double click opens a page.
    QCOMPARE(opened.addresses.size(), gesture == "double click" ? 1 : 0);
    QCOMPARE(QApplication::focusWidget(), w->SearchComboBox);
    // A quarter-second interval makes the QTRY wait below and the 400 ms wait at the end
    // measurable against it.
    Window1TestAccess::Listbox1VisibleTimer(w)->setInterval(250);
    if (!typeAtOnce) {
        // The list goes when its quarter second is over; the keyboard stays.
        QTRY_VERIFY(!Window1TestAccess::Listbox1(w)->isVisible());
        QCOMPARE(QApplication::focusWidget(), w->SearchComboBox);
    }
    // Selecting all makes the typed letters replace the picked row's text.
    w->SearchComboBox->selectAll();
    WindowTesting::type(w, "smit");
    QCOMPARE(w->SearchComboBox->text(), QString("smit"));
    QVERIFY(w->SelectedPK().isEmpty());
    QVERIFY(Window1TestAccess::Listbox1(w)->isVisible());
    // "smit" still matches all six rows.
    QCOMPARE(Window1TestAccess::ListModel(w)->rowCount(), 6);
    // The new search's list stays.
    QTest::qWait(400);
    // 400 ms is past the 250 ms interval, so a hide timer left over from the pick would already
    // have hidden the list.
    QVERIFY(Window1TestAccess::Listbox1(w)->isVisible());
}

void Window1PickingTest::kinds_setTheButtons_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("enabled");
    // Enabled strings follow enabledButtons' order; people enable all six buttons, courses and
    // classes only Record and Copy. Row 3, the Postgraduate kind, is tested separately.
    QTest::newRow("parents") << 0 << "Person Record" << "111111";
    QTest::newRow("facstaff") << 1 << "Person Record" << "111111";
    QTest::newRow("grade") << 2 << "Person Record" << "111111";
    QTest::newRow("course") << 4 << "Course Record" << "110000";
    QTest::newRow("class") << 5 << "Class Record" << "110000";
}

void Window1PickingTest::kinds_setTheButtons()
{
    QFETCH(int, row);
    QFETCH(QString, caption);
    QFETCH(QString, enabled);
    Window1 *w = window();
    // Start from the opposite kind, so that every button has to change.
    type("smi");
    // A person row starts from the course (row 4) and the course or class rows start from John
    // Smith (row 1).
    w->Listbox1_CellClick(row < 4 ? 4 : 1);
    // Rewriting "smi" searches again, so the list once more holds all six rows that
    // Listbox1_CellClick indexes into.
    w->SearchComboBox->setText("smi");
    w->Listbox1_CellClick(row);
    QCOMPARE(w->BevelButtonRecord->text(), caption + captionSuffix("1"));
    QCOMPARE(enabledButtons(), enabled);
}

void Window1PickingTest::unknownKind_isReportedAndChangesNothing()
{
    Window1 *w = window();
    type("smi");
    // Picks the course first, so the buttons start in the course state that the unknown kind must
    // leave alone.
    w->Listbox1_CellClick(4);
    w->SearchComboBox->setText("smi");
    w->Listbox1_CellClick(3); // kind "Postgraduate"
    // Exactly one report is raised, carrying the record's key as detail.
    QCOMPARE(app()->reports.size(), 1);
    QCOMPARE(app()->reports[0].kind, QString("No Role Match"));
    QCOMPARE(app()->reports[0].detail, QString("1099"));
    QCOMPARE(app()->reports[0].place, QString("Window1.EnableActions"));
    QVERIFY(!app()->reports[0].hasException);
    // Caption and enabled flags stay as the course pick left them.
    QCOMPARE(w->BevelButtonRecord->text(), "Course Record" + captionSuffix("1"));
    QCOMPARE(enabledButtons(), QString("110000"));
    // The pick itself went through.
    QCOMPARE(w->SelectedPK(), QString("1099"));
    // Both picks, the course and 1099, are in the recents.
    QCOMPARE(recentsMenu().size(), 2);
}

void Window1PickingTest::recents_keepEveryPickAndRestoreIt()
{
    Window1 *w = window();
    // The recents button starts disabled, before any pick.
    QVERIFY(!Window1TestAccess::RecentsBevelButton1(w)->isEnabled());
    // The row is found below as "Kim Smith & Sons", not "x", so the list text follows the names;
    // the '&' tests the menu's escaping.
    app()->DB->execute("UPDATE people SET last_name = 'Smith & Sons', display_string = 'x' WHERE person_pk = '1003'");
    QVERIFY(WindowTesting::directoryRewritten());

    type("smi");
    // Picking the same record twice keeps both entries, so the recents hold three items for two
    // records.
    w->Listbox1_CellClick(rowOf("Kim Smith & Sons"));
    w->SearchComboBox->setText("smi");
    w->Listbox1_CellClick(rowOf("Smithsonian Studies"));
    w->SearchComboBox->setText("smi");
    w->Listbox1_CellClick(rowOf("Kim Smith & Sons"));
    QVERIFY(Window1TestAccess::RecentsBevelButton1(w)->isEnabled());
    QCOMPARE(recentsMenu(), QStringList({"Kim Smith & Sons", "Smithsonian Studies", "Kim Smith & Sons"}));
    // The action text doubles the '&' so the menu shows one ampersand instead of a mnemonic; its
    // data keeps the raw text.
    QCOMPARE(recentsItem(0)->text(), QString("Kim Smith && Sons"));

    // A recent pick restores the record and is not added again.
    w->RecentsBevelButton1_MenuSelected(recentsItem(1));
    QCOMPARE(w->SearchComboBox->text(), QString("Smithsonian Studies"));
    QCOMPARE(w->SelectedPK(), QString("c-1"));
    QCOMPARE(w->SelectedRole(), QString("course"));
    QCOMPARE(Window1TestAccess::SelectedPKLabel(w)->text(), QString("Record ID: c-1"));
    // Restoring a recent leaves the list hidden.
    QVERIFY(!Window1TestAccess::Listbox1(w)->isVisible());
    QCOMPARE(Window1TestAccess::ListModel(w)->rowCount(), 1); // the search for the text ran
    // The course kind enables only Record and Copy.
    QCOMPARE(enabledButtons(), QString("110000"));
    QCOMPARE(recentsMenu().size(), 3);

    // Item 0 is Kim, a parent: the kind and all six buttons come back with it.
    w->RecentsBevelButton1_MenuSelected(recentsItem(0));
    QCOMPARE(w->SelectedPK(), QString("1003"));
    QCOMPARE(w->SelectedRole(), QString("parents"));
    QCOMPARE(enabledButtons(), QString("111111"));
}

TESSORIN_APP_TEST_MAIN(Window1PickingTest)
#include "tst_window1_picking.moc"
