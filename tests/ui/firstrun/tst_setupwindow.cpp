/*
 * Qt Test cases for the first-run setup assistant, a three-page stacked panel that follows once
 * the agreement is accepted while setup is not done. Each case starts from startSetup with a fresh
 * RecordedSeams, and cleanup restarts the app. The cases check layout, placement and the menu bar.
 * They check that page 1's Next waits for SyncCompletedWithPeople, and that "Done!" stores
 * setup_done and hands over to the main window without ending the run. They check that Escape and
 * closing do not end the assistant, and that quitting partway saves the typed API fields for the
 * next start.
 */
#include "core/secrets/SecretStore.h"
#include "support/CurrentTestApp.h"
#include "support/MemorySecretStore.h"
#include "support/RecordingDialogs.h"
#include "support/TestHooks.h"
#include "support/WindowTesting.h"
#include "ui/about/AboutContainerControl.h"
#include "ui/firstrun/SetupWindow.h"
#include "ui/search/Window1.h"
#include "ui/menus/MainMenuBar.h"
#include "ui/desktop/MainScreen.h"
#include "ui/sync/APIContainerControl.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using namespace WindowTesting;

namespace {

SetupWindow *setup()
{
    return SetupWindow::instance();
}

// A start with the agreement accepted and setup not done: the assistant is the
// one window on screen.
void startSetup()
{
    app()->removeData();
    // The first open shows the agreement. eula_accept is set only after it, so a restart and a
    // second open are needed for the start to read it and show setup.
    app()->Event_Open();
    app()->SetPref("eula_accept", "True");
    app()->restart();
    app()->Event_Open();
}

} // namespace

class SetupWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void window_opensCentredOnPage0();
    void pages_holdTheirPanelsAndButtons_data();
    void pages_holdTheirPanelsAndButtons();
    void next_isEnabledByACompletedSyncOnly();
    void walkThrough_endsInTheMainWindow();
    void done_keepsTheProgramRunning();
    void escapeAndWindowClose_doNotEndIt();
    void returnKey_pressesThePageButton();
    void withoutAnApiAddress_thePageNamesTheBuildSetting();
    void quitting_savesWhatWasTyped_data();
    void quitting_savesWhatWasTyped();
    void quitting_afterDone_savesNothing();

private:
    // Made in init before startSetup and freed in cleanup after the restart, so recorded messages
    // belong to one case.
    RecordedSeams *m_seams = nullptr;
};

void SetupWindowTest::init()
{
    m_seams = new RecordedSeams;
    startSetup();
}

void SetupWindowTest::cleanup()
{
    app()->restart();
    delete m_seams;
    m_seams = nullptr;
}

