/*
 * Checks the search window's start state and its search behaviour. The data-driven test covers
 * each control's position, text, tooltip and enabled and visible flags. A second test covers the
 * title, frame flags, role segments, copy menu, timers and tab order. The others drive typing,
 * text written by code, emptying the field, role-segment presses, the clear button and a dropped
 * people table, and read the result list back as row texts. init rebuilds the app's data with two
 * people, a course and a class, all matching "Ann", and waits for the directory rewrite.
 */
#include "core/search/ResultListModel.h"
#include "core/storage/Database.h"
#include "core/storage/PersonCount.h"
#include "support/CurrentTestApp.h"
#include "support/DirectoryFixture.h"
#include "support/RecordingDialogs.h"
#include "support/Window1TestAccess.h"
#include "support/WindowTesting.h"
#include "ui/search/SegmentedControl.h"
#include "core/search/SearchSession.h"
#include "ui/search/Window1.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using WindowTesting::captionSuffix;

namespace {

Window1 *window()
{
    return Window1::instance();
}

QStringList listTexts()
{
    // Texts in model order; empty when the search found nothing.
    QStringList texts;
    for (const ResultRow &row : Window1TestAccess::ListModel(window())->rows())
        texts.append(row.text);
    return texts;
}

} // namespace

class Window1SearchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void controls_startAsDesigned_data();
    void controls_startAsDesigned();
    void window_startState();
    void typing_searchesAndShowsTheList();
    void textWrittenByCode_runsNoSearchOnce();
    void emptyingTheField_clearsTheSearch();
    void rolePress_withoutSelection_searchesAgain();
    void rolePress_withSelection_clears();
    void rolePress_withEmptyCache_doesNothing();
    void clearSearch_leavesImpersonateAlone();
    void databaseFailure_isReportedAndTheWindowGoesOn();

private:
    RecordingDialogs m_dialogs;
};

void Window1SearchTest::init()
{
    // Removing the data before Event_Open makes every test start from an empty store holding only
    // the rows added below.
    app()->removeData();
    app()->Event_Open();
    window()->show();
    window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    Database &db = *app()->DB;
    DirectoryFixture::addPerson(db, {.first = "Anna", .last = "Lee", .email = "al@x.org", .role = "facstaff", .key = "p1"});
    DirectoryFixture::addPerson(db, {.first = "Ann", .last = "Gray", .grade = "Grade 5", .role = "students", .key = "p2"});
    DirectoryFixture::addCourse(db, "c1", "ENG", "Annotated English");
    DirectoryFixture::addClass(db, "k1", "Sec 1", "Annual Art");
    // Searches run against the rebuilt directory, so the test must wait for it before typing.
    QVERIFY(WindowTesting::directoryRewritten());
    // Reports raised while opening and filling are dropped, so each test counts only its own.
    app()->reports.clear();
}

void Window1SearchTest::controls_startAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    // Geometries are compared in the central widget's coordinates.
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("visible");
    QTest::newRow("impersonate") << "BevelButtonImpersonate" << QRect(210, 165, 178, 43)
                                 << "Impersonate" + captionSuffix("5") << "" << false << true;
    QTest::newRow("key label") << "SelectedPKLabel" << QRect(20, 78, 100, 20) << "" << "" << true << true;
    QTest::newRow("portal") << "BevelButtonPortal" << QRect(400, 110, 178, 43) << "Portal Login" + captionSuffix("3")
                            << "Portal Login" << false << true;
    QTest::newRow("iam") << "BevelButtonIAM" << QRect(210, 110, 178, 43) << "IAM Record" + captionSuffix("2") << "" << false
                         << true;
    QTest::newRow("record") << "BevelButtonRecord" << QRect(20, 110, 178, 43) << "Person Record" + captionSuffix("1")
                            << "Person Record" << false << true;
    QTest::newRow("search") << "SearchComboBox" << QRect(16, 56, 493, 22) << "" << "" << true << true;
    QTest::newRow("roles") << "SegmentedButtonRole" << QRect(20, 19, 545, 25) << "" << "" << true << true;
    // Recents start disabled: there has been no pick yet.
    QTest::newRow("recents") << "RecentsBevelButton1" << QRect(554, 56, 24, 22) << "" << "" << false << true;
    QTest::newRow("clear") << "ClearBevelButton" << QRect(521, 56, 24, 22) << "" << "" << true << true;
    // The copied label shares its place with the key label and starts hidden.
    QTest::newRow("copied") << "CopiedLabel1" << QRect(20, 78, 52, 20) << "Copied!" << "" << true << false;
    QTest::newRow("email") << "BevelButtonEmail" << QRect(20, 165, 178, 43) << "Send Email" + captionSuffix("4")
                           << "Send Email" << false << true;
    QTest::newRow("copy") << "BevelButtonCopy" << QRect(400, 165, 178, 43) << "Copy" << "" << false << true;
    // The list starts hidden and off the window; typing moves it to (20, 78), under the field, as
    // typing_searchesAndShowsTheList checks.
    QTest::newRow("list") << "Listbox1" << QRect(-512, -255, 479, 192) << "" << "" << true << false;
    QTest::newRow("status bar") << "GroupBox1" << QRect(0, 257, 602, 41) << "" << "" << true << true;
    // The window has been activated: the cache label reads the stored timestamp.
    QTest::newRow("cache label") << "DataCacheLabel" << QRect(299, 265, 283, 16) << "Last data cached: Never" << ""
                                 << true << true;
    QTest::newRow("count label") << "RecordCountLabel" << QRect(20, 265, 136, 16) << "Person Records: 0000" << ""
                                 << true << true;
}

