// The preferences window as a whole: one window however often it is asked
// for, the rule that keeps it open without a Faculty / Staff role or while a
// sync runs, whichever way it is closed, and its keys.
#include "PrefWindowFixture.h"

#include "support/TestApp.h"
#include "support/WindowTesting.h"
#include "ui/search/Window1.h"
#include "ui/settings/PrefWindow.h"
#include "ui/menus/MainMenuBar.h"
#include "ui/sync/APIContainerControl.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace PrefWindowTesting;
using namespace WindowTesting;

// Each test gets a fresh seam recorder from initTest, and cleanupTest restarts the program, so no
// preferences window survives between tests.
class PrefWindowClosingTest : public QObject, protected PrefWindowFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { initTest(); }
    void cleanup() { cleanupTest(); }
    void groups_areStoredOnlyWhenTheWindowSaves();
    void closeRule_refusesWithoutARole_data();
    void closeRule_refusesWithoutARole();
    void closeRule_refusesWhileASyncRuns();
    void keyboard_movesThroughAPageToOK();
};

// The roles start with boxes 1 and 2 checked. Clicking 0, 7, 1 and 2 leaves "0 7", and clicking
// student box 2 unchecks the only student option. The stored values still read "1,2" and "2" until
// the window saves.
void PrefWindowClosingTest::groups_areStoredOnlyWhenTheWindowSaves()
{
    startSetUp();
    QVERIFY(bringToFront(prefs()));
    prefs()->TabPanel1->setCurrentIndex(PrefWindow::FacultyStaffTab);
    // Each click lands at (8, 10), over the box's indicator.
    QTest::mouseClick(prefs()->CheckBox1.at(0), Qt::LeftButton, {}, QPoint(8, 10));
    QTest::mouseClick(prefs()->CheckBox1.at(7), Qt::LeftButton, {}, QPoint(8, 10));
    QTest::mouseClick(prefs()->CheckBox1.at(1), Qt::LeftButton, {}, QPoint(8, 10));
    QTest::mouseClick(prefs()->CheckBox1.at(2), Qt::LeftButton, {}, QPoint(8, 10));
    prefs()->TabPanel1->setCurrentIndex(PrefWindow::StudentsTab);
    QTest::mouseClick(prefs()->StudentOptionCheckBox.at(2), Qt::LeftButton, {}, QPoint(8, 10));
    QCOMPARE(app()->GetPref("fac_staff_api_roles"), "1,2");
    QCOMPARE(app()->GetPref("student_options"), "2");

    // Choosing "Preferences..." again brings the same window, changes kept.
    PrefWindow *window = prefs();
    // Choosing Preferences again must hand back the very same window with its unsaved changes.
    Window1::instance()->_PreferenceMenu_Action();
    QCOMPARE(prefs(), window);
    QCOMPARE(checkedIndexes(window->CheckBox1), "0 7");

    // Close Window saves the pages: the roles become "0,7", the students "", and the parents keep
    // their untouched "1".
    press(window, Qt::Key_W, Qt::ControlModifier); // Close Window
    QVERIFY(!PrefWindow::exists());
    QCOMPARE(app()->GetPref("fac_staff_api_roles"), "0,7");
    QCOMPARE(app()->GetPref("student_options"), "");
    QCOMPARE(app()->GetPref("parent_options"), "1");
}

// Only OK stores the pages before the close is refused; every other way stores nothing.
void PrefWindowClosingTest::closeRule_refusesWithoutARole_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("storesFirst");
    QTest::newRow("close box") << "close box" << false;
    QTest::newRow("OK") << "OK" << true;
    QTest::newRow("Close Window") << "Close Window" << false;
    QTest::newRow("quitting") << "quitting" << false;
    QTest::newRow("closing the search window") << "closing the search window" << false;
}

