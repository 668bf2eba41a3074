/*
 * Qt Test cases for the license agreement window that a first start shows. Each case begins with
 * removed data, so the agreement is on screen. The cases check its layout and text format, and
 * what Accept, Cancel, the close button and keys store and which window follows. init makes a
 * fresh RecordedSeams and opens the app from scratch, and cleanup restarts the app and frees the
 * seams, so no case sees another's preferences, windows or dialog messages. Results are read back
 * through GetPref, stored settings rows, the seams' recorded messages and the app's quit request.
 */
#include "core/storage/Database.h"
#include "support/CurrentTestApp.h"
#include "support/StoredSettings.h"
#include "support/WindowTesting.h"
#include "ui/firstrun/EULAWindow.h"
#include "ui/firstrun/SetupWindow.h"
#include "ui/search/Window1.h"
#include "ui/desktop/MainScreen.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

using namespace WindowTesting;

namespace {

EULAWindow *agreement()
{
    return EULAWindow::instance();
}

// A first start: no database, so the agreement is the one window on screen.
void firstStart()
{
    // Data goes before the open, so that Event_Open finds no database and shows the agreement
    // instead of setup or the main window.
    app()->removeData();
    app()->Event_Open();
}

} // namespace

class AgreementWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void window_showsTheAgreementCentred();
    void agreementText_isPlainWithLineBreaks();
    void accept_storesAndHandsOver_data();
    void accept_storesAndHandsOver();
    void accept_keepsTheProgramRunning();
    void cancel_explainsAndQuitsStoringNothing();
    void closeButton_storesNothing();
    void tab_movesFromTheTextToTheButtons();
    void keys_pressTheDefaultAndCancelButtons_data();
    void keys_pressTheDefaultAndCancelButtons();

private:
    // Made in init before the app opens and deleted in cleanup, so the dialog messages a case
    // checks are only those it caused.
    RecordedSeams *m_seams = nullptr;
};

void AgreementWindowTest::init()
{
    m_seams = new RecordedSeams;
    firstStart();
}

void AgreementWindowTest::cleanup()
{
    // The app is restarted while the seams still exist, and only then are they freed; the next
    // init makes new ones.
    app()->restart();
    delete m_seams;
    m_seams = nullptr;
}