void Window1SearchTest::controls_startAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(bool, enabled);
    QFETCH(bool, visible);
    // Looks the widget up by object name; QVERIFY2 prints that name when it is missing.
    auto *widget = window()->findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));
    // Positions are in window coordinates, also for the status bar's labels.
    const QRect inWindow(widget->mapTo(window()->centralWidget(), QPoint(0, 0)), widget->size());
    QCOMPARE(inWindow, geometry);
    QString shown;
    // Only buttons, labels and line edits show text; any other widget is compared against an empty
    // string.
    if (auto *button = qobject_cast<QToolButton *>(widget))
        shown = button->text();
    else if (auto *label = qobject_cast<QLabel *>(widget))
        shown = label->text();
    else if (auto *field = qobject_cast<QLineEdit *>(widget))
        shown = field->text();
    QCOMPARE(shown, text);
    QCOMPARE(widget->toolTip(), toolTip);
    QCOMPARE(widget->isEnabled(), enabled);
    // isVisibleTo gives the state relative to the window, independent of whether the window itself
    // is shown.
    QCOMPARE(widget->isVisibleTo(window()), visible);
}

void Window1SearchTest::window_startState()
{
    Window1 *w = window();
    QCOMPARE(w->centralWidget()->size(), QSize(602, 290));
    QCOMPARE(w->windowTitle(), QString("Tessorin"));
    // The frame offers neither a close button nor minimise and maximise buttons.
    QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(w->windowFlags() & Qt::WindowMinMaxButtonsHint));
    QCOMPARE(w->SearchComboBox->placeholderText(), QString("Search"));

    QStringList segments;
    for (int i = 0; i < Window1TestAccess::SegmentedButtonRole(w)->count(); ++i)
        segments.append(Window1TestAccess::SegmentedButtonRole(w)->title(i));
    QCOMPARE(segments, QStringList({"All", "Fac/Staff", "Students", "Parents", "Alumni", "Courses", "Classes"}));
    QCOMPARE(Window1TestAccess::SegmentedButtonRole(w)->selectedIndex(), 0);
    // With no focus, the segmented control stays out of the tab chain checked below.
    QCOMPARE(Window1TestAccess::SegmentedButtonRole(w)->focusPolicy(), Qt::NoFocus);

    QStringList copyItems;
    for (QAction *action : w->BevelButtonCopy->menu()->actions())
        copyItems.append(action->text());
    QCOMPARE(copyItems, QStringList({"Record PK", "Record URL", "E-Mail"}));
    // Portal has no menu; recents have none until the first pick.
    QVERIFY(!w->BevelButtonPortal->menu());
    QVERIFY(!Window1TestAccess::RecentsBevelButton1(w)->menu());

    // The selected kind starts as "facstaff" while the segment shows "All".
    QCOMPARE(w->SelectedRole(), QString("facstaff"));
    QVERIFY(w->SelectedPK().isEmpty());
    QVERIFY(!Window1TestAccess::Timer1(w)->isActive());
    QCOMPARE(Window1TestAccess::Timer1(w)->interval(), 2);
    QVERIFY(Window1TestAccess::Listbox1VisibleTimer(w)->isSingleShot());

    // The keyboard walks the controls as they are seen: top to bottom, left to
    // right, the list right under the field.
    const QList<QWidget *> order = {w->SearchComboBox,
                                    Window1TestAccess::Listbox1(w),
                                    Window1TestAccess::ClearBevelButton(w),
                                    Window1TestAccess::RecentsBevelButton1(w),
                                    w->BevelButtonRecord,
                                    w->BevelButtonIAM,
                                    w->BevelButtonPortal,
                                    w->BevelButtonEmail,
                                    w->BevelButtonImpersonate,
                                    w->BevelButtonCopy};
    // Walks the focus chain and skips widgets that Tab cannot reach.
    auto nextTabStop = [](QWidget *widget) {
        do
            widget = widget->nextInFocusChain();
        while (!(widget->focusPolicy() & Qt::TabFocus));
        return widget;
    };
    // Each control's next tab stop must be the one after it in the list.
    for (int i = 1; i < order.size(); ++i)
        QCOMPARE(nextTabStop(order[i - 1]), order[i]);
}

