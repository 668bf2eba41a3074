// The error-report window and what a report holds: its header and body, one
// window at a time, its layout, controls and keys, and the device identifier
// in its header.
#include "ErrorHandlingFixture.h"

#include "core/errors/ErrorReport.h"
#include "core/errors/Exceptions.h"
#include "support/TestApp.h"
#include "ui/errors/ErrorReportWindow.h"
#include "ui/desktop/MainScreen.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTest>

namespace {

// Builds the full text the window should show for a body. The header is made from the system
// version, this machine's device id and the numbers 1, 0 and 3, which appear as "Version 1.0" and
// "App.StageCode: 3".
QString expectedText(const QString &body)
{
    return ErrorReport::Full(ErrorReport::SystemVersion(), app()->GetDeviceID(), 1, 0, 3, body);
}

} // namespace

class ErrorReportWindowTest : public ErrorHandlingFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { startTest(); }
    void cleanup() { endTest(); }
    void report_showsHeaderAndBodyInTheWindow();
    void twoReports_oneWindowWithTheSecondText();
    void closedWindow_isMadeAnewForTheNextReport();
    void window_layoutAndControls();
    void checkBox_mirrorsTheSetting_data();
    void checkBox_mirrorsTheSetting();
    void keys_returnSendsAndEscapeCancels();
    void serialNumberCommandFailure_saysSoAndGivesNothing();
    void deviceId_isStable();
    void derivedDeviceId_isAKeyedHashOfTheMachineId();
};

void ErrorReportWindowTest::report_showsHeaderAndBodyInTheWindow()
{
    // The exception is really thrown and caught, so HandleError gets an exception object and the
    // report gains its stack-trace section.
    try {
        throw DatabaseException(1, "no such table: peple", "SQL logic error");
    } catch (const DatabaseException &e) {
        app()->HandleError("DatabaseException", "SELECT * FROM peple", "Window1.SearchChanged", &e);
    }
    const QString text = shownText();
    const QStringList lines = text.split('\n');
    // The 11 fixed lines are followed by stack frames and by the empty element that split leaves
    // after the final newline. More than 13 elements means the trace is not empty.
    QVERIFY(lines.size() > 13);
    QCOMPARE(lines[0], ErrorReport::SystemVersion());
    QVERIFY(!lines[0].isEmpty());
    QCOMPARE(lines[1], app()->GetDeviceID());
    // After its code, the DatabaseException's two texts follow "Stack Trace" in the order they
    // were given. The empty element at index 10 separates them from the frames.
    QCOMPARE(lines.mid(2, 9),
             QStringList({"Version 1.0", "App.StageCode: 3", "DatabaseException", "Window1.SearchChanged",
                          "SELECT * FROM peple", "Stack Trace", "no such table: peple", "SQL logic error", ""}));
    QVERIFY(!lines[11].isEmpty()); // the first stack frame
    // Exactly one newline ends the text, so there is no blank line at the end.
    QVERIFY(text.endsWith("\n") && !text.endsWith("\n\n"));

    // The debug log has the same report without the header lines.
    QCOMPARE(m_debugLog.size(), 1);
    // The debug log holds only the body. expectedText adds the header, so this equality shows that
    // the window and the log share the same body.
    QCOMPARE(expectedText(m_debugLog[0]), text);
}

void ErrorReportWindowTest::twoReports_oneWindowWithTheSecondText()
{
    app()->HandleError("update_check_error", "https://first.example", "Window1.URLConnection2.ContentReceived",
                       nullptr);
    ErrorReportWindow *first = shownWindow();
    QVERIFY(first);
    // A new window is centred on the main screen's size.
    const QPoint centred = MainScreen::CentredPosition(MainScreen::Size(), first->size());
    QCOMPARE(first->pos(), centred);
    // The open window stays where the user moved it.
    first->move(centred + QPoint(7, 9));
    app()->HandleError("Not Match Found", "", "Window1.GetURL", nullptr);
    QCOMPARE(first->pos(), centred + QPoint(7, 9));

    QCOMPARE(shownWindow(), first);
    // Counting the top-level widgets of this type rules out a second, hidden window next to the
    // shown one.
    int windows = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        windows += qobject_cast<ErrorReportWindow *>(widget) != nullptr;
    QCOMPARE(windows, 1);
    // The text is replaced, not appended to. An empty detail still keeps its line, which is why
    // the text ends in two newlines.
    QCOMPARE(shownText(), expectedText("Not Match Found\nWindow1.GetURL\n\n"));
}