void SetupWindowTest::window_opensCentredOnPage0()
{
    SetupWindow *w = setup();
    QVERIFY(w->isVisible());
    QVERIFY(!mainWindowShown());
    QCOMPARE(w->windowTitle(), QString("Setup"));
    QCOMPARE(w->centralWidget()->size(), QSize(SetupWindow::Width, SetupWindow::Height));
    QCOMPARE(w->PagePanel1->geometry(), QRect(0, 0, 851, 447));
    // No close, minimize or maximize button.
    QVERIFY(!(w->windowFlags()
              & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(w->PagePanel1->currentIndex(), 0);

    // The position is taken before exposure; it must stay put and already be centred for the size
    // on screen.
    const QPoint placed = w->pos();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->pos(), placed);
    QCOMPARE(placed, MainScreen::CentredPosition(MainScreen::Size(), w->size()));

    // The shared menu bar serves nothing here but Quit.
    QVERIFY(bringToFront(w));
    // Enablement is recomputed after the assistant is brought to front, before the items are read.
    MainMenuBar::instance()->refresh();
    QVERIFY(MainMenuBar::instance()->item("FileQuit0")->isEnabled());
    QVERIFY(!MainMenuBar::instance()->item("PreferenceMenu")->isEnabled());
    QVERIFY(!MainMenuBar::instance()->item("AboutMenu")->isEnabled());
}

void SetupWindowTest::pages_holdTheirPanelsAndButtons_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QRect>("panelGeometry");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QRect>("buttonGeometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("about") << 0 << "Step 1 - Welcome to Tessorin" << "AboutContainerControl"
                           << QRect(299, 20, 252, 235) << "PushButton3" << QRect(386, 407, 80, 20) << "Next" << true;
    QTest::newRow("API") << 1 << "Step 2 - API and Data Cache" << "APIContainerControl" << QRect(129, 20, 592, 295)
                         << "PushButton2" << QRect(386, 407, 80, 20) << "Next" << false;
    QTest::newRow("general") << 2 << "Step 3 - Error Reporting and Debugging" << "GeneralPrefsContainerControl"
                             << QRect(20, 21, 586, 258) << "PushButton1" << QRect(385, 407, 80, 20) << "Done!"
                             << true;
}

void SetupWindowTest::pages_holdTheirPanelsAndButtons()
{
    QFETCH(int, page);
    QFETCH(QString, heading);
    QFETCH(QString, panel);
    QFETCH(QRect, panelGeometry);
    QFETCH(QString, button);
    QFETCH(QRect, buttonGeometry);
    QFETCH(QString, caption);
    QFETCH(bool, enabled);

    QWidget *pageWidget = setup()->PagePanel1->widget(page);
    QList<QLabel *> labels;
    // Direct children only, so labels inside the panels do not count toward the one heading.
    for (QLabel *label : pageWidget->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        labels.append(label);
    QCOMPARE(labels.size(), 1);
    QLabel *label = labels.first();
    QCOMPARE(label->text(), heading);
    QCOMPARE(label->y(), 20);
    // Centred on the designed line and wide enough for its text.
    QVERIFY(qAbs(label->geometry().center().x() - 425) <= 1);
    QVERIFY(label->width() >= label->sizeHint().width());

    auto *panelWidget = pageWidget->findChild<QWidget *>(panel, Qt::FindDirectChildrenOnly);
    QVERIFY(panelWidget);
    QCOMPARE(panelWidget->geometry(), panelGeometry);

    auto *pushButton = pageWidget->findChild<QPushButton *>(button, Qt::FindDirectChildrenOnly);
    QVERIFY(pushButton);
    QCOMPARE(pushButton->geometry(), buttonGeometry);
    QCOMPARE(pushButton->text(), caption);
    QCOMPARE(pushButton->isEnabled(), enabled);
}

void SetupWindowTest::next_isEnabledByACompletedSyncOnly()
{
    SetupWindow *w = setup();
    QTest::mouseClick(w->PushButton3, Qt::LeftButton);
    QCOMPARE(w->PagePanel1->currentIndex(), 1);
    QVERIFY(!w->PushButton2->isEnabled());
    // A click on the disabled Next leaves the page at 1.
    QTest::mouseClick(w->PushButton2, Qt::LeftButton);
    QCOMPARE(w->PagePanel1->currentIndex(), 1);

    // The sync call enables Next, and Next then takes the focus once the window is in front.
    w->SyncCompletedWithPeople();
    QVERIFY(w->PushButton2->isEnabled());
    QVERIFY(bringToFront(w));
    QTRY_COMPARE(QApplication::focusWidget(), w->PushButton2);

    // Once setup is done, a completed sync no longer touches the assistant.
    app()->restart();
    app()->Event_Open();
    // setup_done is set after the open, so the assistant still exists. The lower-case "true"
    // already counts as done, and the sync leaves Next disabled.
    app()->SetPref("setup_done", "true");
    SetupWindow::instance()->SyncCompletedWithPeople();
    QVERIFY(!SetupWindow::instance()->PushButton2->isEnabled());
}

void SetupWindowTest::walkThrough_endsInTheMainWindow()
{
    SetupWindow *w = setup();
    QVERIFY(bringToFront(w));
    // Page 0 opens with the focus on its Next button.
    QTRY_COMPARE(QApplication::focusWidget(), w->PushButton3);
    QTest::mouseClick(w->PushButton3, Qt::LeftButton);
    // The short code is the first thing to fill in.
    QTRY_COMPARE(QApplication::focusWidget(), w->apiContainerControl->findChild<QLineEdit *>("TextField1"));
    w->SyncCompletedWithPeople();
    QTest::mouseClick(w->PushButton2, Qt::LeftButton);
    QCOMPARE(w->PagePanel1->currentIndex(), 2);
    QTRY_COMPARE(QApplication::focusWidget(), w->PushButton1);

    Window1 *main = Window1::instance();
    // Unlike Accept with setup done, "Done!" re-centres the main window, re-enables its combo and
    // clears the selection. The changes made here prove each of those.
    main->move(3, 4);
    main->SearchComboBox->setEnabled(false);
    main->SearchComboBox->setText("abc");
    main->SearchComboBox->selectAll();
    QTest::mouseClick(w->PushButton1, Qt::LeftButton);

    // Stored with a capital T whatever value was read before.
    QCOMPARE(app()->GetPref("setup_done"), QString("True"));
    // Hidden, not closed: the assistant and its panels stay for the run.
    QVERIFY(SetupWindow::exists());
    QVERIFY(!w->isVisible());
    QVERIFY(w->apiContainerControl);
    QVERIFY(mainWindowShown());
    QVERIFY(main->SearchComboBox->isEnabled());
    QVERIFY(!main->SearchComboBox->hasSelectedText());
    // Centred for the size the main window has on screen.
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QCOMPARE(main->pos(), MainScreen::CentredPosition(MainScreen::Size(), main->size()));
    QCOMPARE(main->width(), 602);
    QTRY_COMPARE(QApplication::focusWidget(), main->SearchComboBox);
    QVERIFY(app()->reports.isEmpty());

    // With setup_done stored, the next start never creates the assistant.
    app()->restart();
    app()->Event_Open();
    QVERIFY(!SetupWindow::exists());
    QVERIFY(mainWindowShown());
}

// The assistant is the only window on screen; hiding it on "Done!" must not be
// taken for the last window closing.
void SetupWindowTest::done_keepsTheProgramRunning()
{
    QVERIFY(!quitsTheProgram([] { setup()->PushButton1->click(); }));
    QVERIFY(!setupShown());
    QVERIFY(mainWindowShown());
}

void SetupWindowTest::escapeAndWindowClose_doNotEndIt()
{
    SetupWindow *w = setup();
    QTest::mouseClick(w->PushButton3, Qt::LeftButton);
    QVERIFY(bringToFront(w));
    // Escape is ignored and close() is refused. The page, the quit state and setup_done all stay
    // as they were.
    press(w, Qt::Key_Escape);
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    QCOMPARE(w->PagePanel1->currentIndex(), 1);
    QVERIFY(!app()->quitRequested());
    QCOMPARE(app()->GetPref("setup_done"), QString("False"));
}

void SetupWindowTest::returnKey_pressesThePageButton()
{
    SetupWindow *w = setup();
    QVERIFY(bringToFront(w));
    // Return presses the current page's button without the focus being set first.
    press(w, Qt::Key_Return);
    QCOMPARE(w->PagePanel1->currentIndex(), 1);
    // Page 1's "Next" waits for a sync.
    press(w, Qt::Key_Return);
    QCOMPARE(w->PagePanel1->currentIndex(), 1);
    w->SyncCompletedWithPeople();
    // Keypad Enter works the same as Return.
    press(w, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(w->PagePanel1->currentIndex(), 2);
    press(w, Qt::Key_Return);
    QCOMPARE(app()->GetPref("setup_done"), QString("True"));
    QVERIFY(mainWindowShown());
}

// A copy built without the school's API address: the sync page cannot be
// finished, and says what the build lacks.
void SetupWindowTest::withoutAnApiAddress_thePageNamesTheBuildSetting()
{
    // apiBaseUrl is cleared for the life of this hooks object, which ends with the case.
    TestHooks hooks;
    hooks.services().apiBaseUrl.clear();
    SetupWindow *w = setup();
    QTest::mouseClick(w->PushButton3, Qt::LeftButton);
    APIContainerControl *panel = w->apiContainerControl;
    panel->findChild<QLineEdit *>("TextField1")->setText("abc");
    panel->findChild<QLineEdit *>("TextField2")->setText("api");
    panel->findChild<QLineEdit *>("PasswordTextField")->setText("pw");
    // The update yields one two-line message naming the build setting. Next stays disabled and the
    // update button stays enabled for another try.
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);

    QCOMPARE(m_seams->dialogs.messages.size(), 1);
    const QStringList lines = m_seams->dialogs.messages[0].split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QString("Updating the directory is not set up in this copy of Tessorin."));
    QVERIFY2(lines[1].contains("TESSORIN_API_BASE_URL"), qPrintable(lines[1]));
    QVERIFY(!w->PushButton2->isEnabled());
    QVERIFY(panel->UpdateCacheButton->isEnabled());
}

void SetupWindowTest::quitting_savesWhatWasTyped_data()
{
    QTest::addColumn<bool>("keep"); // the box "Save password in ..." ticked
    QTest::newRow("password kept in the secret store") << true;
    QTest::newRow("password kept in memory") << false;
}

// The assistant ends by "Done!" or by quitting; quitting closes its API panel,
// which saves what was typed as any closing panel does, and the next start
// offers it again.
void SetupWindowTest::quitting_savesWhatWasTyped()
{
    QFETCH(bool, keep);
    SetupWindow *w = setup();
    QVERIFY(bringToFront(w));
    press(w, Qt::Key_Return);
    APIContainerControl *panel = w->apiContainerControl;
    QTRY_COMPARE(QApplication::focusWidget(), panel->findChild<QLineEdit *>("TextField1"));
    // The surrounding spaces in " abc " are trimmed on save to "abc", while "api user" keeps its
    // inner space.
    QTest::keyClicks(QApplication::focusWidget(), " abc ");
    press(w, Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "api user");
    press(w, Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "pass word");
    // Tab order: short code, user name, password, then the save box.
    press(w, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), panel->SavePasswordCheckBox);
    if (keep)
        press(w, Qt::Key_Space);
    QCOMPARE(panel->SavePasswordCheckBox->isChecked(), keep);

    // Ctrl+Q quits, and the closing API panel saves its fields without showing any dialog.
    press(w, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(app()->quitRequested());
    QCOMPARE(app()->GetPref("short_code"), QString("abc"));
    QCOMPARE(app()->GetPref("api_username"), QString("api user"));
    QCOMPARE(app()->GetPref("save_api_token"), keep ? QString("True") : QString("False"));
    // A ticked box stores a fixed marker in api_token and puts the password itself in the memory
    // store under apiPasswordKey. Otherwise both stay empty.
    QCOMPARE(app()->GetPref("api_token"), keep ? QString("MacOS Keychain") : QString());
    QCOMPARE(app()->memoryStore()->items.value(SecretStore::apiPasswordKey()), keep ? QString("pass word") : QString());
    QVERIFY(m_seams->dialogs.messages.isEmpty());

    // The next start: the assistant again, its fields filled from what was saved.
    app()->restart();
    app()->Event_Open();
    QVERIFY(setupShown());
    panel = setup()->apiContainerControl;
    QCOMPARE(panel->findChild<QLineEdit *>("TextField1")->text(), QString("abc"));
    QCOMPARE(panel->findChild<QLineEdit *>("TextField2")->text(), QString("api user"));
    // The password field is refilled only when it was kept in the store.
    QCOMPARE(panel->findChild<QLineEdit *>("PasswordTextField")->text(), keep ? QString("pass word") : QString());
    QCOMPARE(panel->SavePasswordCheckBox->isChecked(), keep);
    // The memory store outlives restarts, so it is emptied to keep the password out of later
    // cases.
    app()->memoryStore()->items.clear();
}

// After "Done!" the assistant's panel is hidden for the rest of the run: what
// it holds may be older than what the preferences saved since.
void SetupWindowTest::quitting_afterDone_savesNothing()
{
    SetupWindow *w = setup();
    w->PushButton3->click();
    // "old" is typed into the panel before "Done!" hides it.
    QTest::keyClicks(w->apiContainerControl->findChild<QLineEdit *>("TextField1"), "old");
    w->SyncCompletedWithPeople();
    w->PushButton2->click();
    w->PushButton1->click();
    QVERIFY(mainWindowShown());
    // The preference changes after the panel was hidden; quitting must not write the panel's older
    // "old" over "new".
    app()->SetPref("short_code", "new");
    app()->Quit(0);
    QVERIFY(app()->quitRequested());
    QCOMPARE(app()->GetPref("short_code"), QString("new"));
}

TESSORIN_APP_TEST_MAIN(SetupWindowTest)
#include "tst_setupwindow.moc"