void Window1SearchTest::typing_searchesAndShowsTheList()
{
    // "Ann" matches all four rows.
    QTest::keyClicks(window()->SearchComboBox, "Ann");
    QVERIFY(Window1TestAccess::Listbox1(window())->isVisible());
    QCOMPARE(Window1TestAccess::Listbox1(window())->pos(), QPoint(20, 78));
    QCOMPARE(listTexts(), QStringList({"Ann Gray", "Anna Lee (al@x.org)", "Annotated English", "Annual Art"}));

    // "Anna" leaves only Anna Lee.
    QTest::keyClicks(window()->SearchComboBox, "a");
    QCOMPARE(listTexts(), QStringList({"Anna Lee (al@x.org)"}));
    // "Annazzq" matches nothing; the list stays shown, empty.
    QTest::keyClicks(window()->SearchComboBox, "zzq");
    QCOMPARE(listTexts(), QStringList());
    QVERIFY(Window1TestAccess::Listbox1(window())->isVisible());
}

void Window1SearchTest::textWrittenByCode_runsNoSearchOnce()
{
    Window1 *w = window();
    // setText triggers the search as typing does.
    w->SearchComboBox->setText("Ann");
    const QStringList typedFor = listTexts();
    QCOMPARE(typedFor.size(), 4);
    // A pick writes the row's text into the field, and no search runs for it:
    // the list keeps the rows of the text typed.
    w->Listbox1_CellClick(typedFor.indexOf("Anna Lee (al@x.org)"));
    QCOMPARE(w->SearchComboBox->text(), QString("Anna Lee (al@x.org)"));
    // The by-code flag is set for the pick's own text change and is cleared once that change is
    // skipped.
    QVERIFY(!w->SearchComboBoxTextChangedByCode());
    QCOMPARE(listTexts(), typedFor);
    QCOMPARE(w->SelectedPK(), QString("p1"));
    QCOMPARE(Window1TestAccess::SelectedPKLabel(w)->text(), QString("Record ID: p1"));

    // The next change searches again and drops the selected key.
    w->SearchComboBox->setText("Gray");
    QVERIFY(Window1TestAccess::Listbox1(w)->isVisible());
    QCOMPARE(listTexts(), QStringList({"Ann Gray"}));
    QVERIFY(w->SelectedPK().isEmpty());
    QVERIFY(Window1TestAccess::SelectedPKLabel(w)->text().isEmpty());
}

void Window1SearchTest::emptyingTheField_clearsTheSearch()
{
    Window1 *w = window();
    QTest::keyClicks(w->SearchComboBox, "An");
    QVERIFY(Window1TestAccess::Listbox1(w)->isVisible());
    // "An" becomes "A", still a search, so the list stays.
    QTest::keyClick(w->SearchComboBox, Qt::Key_Backspace);
    QVERIFY(Window1TestAccess::Listbox1(w)->isVisible());
    QTest::keyClick(w->SearchComboBox, Qt::Key_Backspace);
    QVERIFY(!Window1TestAccess::Listbox1(w)->isVisible());
    // The rows stay behind the hidden list.
    QCOMPARE(Window1TestAccess::ListModel(w)->rowCount(), 4);

    // Even with the by-code flag set, an emptied field clears.
    w->SearchComboBox->setText("Ann");
    // Sets the by-code flag and writes an empty text in one step.
    Window1TestAccess::writeFieldByCode(w, "");
    QVERIFY(!Window1TestAccess::Listbox1(w)->isVisible());
    QVERIFY(!w->SearchComboBoxTextChangedByCode());
}

void Window1SearchTest::rolePress_withoutSelection_searchesAgain()
{
    Window1 *w = window();
    w->SearchComboBox->setText("Ann");
    // The test sets the segment and then calls the press handler itself; index 2 is "Students",
    // leaving only Ann Gray.
    Window1TestAccess::SegmentedButtonRole(w)->setSelectedIndex(2);
    w->SegmentedButtonRole_Pressed(2);
    QCOMPARE(listTexts(), QStringList({"Ann Gray"}));

    // With an empty field the whole kind is listed.
    w->ClearSearch();
    // Index 6 is "Classes"; with an empty field it lists the whole kind.
    Window1TestAccess::SegmentedButtonRole(w)->setSelectedIndex(6);
    w->SegmentedButtonRole_Pressed(6);
    QVERIFY(Window1TestAccess::Listbox1(w)->isVisible());
    QCOMPARE(listTexts(), QStringList({"Annual Art"}));
}

