// The preferences window's pages: the tabs and their defaults, and how each
// page loads what is stored and stores what is changed (role and option
// groups, alumni, portals, e-mail domains).
#include "PrefWindowFixture.h"

#include "support/TestApp.h"
#include "support/WindowTesting.h"
#include "ui/search/Window1.h"
#include "ui/settings/GeneralPrefsContainerControl.h"
#include "ui/settings/PrefWindow.h"
#include "ui/desktop/MainScreen.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace PrefWindowTesting;
using namespace WindowTesting;

namespace {

// Maps a group name to its check boxes; any name but "roles" or "students" gives the parent boxes.
QList<QCheckBox *> group(const QString &name)
{
    if (name == "roles")
        return prefs()->CheckBox1;
    if (name == "students")
        return prefs()->StudentOptionCheckBox;
    return prefs()->ParentOptionCheckBox;
}

// The same names mapped to the stored keys, with the parent key as the fallback.
QString keyOf(const QString &name)
{
    if (name == "roles")
        return "fac_staff_api_roles";
    return name == "students" ? "student_options" : "parent_options";
}

// The list's row texts, top to bottom.
QStringList rows(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

// The data of each action in the search window's portal button menu, or an empty list when the
// button has no menu.
QStringList portalMenuItems()
{
    QStringList items;
    if (QMenu *menu = Window1::instance()->BevelButtonPortal->menu()) {
        for (QAction *item : menu->actions())
            items.append(item->data().toString());
    }
    return items;
}

} // namespace

class PrefWindowPagesTest : public QObject, protected PrefWindowFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { initTest(); }
    void cleanup() { cleanupTest(); }
    void open_showsSevenTabsAndTheDefaults();
    void groups_loadAndSave_data();
    void groups_loadAndSave();
    void alumni_storesChoiceAndYearAtOnce();
    void portals_editLoadAndSave_data();
    void portals_editLoadAndSave();
    void portals_plusAndMinusIgnoreNothingToDo();
    void domains_storeTwoCharactersOrNothing_data();
    void domains_storeTwoCharactersOrNothing();
};

// The window is opened, checked and closed twice, so a reopened window must show the same
// defaults, centred on the main screen and on the first tab.
void PrefWindowPagesTest::open_showsSevenTabsAndTheDefaults()
{
    startSetUp();
    for (int opening = 0; opening < 2; ++opening) {
        PrefWindow *window = prefs();
        window->Show();
        QVERIFY(bringToFront(window));
        QCOMPARE(window->windowTitle(), "Preferences");
        QCOMPARE(window->pos(), MainScreen::CentredPosition(MainScreen::Size(), window->size()));
        QStringList tabs;
        for (int i = 0; i < window->TabPanel1->count(); ++i)
            tabs.append(window->TabPanel1->tabText(i));
        QCOMPARE(tabs, QStringList({"API", "General", "Faculty / Staff", "Students", "Parents", "Alumni", "Portals"}));
        QCOMPARE(window->TabPanel1->currentIndex(), 0);
        QVERIFY(window->TabPanel1->widget(PrefWindow::GeneralTab)->isAncestorOf(window->GeneralPrefs));
        QVERIFY(!window->QuickLinksPage->isVisible());

        // The defaults are roles 1 and 2, student option 2 and parent option 1, with alumni not
        // synced and the year field disabled and empty.
        QCOMPARE(checkedIndexes(window->CheckBox1), "1 2");
        QCOMPARE(window->CheckBox1.at(1)->text(), "Staff");
        QCOMPARE(checkedIndexes(window->StudentOptionCheckBox), "2");
        QCOMPARE(checkedIndexes(window->ParentOptionCheckBox), "1");
        QCOMPARE(window->AlumniPopupMenu->currentText(), "Do not sync Alumni");
        QCOMPARE(window->AlumniPopupMenu->count(), 4);
        QVERIFY(!window->AlumniTextField->isEnabled());
        QCOMPARE(window->AlumniTextField->text(), "");
        QCOMPARE(window->PortalListbox->count(), 0);
        QVERIFY(window->close());
        QVERIFY(!PrefWindow::exists());
    }
    QCOMPARE(app()->reports.size(), 0);
}

// Stored text loads into checked boxes and saving writes them comma-joined. The stored "12" checks
// boxes 1 and 2 and is saved back as "1,2".
void PrefWindowPagesTest::groups_loadAndSave_data()
{
    QTest::addColumn<QString>("groupName");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("saved");
    QTest::newRow("roles 0,7") << "roles" << "0,7" << "0 7" << "0,7";
    QTest::newRow("roles 12, a substring search") << "roles" << "12" << "1 2" << "1,2";
    QTest::newRow("roles all") << "roles" << "0,1,2,3,4,5,6,7" << "0 1 2 3 4 5 6 7" << "0,1,2,3,4,5,6,7";
    QTest::newRow("students none") << "students" << "" << "" << "";
    QTest::newRow("students 0,1") << "students" << "0,1" << "0 1" << "0,1";
    QTest::newRow("parents 12") << "parents" << "12" << "1 2" << "1,2";
    QTest::newRow("parents 3") << "parents" << "3" << "3" << "3";
}