void AgreementWindowTest::window_showsTheAgreementCentred()
{
    QVERIFY(agreementShown());
    QVERIFY(!mainWindowShown());
    EULAWindow *w = agreement();
    // The comparison is exact, trailing space included.
    QCOMPARE(w->windowTitle(), QString("Software License Agreement "));
    QCOMPARE(w->centralWidget()->size(), QSize(EULAWindow::Width, EULAWindow::Height));
    QVERIFY(w->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    // The text area is 386 high at the top. Both buttons sit at y 398, 12 below it, with Cancel
    // (444 to 524) left of Accept (536 to 616) and a 12-pixel gap between them.
    QCOMPARE(w->TextArea1->geometry(), QRect(0, 0, 634, 386));
    QVERIFY(w->TextArea1->isReadOnly());
    // Selected with the mouse and copied; no caret in it.
    QCOMPARE(w->TextArea1->textInteractionFlags(), Qt::TextInteractionFlags(Qt::TextSelectableByMouse));
    QCOMPARE(w->TextArea1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(w->TextArea1->toPlainText(), EULAWindow::AgreementText());
    QCOMPARE(w->AcceptPushButton->geometry(), QRect(536, 398, 80, 20));
    QCOMPARE(w->AcceptPushButton->text(), QString("Accept"));
    QCOMPARE(w->CancelPushButton->geometry(), QRect(444, 398, 80, 20));
    QCOMPARE(w->CancelPushButton->text(), QString("Cancel"));

    // Placed for the size it has on screen, not the provisional one.
    const QPoint placed = w->pos();
    // The position is taken before the window is exposed, so a move on showing would fail the next
    // check, and it must already be centred for the real size.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->pos(), placed);
    QCOMPARE(placed, MainScreen::CentredPosition(MainScreen::Size(), w->size()));
    QCOMPARE(w->width(), EULAWindow::Width);
}

void AgreementWindowTest::agreementText_isPlainWithLineBreaks()
{
    const QString text = EULAWindow::AgreementText();
    // Guards against an empty or cut-short text.
    QVERIFY(text.size() > 2000);
    QVERIFY(!text.contains('\r'));
    for (const QChar c : text)
        QVERIFY2(c.unicode() < 128, qPrintable(QString("not ASCII: U+%1").arg(c.unicode(), 4, 16)));
    // A heading, two blank lines, then paragraphs separated by one blank line.
    const QStringList lines = text.split('\n');
    QVERIFY(lines[0].contains("Software License Agreement"));
    QCOMPARE(lines[1], QString());
    QCOMPARE(lines[2], QString());
    QVERIFY(!lines[3].isEmpty());
    for (int i = 4; i < lines.size(); ++i)
        QVERIFY2(!lines[i].isEmpty() || !lines[i - 1].isEmpty(), qPrintable(QString("two blank lines at %1").arg(i)));
    // split leaves an empty last element after a trailing '\n', so this also rules out a final
    // line break.
    QVERIFY(!lines.last().isEmpty());
}

void AgreementWindowTest::accept_storesAndHandsOver_data()
{
    QTest::addColumn<QString>("setupDone");
    QTest::addColumn<bool>("toSetup");
    QTest::newRow("setup not done") << "False" << true;
    QTest::newRow("setup done, lower case") << "true" << false;
    QTest::newRow("setup done") << "True" << false;
    QTest::newRow("setup value empty") << "" << true;
}

void AgreementWindowTest::accept_storesAndHandsOver()
{
    QFETCH(QString, setupDone);
    QFETCH(bool, toSetup);
    app()->SetPref("setup_done", setupDone);
    Window1 *main = Window1::instance();
    // The main window is moved and its combo disabled beforehand, so the checks below can tell it
    // was shown as it was, not re-placed or re-enabled.
    main->move(33, 44);
    main->SearchComboBox->setEnabled(false);

    QTest::mouseClick(agreement()->AcceptPushButton, Qt::LeftButton);

    QCOMPARE(app()->GetPref("eula_accept"), QString("True"));
    QVERIFY(!agreementShown());
    QCOMPARE(setupShown(), toSetup);
    QCOMPARE(mainWindowShown(), !toSetup);
    if (!toSetup) {
        // The assistant is never made, and the main window is shown as it was.
        QVERIFY(!SetupWindow::exists());
        QCOMPARE(main->pos(), QPoint(33, 44));
        QVERIFY(!main->SearchComboBox->isEnabled());
    }
    QVERIFY(!app()->quitRequested());
    QVERIFY(app()->reports.isEmpty());

    // The next start skips the agreement.
    app()->restart();
    app()->Event_Open();
    QVERIFY(!agreementShown());
    QCOMPARE(setupShown(), toSetup);
}

// The agreement is the only window on screen; closing it on Accept must not be
// taken for the last window closing.
void AgreementWindowTest::accept_keepsTheProgramRunning()
{
    QVERIFY(!quitsTheProgram([] { agreement()->AcceptPushButton->click(); }));
    QVERIFY(!agreementShown());
    QVERIFY(setupShown());
}

void AgreementWindowTest::cancel_explainsAndQuitsStoringNothing()
{
    // A snapshot of the stored rows, compared after the click to show that Cancel writes nothing.
    const auto before = StoredSettings::rows(*app()->DB);
    QTest::mouseClick(agreement()->CancelPushButton, Qt::LeftButton);
    QCOMPARE(m_seams->dialogs.messages,
             QStringList({"You must accept the Software License Agreement to us this software"}));
    QVERIFY(app()->quitRequested());
    // Cancel asks for a normal exit, code 0.
    QCOMPARE(app()->requestedExitCode(), 0);
    QCOMPARE(StoredSettings::rows(*app()->DB), before);
    QVERIFY(!setupShown() && !mainWindowShown());
}

void AgreementWindowTest::closeButton_storesNothing()
{
    const auto before = StoredSettings::rows(*app()->DB);
    // close() returning true means the window accepted the close.
    QVERIFY(agreement()->close());
    QVERIFY(!agreementShown());
    QVERIFY(m_seams->dialogs.messages.isEmpty());
    QCOMPARE(StoredSettings::rows(*app()->DB), before);
    QVERIFY(!setupShown() && !mainWindowShown());
#ifdef Q_OS_MACOS
    QVERIFY(!app()->quitRequested());
#else
    // No window is left to quit from: the program quits, as Cancel does.
    QVERIFY(app()->quitRequested());
    QCOMPARE(app()->requestedExitCode(), 0);
#endif
    // Nothing was stored, so the next start shows the agreement again.
    app()->restart();
    app()->Event_Open();
    QVERIFY(agreementShown());
}

void AgreementWindowTest::tab_movesFromTheTextToTheButtons()
{
    QVERIFY(bringToFront(agreement()));
    // Focus arrives after the window is raised, so the check retries until it does.
    QTRY_COMPARE(QApplication::focusWidget(), agreement()->TextArea1);
    // The keys scroll the text, caret or not.
    QScrollBar *scroll = agreement()->TextArea1->verticalScrollBar();
    QCOMPARE(scroll->value(), 0);
    // Page Down scrolls the text although it is read-only and only mouse-selectable.
    press(agreement(), Qt::Key_PageDown);
    QVERIFY(scroll->value() > 0);
    // Tab order: text, then Accept, then Cancel.
    press(agreement(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), agreement()->AcceptPushButton);
    press(agreement(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), agreement()->CancelPushButton);
    // Return presses the focused button.
    press(agreement(), Qt::Key_Return);
    QCOMPARE(m_seams->dialogs.messages.size(), 1);
    QCOMPARE(app()->GetPref("eula_accept"), QString("False"));
}

void AgreementWindowTest::keys_pressTheDefaultAndCancelButtons_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << false;
    QTest::newRow("Ctrl-period") << int(Qt::Key_Period) << int(Qt::ControlModifier) << false;
}

void AgreementWindowTest::keys_pressTheDefaultAndCancelButtons()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, accepted);
    QVERIFY(bringToFront(agreement()));
    // The text has the focus at first, so that arrows and Page Down scroll it.
    QTRY_COMPARE(QApplication::focusWidget(), agreement()->TextArea1);
    // The columns hold plain ints, so they are cast back to a key and modifiers here.
    press(agreement(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(app()->GetPref("eula_accept"), QString(accepted ? "True" : "False"));
    QCOMPARE(setupShown(), accepted);
    QCOMPARE(app()->quitRequested(), !accepted);
}

TESSORIN_APP_TEST_MAIN(AgreementWindowTest)
#include "tst_agreementwindow.moc"