void Window1SearchTest::rolePress_withSelection_clears()
{
    Window1 *w = window();
    w->SearchComboBox->setText("Ann");
    w->Listbox1_CellClick(listTexts().indexOf("Ann Gray"));
    QCOMPARE(w->SelectedPK(), QString("p2"));
    // Index 5 is "Courses". With a record selected, the press clears the field, the selection and
    // the list, and leaves the keyboard in the field.
    Window1TestAccess::SegmentedButtonRole(w)->setSelectedIndex(5);
    w->SegmentedButtonRole_Pressed(5);
    QVERIFY(w->SearchComboBox->text().isEmpty());
    QVERIFY(w->SelectedPK().isEmpty());
    QVERIFY(!Window1TestAccess::Listbox1(w)->isVisible());
    QCOMPARE(QApplication::focusWidget(), w->SearchComboBox);
}

void Window1SearchTest::rolePress_withEmptyCache_doesNothing()
{
    Window1 *w = window();
    // After every person is deleted and the directory is rewritten, pressing Courses with an empty
    // field leaves the list hidden.
    app()->DB->execute("DELETE FROM people;");
    QVERIFY(WindowTesting::directoryRewritten());
    Window1TestAccess::SegmentedButtonRole(w)->setSelectedIndex(5);
    w->SegmentedButtonRole_Pressed(5);
    QVERIFY(!Window1TestAccess::Listbox1(w)->isVisible());
}

void Window1SearchTest::clearSearch_leavesImpersonateAlone()
{
    Window1 *w = window();
    w->SearchComboBox->setText("Ann");
    // A course pick switches the record caption to "Course Record".
    w->Listbox1_CellClick(listTexts().indexOf("Annotated English"));
    QCOMPARE(w->SelectedPK(), QString("c1"));
    QCOMPARE(w->BevelButtonRecord->text(), "Course Record" + captionSuffix("1"));
    // Enabling every button makes the clear have to turn each one off.
    for (QToolButton *b : {w->BevelButtonRecord, w->BevelButtonCopy, w->BevelButtonPortal, w->BevelButtonIAM,
                           w->BevelButtonEmail, w->BevelButtonImpersonate})
        b->setEnabled(true);

    QTest::mouseClick(Window1TestAccess::ClearBevelButton(w), Qt::LeftButton);
    QVERIFY(w->SearchComboBox->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), w->SearchComboBox);
    QVERIFY(w->SelectedPK().isEmpty());
    QVERIFY(Window1TestAccess::SelectedPKLabel(w)->text().isEmpty());
    QVERIFY(!Window1TestAccess::Listbox1(w)->isVisible());
    // The clear restores the person caption and disables five buttons but not Impersonate.
    QCOMPARE(w->BevelButtonRecord->text(), "Person Record" + captionSuffix("1"));
    for (QToolButton *b : {w->BevelButtonRecord, w->BevelButtonCopy, w->BevelButtonPortal, w->BevelButtonIAM,
                           w->BevelButtonEmail})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    QVERIFY(w->BevelButtonImpersonate->isEnabled());
    // The selected kind stays "course" while the segment goes back to "All".
    QCOMPARE(w->SelectedRole(), QString("course"));
    QCOMPARE(Window1TestAccess::SegmentedButtonRole(w)->selectedIndex(), 0);
}

void Window1SearchTest::databaseFailure_isReportedAndTheWindowGoesOn()
{
    // The SQL answers while no index is at hand.
    window()->Search()->Index().RebuildStarted();
    // With the people table gone, the search for "Ann" still lists the course and class rows and
    // reports the failure once.
    app()->DB->execute("DROP TABLE people;");
    window()->SearchComboBox->setText("Ann");
    QCOMPARE(listTexts(), QStringList({"Annotated English", "Annual Art"}));
    QCOMPARE(app()->reports.size(), 1);
    QCOMPARE(app()->reports[0].place, QString("Window1.SearchChanged"));
    // Counted again where the directory changes (a sync's end), the failure
    // is reported, and the window counts no person.
    QCOMPARE(app()->personCount().Recount(), 0);
    QCOMPARE(app()->reports.size(), 2);
    // The report's detail is the failing SQL.
    QCOMPARE(app()->reports[1].detail, QString("SELECT * FROM people"));
    QCOMPARE(app()->reports[1].place, QString("Window1.GetCachedRecordCount"));
    // Reading the count afterwards returns 0 and adds no third report.
    QCOMPARE(window()->GetCachedRecordCount(), 0);
    QCOMPARE(app()->reports.size(), 2);
}

TESSORIN_APP_TEST_MAIN(Window1SearchTest)
#include "tst_window1_search.moc"