void PrefWindowPagesTest::groups_loadAndSave()
{
    QFETCH(QString, groupName);
    QFETCH(QString, stored);
    QFETCH(QString, checked);
    QFETCH(QString, saved);

    // startSetUp takes "key=value" settings, so this group's key holds the row's stored text
    // before the window opens.
    startSetUp({keyOf(groupName) + "=" + stored});
    QVERIFY(bringToFront(prefs()));
    QCOMPARE(checkedIndexes(group(groupName)), checked);
    QCOMPARE(app()->GetPref(keyOf(groupName)), stored); // opening writes nothing
    // OK saves and closes the window.
    QTest::mouseClick(prefs()->PushButton1, Qt::LeftButton);
    QVERIFY(!PrefWindow::exists());
    QCOMPARE(app()->GetPref(keyOf(groupName)), saved);
    // The next opening shows what was stored.
    QCOMPARE(checkedIndexes(group(groupName)), checked);
}

// The alumni choice and graduation year are stored while typing, without OK. Two Downs from index
// 0 reach "Sync Former Students", which stores "2" and enables the year.
void PrefWindowPagesTest::alumni_storesChoiceAndYearAtOnce()
{
    startSetUp({"alumni_grad_year=1999"});
    PrefWindow *window = prefs();
    QVERIFY(bringToFront(window));
    window->TabPanel1->setCurrentIndex(PrefWindow::AlumniTab);
    QCOMPARE(window->AlumniTextField->text(), "1999");
    QVERIFY(!window->AlumniTextField->isEnabled());

    window->AlumniPopupMenu->setFocus();
    QTest::keyClick(window->AlumniPopupMenu, Qt::Key_Down);
    QTest::keyClick(window->AlumniPopupMenu, Qt::Key_Down);
    QCOMPARE(window->AlumniPopupMenu->currentText(), "Sync Former Students");
    QCOMPARE(app()->GetPref("alumni_options"), "2");
    QVERIFY(window->AlumniTextField->isEnabled());

    window->AlumniTextField->setFocus();
    window->AlumniTextField->selectAll();
    QStringList stored;
    // Each digit is stored as it is typed. The fifth digit is refused because the field holds four
    // digits at most, and later "x" is refused as well.
    for (const char *key : {"2", "0", "2", "1", "9"}) {
        QTest::keyClicks(window->AlumniTextField, key);
        stored.append(app()->GetPref("alumni_grad_year"));
    }
    QCOMPARE(stored, QStringList({"2", "20", "202", "2021", "2021"})); // four digits at most
    QTest::keyClicks(window->AlumniTextField, "x");
    QCOMPARE(window->AlumniTextField->text(), "2021");
    window->AlumniTextField->clear();
    QCOMPARE(app()->GetPref("alumni_grad_year"), "");
    window->AlumniTextField->setText("2021");

    window->AlumniPopupMenu->setFocus();
    QTest::keyClick(window->AlumniPopupMenu, Qt::Key_Home);
    // Home returns to index 0, which stores "0" and disables the year field but keeps the stored
    // year "2021".
    QCOMPARE(app()->GetPref("alumni_options"), "0");
    QVERIFY(!window->AlumniTextField->isEnabled());
    QCOMPARE(app()->GetPref("alumni_grad_year"), "2021");

    // The stored choice comes back at the next opening.
    QTest::keyClick(window->AlumniPopupMenu, Qt::Key_End);
    QVERIFY(window->close());
    // prefs() makes a new window after the close, and that window loads choice 3 with the year
    // enabled.
    QCOMPARE(prefs()->AlumniPopupMenu->currentIndex(), 3);
    QVERIFY(prefs()->AlumniTextField->isEnabled());
    QCOMPARE(prefs()->AlumniTextField->text(), "2021");
}

// The portal suffixes are stored comma-joined. ",A" loads an empty row before "A", and "A,B" typed
// as one row is saved as "A,B" and so reloads as two rows. A lone blank is kept as a row of its
// own.
void PrefWindowPagesTest::portals_editLoadAndSave_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("loaded");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<int>("removeRow");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QStringList>("reloaded");
    QTest::newRow("none, add A and B") << "" << QStringList() << QStringList({"A", "B"}) << -1 << "A,B"
                                       << QStringList({"A", "B"});
    QTest::newRow("a leading comma") << ",A" << QStringList({"", "A"}) << QStringList() << -1 << ",A"
                                     << QStringList({"", "A"});
    QTest::newRow("typed A,B is one row") << "" << QStringList() << QStringList({"A,B"}) << -1 << "A,B"
                                          << QStringList({"A", "B"});
    QTest::newRow("a blank") << "" << QStringList() << QStringList({" "}) << -1 << " " << QStringList({" "});
    QTest::newRow("remove the last") << "lower" << QStringList({"lower"}) << QStringList() << 0 << ""
                                     << QStringList();
    QTest::newRow("remove one of two") << "upper,lower" << QStringList({"upper", "lower"}) << QStringList() << 0
                                       << "lower" << QStringList({"lower"});
}