void ErrorReportWindowTest::closedWindow_isMadeAnewForTheNextReport()
{
    app()->HandleError("first", "", "A.B", nullptr);
    QPointer<ErrorReportWindow> first = shownWindow();
    QVERIFY(first);
    // Cancel drops the single instance at once. The widget itself is deleted later, which
    // QTRY_VERIFY waits for through the QPointer.
    QTest::mouseClick(first->PushButton2, Qt::LeftButton);
    QVERIFY(!ErrorReportWindow::exists());
    QTRY_VERIFY(first.isNull());
    // Closing the last error window must not quit the program.
    QVERIFY(!app()->quitRequested());

    // With no instance left, the next report builds a new window.
    app()->HandleError("second", "", "A.B", nullptr);
    QVERIFY(shownWindow());
    QCOMPARE(shownText(), expectedText("second\nA.B\n\n"));

    // The close box does the same as Cancel; nothing is sent either way.
    QVERIFY(shownWindow()->close());
    QVERIFY(!ErrorReportWindow::exists());
    QVERIFY(m_dialogs->messages.isEmpty());
}

void ErrorReportWindowTest::window_layoutAndControls()
{
    app()->HandleError("kind", "detail", "A.B", nullptr);
    ErrorReportWindow *window = shownWindow();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QString("Error Report"));
    // The content area is checked apart from the window frame. At 600 by 358 it holds the controls
    // at fixed places.
    QCOMPARE(window->Content->size(), QSize(600, 358));
    QCOMPARE(window->minimumSize(), QSize(64, 64));
    QCOMPARE(window->maximumSize(), QSize(32000, 32000));
    QVERIFY(!window->isModal());

    // The text area spans 20 + 560 + 20 = 600. The buttons are 80 wide with 12 between them: 408 +
    // 80 + 12 = 500, and 500 + 80 + 20 = 600.
    const QList<QPair<QWidget *, QRect>> places = {
        {window->TextArea1, QRect(20, 20, 560, 156)},
        {window->CheckBox3, QRect(20, 188, 231, 20)},
        {window->PushButton2, QRect(408, 188, 80, 20)},
        {window->PushButton1, QRect(500, 188, 80, 20)},
    };
    // Growing to 900 by 700 or shrinking to 300 by 150 leaves every control where it was. Only the
    // content area follows the window's width.
    window->resize(900, 700);
    QTRY_COMPARE(window->Content->size().width(), 900);
    for (const auto &[control, rect] : places)
        QCOMPARE(control->geometry(), rect);
    window->resize(300, 150);
    for (const auto &[control, rect] : places)
        QCOMPARE(control->geometry(), rect);

    QCOMPARE(window->CheckBox3->text(), QString("Enable error reporting"));
    QCOMPARE(window->PushButton2->text(), QString("Cancel"));
    QCOMPARE(window->PushButton1->text(), QString("Send"));
    QVERIFY(window->PushButton1->isDefault());
    // Readable and selectable, not editable.
    QVERIFY(window->TextArea1->isEnabled() && window->TextArea1->isReadOnly());
    // Selected with the mouse and copied; no caret in it.
    QCOMPARE(window->TextArea1->textInteractionFlags(), Qt::TextInteractionFlags(Qt::TextSelectableByMouse));
    QCOMPARE(window->TextArea1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(window->TextArea1->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
    window->TextArea1->setFocus();
    // Typing into the focused text area changes nothing, since it only allows selection with the
    // mouse.
    QTest::keyClicks(window->TextArea1, "typed");
    QCOMPARE(window->TextArea1->toPlainText(), expectedText("kind\nA.B\ndetail\n"));
}

void ErrorReportWindowTest::checkBox_mirrorsTheSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("checked");
    QTest::newRow("True") << "True" << true;
    QTest::newRow("False") << "False" << false;
    QTest::newRow("false") << "false" << false;
    // The box is unchecked only for "False" and "false". Empty or any other text leaves it
    // checked, which is the opposite default of HandleError, where only "true" reports.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("other text") << "no" << true;
}

void ErrorReportWindowTest::checkBox_mirrorsTheSetting()
{
    QFETCH(QString, setting);
    QFETCH(bool, checked);
    // The window reads the setting when it is made; a shown report needs "True".
    app()->SetPref("error_reporting", setting);
    ErrorReportWindow *window = ErrorReportWindow::instance();
    QCOMPARE(window->CheckBox3->isChecked(), checked);
    // Making the window does not write the setting back.
    QCOMPARE(app()->GetPref("error_reporting"), setting);

    window->show();
    // Each click stores the box's new state. A box that starts checked writes "False" and then
    // "True"; one that starts unchecked writes the reverse.
    QTest::mouseClick(window->CheckBox3, Qt::LeftButton);
    QCOMPARE(app()->GetPref("error_reporting"), checked ? QString("False") : QString("True"));
    QTest::mouseClick(window->CheckBox3, Qt::LeftButton);
    QCOMPARE(app()->GetPref("error_reporting"), checked ? QString("True") : QString("False"));

    // Unchecked: the next failure is not reported, and the window keeps its text.
    window->CheckBox3->setChecked(true);
    QTest::mouseClick(window->CheckBox3, Qt::LeftButton);
    // The box is now unchecked and the setting is "False", so the HandleError call below must
    // leave this text in place.
    window->ReportError("shown\n");
    app()->HandleError("later", "", "A.B", nullptr);
    QCOMPARE(window->TextArea1->toPlainText(), expectedText("shown\n"));
    window->close();
}