// Unchecks every role and checks student box 0, then asks to close in the row's way. The close
// must be refused with the role message, and once a role is checked the same request must close
// the window and store.
void PrefWindowClosingTest::closeRule_refusesWithoutARole()
{
    QFETCH(QString, how);
    QFETCH(bool, storesFirst);

    startSetUp();
    Window1::instance()->show();
    PrefWindow *window = prefs();
    QVERIFY(bringToFront(window));
    window->TabPanel1->setCurrentIndex(PrefWindow::PortalsTab);
    for (QCheckBox *box : window->CheckBox1)
        box->setChecked(false);
    window->StudentOptionCheckBox.at(0)->setChecked(true);

    const auto requestClose = [&] {
        if (how == "close box")
            window->close();
        else if (how == "OK")
            QTest::mouseClick(window->PushButton1, Qt::LeftButton);
        else if (how == "Close Window")
            MainMenuBar::instance()->item("FileCloseWindow")->trigger();
        else if (how == "quitting")
            app()->Quit(0);
        else
            Window1::instance()->close();
    };
    // The refusal is expected to show one message and switch to the Faculty / Staff tab with the
    // first role box focused.
    requestClose();

    QVERIFY(PrefWindow::exists());
    QCOMPARE(prefs(), window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->TabPanel1->currentIndex(), int(PrefWindow::FacultyStaffTab));
    QCOMPARE(QApplication::focusWidget(), window->CheckBox1.first());
    QCOMPARE(m_seams->dialogs.messages, QStringList({"You must have atleast one Faculty / Staff role selected."}));
    // A refused close also stops the quit and leaves the search window open.
    QVERIFY(!app()->quitRequested());
    QVERIFY(Window1::instance()->isVisible());
    // "OK" stores the pages before it asks to close; the others store nothing.
    QCOMPARE(app()->GetPref("fac_staff_api_roles"), storesFirst ? "" : "1,2");
    QCOMPARE(app()->GetPref("student_options"), storesFirst ? "0,2" : "2");

    // With a role checked the same request closes the window and stores.
    window->CheckBox1.at(4)->setChecked(true);
    QVERIFY(bringToFront(window));
    requestClose();
    QVERIFY(!PrefWindow::exists());
    QCOMPARE(m_seams->dialogs.messages.size(), 1);
    QCOMPARE(app()->GetPref("fac_staff_api_roles"), "4");
    QCOMPARE(app()->GetPref("student_options"), "0,2");
    // Quitting and closing the search window carry on to a quit once the preferences window has
    // closed; the other ways only close it.
    QCOMPARE(app()->quitRequested(), how == "quitting" || how == "closing the search window");
}

void PrefWindowClosingTest::closeRule_refusesWhileASyncRuns()
{
    startSetUp();
    Window1::instance()->show();
    PrefWindow *window = prefs();
    QVERIFY(bringToFront(window));
    {
        // While this object lives, closing by box, by OK and by quitting is refused. Once it
        // leaves scope, close returns true and the window is gone.
        const APIContainerControl::RunningSync running;
        window->close();
        QVERIFY(PrefWindow::exists());
        QTest::mouseClick(window->PushButton1, Qt::LeftButton);
        QVERIFY(PrefWindow::exists());
        app()->Quit(0);
        QVERIFY(!app()->quitRequested());
        QVERIFY(window->isVisible());
    }
    QVERIFY(window->close());
    QVERIFY(!PrefWindow::exists());
}

void PrefWindowClosingTest::keyboard_movesThroughAPageToOK()
{
    startSetUp();
    PrefWindow *window = prefs();
    QVERIFY(bringToFront(window));
    window->TabPanel1->setCurrentIndex(PrefWindow::ParentsTab);
    window->TabPanel1->tabBar()->setFocus();
    QStringList order;
    // Six Tabs from the Parents tab bar must cross the four parent boxes, then the domain field,
    // then OK.
    for (int i = 0; i < 6; ++i) {
        press(window, Qt::Key_Tab);
        order.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(order, QStringList({"ParentOptionCheckBox", "ParentOptionCheckBox", "ParentOptionCheckBox",
                                 "ParentOptionCheckBox", "AppendDomainParentsTextField", "PushButton1"}));
    QCOMPARE(QApplication::focusWidget(), window->PushButton1);
    // Return presses "OK", wherever the focus is.
    window->AppendDomainParentsTextField->setFocus();
    press(window, Qt::Key_Return);
    QVERIFY(!PrefWindow::exists());
}

TESSORIN_APP_TEST_MAIN(PrefWindowClosingTest)
#include "tst_prefwindow_closing.moc"