void PrefWindowPagesTest::portals_editLoadAndSave()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, loaded);
    QFETCH(QStringList, typed);
    QFETCH(int, removeRow);
    QFETCH(QString, saved);
    QFETCH(QStringList, reloaded);

    startSetUp({"portal_sufixes=" + stored});
    Window1::instance()->show();
    const QStringList menuBefore = portalMenuItems();
    PrefWindow *window = prefs();
    QVERIFY(bringToFront(window));
    window->TabPanel1->setCurrentIndex(PrefWindow::PortalsTab);
    QCOMPARE(rows(window->PortalListbox), loaded);
    // Each suffix is typed and added with the plus button, which must empty the field afterwards.
    for (const QString &suffix : typed) {
        window->PortalTextField->setFocus();
        QTest::keyClicks(window->PortalTextField, suffix);
        QTest::mouseClick(window->PushButton2, Qt::LeftButton);
        QCOMPARE(window->PortalTextField->text(), "");
    }
    // -1 means the row removes nothing.
    if (removeRow >= 0) {
        window->PortalListbox->setCurrentRow(removeRow);
        QTest::mouseClick(window->PushButton3, Qt::LeftButton);
    }
    // Until the window saves, the setting and the search window's menu stay.
    QCOMPARE(app()->GetPref("portal_sufixes"), stored);
    QCOMPARE(portalMenuItems(), menuBefore);

    // The menu gets one item per row, whatever the row holds.
    const QStringList items = rows(window->PortalListbox);
    QVERIFY(window->close());
    QCOMPARE(app()->GetPref("portal_sufixes"), saved);
    QCOMPARE(portalMenuItems(), items);
    QToolButton *button = Window1::instance()->BevelButtonPortal;
    // The portal button shows its menu arrow only when there is at least one item.
    QCOMPARE(button->popupMode() == QToolButton::MenuButtonPopup, !items.isEmpty());
    // A reopened window reads the saved setting back, which can split a typed row in two.
    QCOMPARE(rows(prefs()->PortalListbox), reloaded);
}

// Plus with an empty field adds nothing, and minus with no current row removes nothing, so the two
// stored rows stay.
void PrefWindowPagesTest::portals_plusAndMinusIgnoreNothingToDo()
{
    startSetUp({"portal_sufixes=A,B"});
    PrefWindow *window = prefs();
    QVERIFY(bringToFront(window));
    window->TabPanel1->setCurrentIndex(PrefWindow::PortalsTab);
    QTest::mouseClick(window->PushButton2, Qt::LeftButton); // empty entry
    window->PortalListbox->clearSelection();
    window->PortalListbox->setCurrentRow(-1);
    QTest::mouseClick(window->PushButton3, Qt::LeftButton); // no selection
    QCOMPARE(rows(window->PortalListbox), QStringList({"A", "B"}));
}

// Each e-mail domain field sits on its own tab and has its own key.
void PrefWindowPagesTest::domains_storeTwoCharactersOrNothing_data()
{
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("tab");
    QTest::newRow("faculty/staff") << "AppendDomainFacStaffTextField" << "append_domain_username_facstaff"
                                   << int(PrefWindow::FacultyStaffTab);
    QTest::newRow("students") << "AppendDomainStuTextField" << "append_domain_username_students"
                              << int(PrefWindow::StudentsTab);
    QTest::newRow("parents") << "AppendDomainParentsTextField" << "append_domain_username_parents"
                             << int(PrefWindow::ParentsTab);
}

// The stored value shows in the field. One character stores an empty value and two or more are
// stored as typed, including "@" and blanks. Backspace down to one character clears the stored
// value again.
void PrefWindowPagesTest::domains_storeTwoCharactersOrNothing()
{
    QFETCH(QString, fieldName);
    QFETCH(QString, key);
    QFETCH(int, tab);

    startSetUp({key + "=old.example"});
    PrefWindow *window = prefs();
    QVERIFY(bringToFront(window));
    window->TabPanel1->setCurrentIndex(tab);
    auto *field = window->findChild<QLineEdit *>(fieldName);
    QCOMPARE(field->text(), "old.example");
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "x");
    QCOMPARE(field->text(), "x");
    QCOMPARE(app()->GetPref(key), "");
    QTest::keyClicks(field, "y");
    QCOMPARE(app()->GetPref(key), "xy");
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(app()->GetPref(key), "");
    QTest::keyClicks(field, "@b c");
    QCOMPARE(app()->GetPref(key), "x@b c"); // stored as typed
    // The other domains are untouched.
    for (const char *other : {"append_domain_username_facstaff", "append_domain_username_students",
                              "append_domain_username_parents"}) {
        // Only this row's key was set up, so every other domain key must still be empty.
        if (key != other)
            QCOMPARE(app()->GetPref(other), "");
    }
}

TESSORIN_APP_TEST_MAIN(PrefWindowPagesTest)
#include "tst_prefwindow_pages.moc"