void ErrorReportWindowTest::keys_returnSendsAndEscapeCancels()
{
    // Sending is not set up here, so Send answers with a message box.
    app()->HandleError("kind", "detail", "A.B", nullptr);
    ErrorReportWindow *window = shownWindow();
    QVERIFY(window);
    // Return only reaches the default button in the active window.
    QApplication::setActiveWindow(window);
    for (QWidget *focus : {static_cast<QWidget *>(window->TextArea1), static_cast<QWidget *>(window->PushButton2)}) {
        focus->setFocus();
        // Whether the focus is in the text area or on Cancel, Return triggers Send, the default
        // button.
        QTest::keyClick(focus, Qt::Key_Return);
        QCOMPARE(m_dialogs->messages.size(), 1);
        QVERIFY(m_dialogs->messages[0].startsWith("Sending error reports is not set up"));
        // A send that fails leaves the window open.
        QVERIFY(shownWindow());
        m_dialogs->messages.clear();
    }
    // Escape closes the window like Cancel and shows no message.
    QTest::keyClick(window->TextArea1, Qt::Key_Escape);
    QVERIFY(!ErrorReportWindow::exists());
    QVERIFY(m_dialogs->messages.isEmpty());
}

void ErrorReportWindowTest::serialNumberCommandFailure_saysSoAndGivesNothing()
{
    // A non-zero exit status gives an empty result, even when the output holds a serial number,
    // and a message names the status.
    QCOMPARE(App::SerialNumberFromCommand(1, "\"IOPlatformSerialNumber\" = \"X\"\n"), QString());
    QCOMPARE(App::SerialNumberFromCommand(-1, ""), QString());
    QCOMPARE(m_dialogs->messages,
             QStringList({"Could not get Mac serial number: 1", "Could not get Mac serial number: -1"}));
    // On status 0, the text between the quotes after "=" is taken, and leading blanks are ignored.
    QCOMPARE(App::SerialNumberFromCommand(0, "  \"IOPlatformSerialNumber\" = \"C02X\"\n"), QString("C02X"));
    // A successful call adds no message.
    QCOMPARE(m_dialogs->messages.size(), 2);
}

void ErrorReportWindowTest::deviceId_isStable()
{
    const QString id = app()->GetDeviceID();
    QCOMPARE(app()->GetDeviceID(), id);
    // No surrounding blanks or line breaks, so the id fits in a single header line.
    QCOMPARE(id, id.trimmed());
    QVERIFY(!id.contains('\n'));
#ifndef Q_OS_MACOS
    // Only the Mac's command has a failure message.
    QVERIFY(m_dialogs->messages.isEmpty());
    // The machine id itself never appears in a report.
    const QByteArray machineId = QSysInfo::machineUniqueId();
    // The derived form is only compared when the platform gives a machine id.
    if (!machineId.isEmpty()) {
        QCOMPARE(id, ErrorReport::DerivedDeviceId(machineId));
        QVERIFY(!id.contains(QString::fromLatin1(machineId), Qt::CaseInsensitive));
    }
#endif
}

void ErrorReportWindowTest::derivedDeviceId_isAKeyedHashOfTheMachineId()
{
    const QString a = ErrorReport::DerivedDeviceId("0123456789abcdef0123456789abcdef");
    // The result is 32 lowercase hexadecimal digits.
    QCOMPARE(a.size(), 32);
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(a).hasMatch());
    // A trailing newline on the machine id is ignored.
    QCOMPARE(ErrorReport::DerivedDeviceId("0123456789abcdef0123456789abcdef\n"), a);
    // Changing a single character changes the result.
    QVERIFY(ErrorReport::DerivedDeviceId("0123456789abcdef0123456789abcdee") != a);
    // Not a plain hash of the id, which anyone could compute from it.
    QVERIFY(!QCryptographicHash::hash("0123456789abcdef0123456789abcdef", QCryptographicHash::Sha256)
                 .toHex()
                 .startsWith(a.toLatin1()));
    // An empty machine id gives an empty device id rather than a hash.
    QCOMPARE(ErrorReport::DerivedDeviceId(""), QString());
}

TESSORIN_APP_TEST_MAIN(ErrorReportWindowTest)
#include "tst_errorhandling_window.moc"
