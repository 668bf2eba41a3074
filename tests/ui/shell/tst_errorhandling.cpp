// Reporting failures: the error_reporting setting, the error-report window, the
// debug log, uncaught exceptions and the device identifier.
#include "core/errors/DebugLog.h"
#include "core/errors/ErrorReport.h"
#include "core/errors/Exceptions.h"
#include "core/errors/Guard.h"
#include "core/storage/Database.h"
#include "support/RecordingDialogs.h"
#include "support/TestApp.h"
#include "support/TestHooks.h"
#include "ui/shell/ErrorReportWindow.h"
#include "ui/shell/MainScreen.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSysInfo>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <stdexcept>

#include <optional>

namespace {

// Returns the test application, which records every report in reports.
TestApp *app()
{
    return TestApp::instance();
}

ErrorReportWindow *shownWindow()
{
    // exists() is checked first, so asking never calls instance() when there is no window. A
    // window that exists but is hidden also counts as not shown.
    return ErrorReportWindow::exists() && ErrorReportWindow::instance()->isVisible() ? ErrorReportWindow::instance()
                                                                                     : nullptr;
}

QString shownText()
{
    ErrorReportWindow *window = shownWindow();
    // Gives an empty string when no window is shown, so text comparisons fail instead of
    // dereferencing null.
    return window ? window->TextArea1->toPlainText() : QString();
}

QString expectedText(const QString &body)
{
    // Builds the whole window text for a given body with the same header arguments the tests
    // expect the window to use. This lets a body or a debug-log entry be compared against the
    // window.
    return ErrorReport::Full(ErrorReport::SystemVersion(), app()->GetDeviceID(), 1, 0, 3, body);
}

// An object whose event handler throws: only the application's notify() catches it.
class ThrowingObject : public QObject
{
public:
    bool event(QEvent *event) override
    {
        // Only QEvent::User throws. Every other event goes to QObject::event as usual.
        if (event->type() == QEvent::User)
            throw KeyNotFoundException("key \"x\" not found", "from an event");
        return QObject::event(event);
    }
};

// A signal with an argument, for guarded slots that take it.
class Sender : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void textChanged(const QString &text);
};

} // namespace

class ErrorHandlingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void setting_decidesWhetherAnythingHappens_data();
    void setting_decidesWhetherAnythingHappens();
    void report_showsHeaderAndBodyInTheWindow();
    void twoReports_oneWindowWithTheSecondText();
    void closedWindow_isMadeAnewForTheNextReport();
    void unusableDatabase_neitherRecursesNorStops_data();
    void unusableDatabase_neitherRecursesNorStops();
    void reportFromAnotherThread_isShownOnTheMainThread();
    void uncaughtException_isReportedAndTheProgramRunsOn_data();
    void uncaughtException_isReportedAndTheProgramRunsOn();
    void window_layoutAndControls();
    void checkBox_mirrorsTheSetting_data();
    void checkBox_mirrorsTheSetting();
    void keys_returnSendsAndEscapeCancels();
    void serialNumberCommandFailure_saysSoAndGivesNothing();
    void deviceId_isStable();
    void derivedDeviceId_isAKeyedHashOfTheMachineId();

private:
    // Replaced in each init. The previous recorder is deleted before the new one is made.
    RecordingDialogs *m_dialogs = nullptr;
    QStringList m_debugLog;
    // An optional, so a fresh TestHooks is emplaced per test and reset in cleanup, which ends the
    // debug-log observer.
    std::optional<TestHooks> m_hooks;
};

void ErrorHandlingTest::init()
{
    delete m_dialogs;
    m_dialogs = new RecordingDialogs;
    app()->removeData();
    app()->Event_Open();
    app()->reports.clear();
    m_debugLog.clear();
    m_hooks.emplace();
    // Every debug-log text is appended, so a test can check both the count and the contents.
    m_hooks->observeDebugLog([this](const QString &text) { m_debugLog.append(text); });
}

void ErrorHandlingTest::cleanup()
{
    m_hooks.reset();
}

void ErrorHandlingTest::setting_decidesWhetherAnythingHappens_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("reported");
    QTest::newRow("True") << "True" << true;
    QTest::newRow("true") << "true" << true;
    QTest::newRow("TRUE") << "TRUE" << true;
    QTest::newRow("False") << "False" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("other text") << "yes" << false;
}

void ErrorHandlingTest::setting_decidesWhetherAnythingHappens()
{
    QFETCH(QString, setting);
    QFETCH(bool, reported);
    app()->SetPref("error_reporting", setting);

    // A null exception pointer means the report has no stack trace part.
    app()->HandleError("No Role Match", "A1B2", "Window1.EnableActions", nullptr);

    QCOMPARE(shownWindow() != nullptr, reported);
    // The log entry is the kind, the place and the detail, each followed by a newline.
    QCOMPARE(m_debugLog, reported ? QStringList({"No Role Match\nWindow1.EnableActions\nA1B2\n"}) : QStringList());
    // Neither setting leads to a message box or a question.
    QVERIFY(m_dialogs->messages.isEmpty());
    QVERIFY(m_dialogs->choices.isEmpty());
}

void ErrorHandlingTest::report_showsHeaderAndBodyInTheWindow()
{
    try {
        // Actually throwing and catching gives HandleError a real exception object with a trace.
        throw DatabaseException(1, "no such table: peple", "SQL logic error");
    } catch (const DatabaseException &e) {
        app()->HandleError("DatabaseException", "SELECT * FROM peple", "Window1.SearchChanged", &e);
    }
    const QString text = shownText();
    const QStringList lines = text.split('\n');
    // Two header lines and nine fixed lines, plus at least one stack frame and the rest.
    QVERIFY(lines.size() > 13);
    QCOMPARE(lines[0], ErrorReport::SystemVersion());
    QVERIFY(!lines[0].isEmpty());
    QCOMPARE(lines[1], app()->GetDeviceID());
    QCOMPARE(lines.mid(2, 9),
             QStringList({"Version 1.0", "App.StageCode: 3", "DatabaseException", "Window1.SearchChanged",
                          "SELECT * FROM peple", "Stack Trace", "no such table: peple", "SQL logic error", ""}));
    QVERIFY(!lines[11].isEmpty()); // the first stack frame
    // The text ends in exactly one newline.
    QVERIFY(text.endsWith("\n") && !text.endsWith("\n\n"));

    // The debug log has the same report without the header lines.
    QCOMPARE(m_debugLog.size(), 1);
    // Equality shows that the window holds the header followed by exactly the logged text.
    QCOMPARE(expectedText(m_debugLog[0]), text);
}

void ErrorHandlingTest::twoReports_oneWindowWithTheSecondText()
{
    app()->HandleError("update_check_error", "https://first.example", "Window1.URLConnection2.ContentReceived",
                       nullptr);
    ErrorReportWindow *first = shownWindow();
    QVERIFY(first);
    // The first report places the window centred on the main screen.
    const QPoint centred = MainScreen::CentredPosition(MainScreen::Size(), first->size());
    QCOMPARE(first->pos(), centred);
    // The open window stays where the user moved it.
    first->move(centred + QPoint(7, 9));
    app()->HandleError("Not Match Found", "", "Window1.GetURL", nullptr);
    QCOMPARE(first->pos(), centred + QPoint(7, 9));

    QCOMPARE(shownWindow(), first);
    // Counts every top-level ErrorReportWindow to prove that the second report made no new one.
    int windows = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        windows += qobject_cast<ErrorReportWindow *>(widget) != nullptr;
    QCOMPARE(windows, 1);
    // The second report replaces the text instead of appending. Its empty detail leaves an empty
    // line.
    QCOMPARE(shownText(), expectedText("Not Match Found\nWindow1.GetURL\n\n"));
}

void ErrorHandlingTest::closedWindow_isMadeAnewForTheNextReport()
{
    app()->HandleError("first", "", "A.B", nullptr);
    // QPointer becomes null once the window is actually destroyed, which happens after Cancel
    // closes it.
    QPointer<ErrorReportWindow> first = shownWindow();
    QVERIFY(first);
    QTest::mouseClick(first->PushButton2, Qt::LeftButton);
    QVERIFY(!ErrorReportWindow::exists());
    // Deletion is deferred, so the event loop is run until the pointer clears.
    QTRY_VERIFY(first.isNull());
    // Closing the report window does not quit the program.
    QVERIFY(!app()->quitRequested());

    app()->HandleError("second", "", "A.B", nullptr);
    QVERIFY(shownWindow());
    QCOMPARE(shownText(), expectedText("second\nA.B\n\n"));

    // The close box does the same as Cancel; nothing is sent either way.
    QVERIFY(shownWindow()->close());
    QVERIFY(!ErrorReportWindow::exists());
    QVERIFY(m_dialogs->messages.isEmpty());
}

void ErrorHandlingTest::unusableDatabase_neitherRecursesNorStops_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("settings table missing") << "table";
    QTest::newRow("database closed") << "closed";
    QTest::newRow("no database") << "none";
}

void ErrorHandlingTest::unusableDatabase_neitherRecursesNorStops()
{
    QFETCH(QString, damage);
    // The three kinds of damage are a missing preferences table, a closed connection and no
    // database object at all.
    if (damage == "table")
        app()->DB->execute("DROP TABLE preferences;");
    else if (damage == "closed")
        app()->DB->close();
    else
        app()->DB.reset();

    // A failed read reports through HandleError, whose own read fails again.
    if (damage != "none")
        QCOMPARE(app()->GetPref("short_code"), QString());
    // With some database left, the earlier failed read has already made one report.
    app()->HandleError("NetworkException", "https://x.example", "Window1.HandleUpdates", nullptr);

    // A setting that cannot be read does not silence the report.
    QVERIFY(shownWindow());
    QVERIFY(shownText().contains("NetworkException\nWindow1.HandleUpdates\nhttps://x.example\n"));
    // With some database left, the failed GetPref reports too, so there are two reports. Without a
    // database GetPref is not called, so there is one.
    QCOMPARE(app()->reports.size(), damage == "none" ? 1 : 2);
    QCOMPARE(app()->reports.last().kind, QString("NetworkException"));
    QVERIFY(!app()->quitRequested());
}

void ErrorHandlingTest::reportFromAnotherThread_isShownOnTheMainThread()
{
    // HandleError is called on the worker thread. The window must still appear, which the later
    // QTRY_VERIFY waits for by running the main event loop.
    QThread *worker = QThread::create([] {
        try {
            throw NetworkException("Host not found", "worker");
        } catch (const NetworkException &e) {
            App::instance()->HandleError("NetworkException", "https://x.example", "Sync.Run", &e);
        }
    });
    worker->start();
    // Waits up to ten seconds for the worker to finish before deleting it.
    QVERIFY(worker->wait(10000));
    delete worker;
    QTRY_VERIFY(shownWindow());
    QVERIFY(
        shownText().contains("NetworkException\nSync.Run\nhttps://x.example\nStack Trace\nHost not found\nworker\n\n"));
}

void ErrorHandlingTest::uncaughtException_isReportedAndTheProgramRunsOn_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("guarded button") << "button" << "NilObjectException" << "from a button";
    QTest::newRow("guarded slot with an argument") << "argument" << "InvalidArgumentException" << "from a signal";
    QTest::newRow("timer, caught by notify") << "timer" << "OutOfBoundsException" << "from a timer";
    QTest::newRow("event handler, caught by notify") << "event" << "KeyNotFoundException" << "key \"x\" not found";
    // A standard-library exception is reported under its type name.
    QTest::newRow("foreign exception") << "foreign" << "std::runtime_error" << "from the library";
}

void ErrorHandlingTest::uncaughtException_isReportedAndTheProgramRunsOn()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, message);

    QPushButton button;
    Sender sender;
    ThrowingObject target;
    QString received;
    // Guard::slot wraps the lambda, so a throw is turned into a report instead of escaping the
    // signal emission.
    QObject::connect(&button, &QPushButton::clicked, &button,
                     Guard::slot([] { throw NilObjectException("from a button"); }));
    QObject::connect(&sender, &Sender::textChanged, &sender, Guard::slot([&received](const QString &text) {
        received = text;
        throw InvalidArgumentException("from a signal");
    }));

    if (path == "button") {
        button.click();
    } else if (path == "argument") {
        Q_EMIT sender.textChanged("typed");
        QCOMPARE(received, QString("typed"));
    } else if (path == "timer") {
        // The timer lambdas are not wrapped, so only the application's notify() can catch what
        // they throw.
        QTimer::singleShot(0, &target, [] { throw OutOfBoundsException("from a timer"); });
    } else if (path == "event") {
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    } else {
        QTimer::singleShot(0, &target, [] { throw std::runtime_error("from the library"); });
    }
    // QTRY is needed because the timer and event paths only throw once the event loop runs.
    QTRY_COMPARE(app()->reports.size(), 1);
    const auto &report = app()->reports[0];
    QCOMPARE(report.kind, kind);
    QCOMPARE(report.detail, QString("Unhandled Excpetion"));
    QCOMPARE(report.place, QString("App.UnhandledException"));
    QVERIFY(report.hasException);
    QCOMPARE(report.message, message);
    QCOMPARE(shownText().split('\n').mid(4, 5),
             QStringList({kind, "App.UnhandledException", "Unhandled Excpetion", "Stack Trace", message}));

    // The event loop goes on: timers fire, deferred deletions happen.
    bool fired = false;
    // A timer that fires and a deferred deletion that completes show that the event loop survived
    // the exception.
    QTimer::singleShot(0, &target, [&fired] { fired = true; });
    QPointer<QObject> doomed = new QObject;
    doomed->deleteLater();
    QTRY_VERIFY(fired && doomed.isNull());
    QVERIFY(!app()->quitRequested());
}

void ErrorHandlingTest::window_layoutAndControls()
{
    app()->HandleError("kind", "detail", "A.B", nullptr);
    ErrorReportWindow *window = shownWindow();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QString("Error Report"));
    // The content area is checked apart from the window size, which frame and decorations can
    // change.
    QCOMPARE(window->Content->size(), QSize(600, 358));
    QCOMPARE(window->minimumSize(), QSize(64, 64));
    QCOMPARE(window->maximumSize(), QSize(32000, 32000));
    QVERIFY(!window->isModal());

    // The expected geometries stay the same after both growing and shrinking the window, so the
    // controls neither move nor stretch.
    const QList<QPair<QWidget *, QRect>> places = {
        {window->TextArea1, QRect(20, 20, 560, 156)},
        {window->CheckBox3, QRect(20, 188, 231, 20)},
        {window->PushButton2, QRect(408, 188, 80, 20)},
        {window->PushButton1, QRect(500, 188, 80, 20)},
    };
    window->resize(900, 700);
    // Waits until the content has taken the new width before checking the controls.
    QTRY_COMPARE(window->Content->size().width(), 900);
    for (const auto &[control, rect] : places)
        QCOMPARE(control->geometry(), rect);
    window->resize(300, 150);
    for (const auto &[control, rect] : places)
        QCOMPARE(control->geometry(), rect);

    QCOMPARE(window->CheckBox3->text(), QString("Enable error reporting"));
    QCOMPARE(window->PushButton2->text(), QString("Cancel"));
    QCOMPARE(window->PushButton1->text(), QString("Send"));
    // Send is the default button, which is how Return sends from other focused controls.
    QVERIFY(window->PushButton1->isDefault());
    // Readable and selectable, not editable.
    QVERIFY(window->TextArea1->isEnabled() && window->TextArea1->isReadOnly());
    QVERIFY(window->TextArea1->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(window->TextArea1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(window->TextArea1->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
    window->TextArea1->setFocus();
    // Typing into the read-only area leaves the text unchanged.
    QTest::keyClicks(window->TextArea1, "typed");
    QCOMPARE(window->TextArea1->toPlainText(), expectedText("kind\nA.B\ndetail\n"));
}

void ErrorHandlingTest::checkBox_mirrorsTheSetting_data()
{
    // Only "False" and "false" leave the box unchecked. Empty and unrelated text show it checked.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("checked");
    QTest::newRow("True") << "True" << true;
    QTest::newRow("False") << "False" << false;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("other text") << "no" << true;
}

void ErrorHandlingTest::checkBox_mirrorsTheSetting()
{
    QFETCH(QString, setting);
    QFETCH(bool, checked);
    // The window reads the setting when it is made; a shown report needs "True".
    app()->SetPref("error_reporting", setting);
    // instance() makes the window without any report, and it reads the setting at that point.
    // Reading does not rewrite the stored value.
    ErrorReportWindow *window = ErrorReportWindow::instance();
    QCOMPARE(window->CheckBox3->isChecked(), checked);
    QCOMPARE(app()->GetPref("error_reporting"), setting);

    window->show();
    // Each click stores the opposite value: a checked box gives "False", then "True".
    QTest::mouseClick(window->CheckBox3, Qt::LeftButton);
    QCOMPARE(app()->GetPref("error_reporting"), checked ? QString("False") : QString("True"));
    QTest::mouseClick(window->CheckBox3, Qt::LeftButton);
    QCOMPARE(app()->GetPref("error_reporting"), checked ? QString("True") : QString("False"));

    // Unchecked: the next failure is not reported, and the window keeps its text.
    window->CheckBox3->setChecked(true);
    QTest::mouseClick(window->CheckBox3, Qt::LeftButton);
    // ReportError sets the text directly. The later HandleError, with reporting off, leaves that
    // text alone.
    window->ReportError("shown\n");
    app()->HandleError("later", "", "A.B", nullptr);
    QCOMPARE(window->TextArea1->toPlainText(), expectedText("shown\n"));
    window->close();
}

void ErrorHandlingTest::keys_returnSendsAndEscapeCancels()
{
    // Sending is not set up here, so Send answers with a message box.
    app()->HandleError("kind", "detail", "A.B", nullptr);
    ErrorReportWindow *window = shownWindow();
    QVERIFY(window);
    QApplication::setActiveWindow(window);
    // Return from the text area and from the focused Cancel button both reach Send.
    for (QWidget *focus : {static_cast<QWidget *>(window->TextArea1), static_cast<QWidget *>(window->PushButton2)}) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Return);
        QCOMPARE(m_dialogs->messages.size(), 1);
        // Sending answers with that message box, and the window stays open.
        QVERIFY(m_dialogs->messages[0].startsWith("Sending error reports is not set up"));
        QVERIFY(shownWindow());
        m_dialogs->messages.clear();
    }
    // Escape closes the window like Cancel, and no message is shown.
    QTest::keyClick(window->TextArea1, Qt::Key_Escape);
    QVERIFY(!ErrorReportWindow::exists());
    QVERIFY(m_dialogs->messages.isEmpty());
}

void ErrorHandlingTest::serialNumberCommandFailure_saysSoAndGivesNothing()
{
    // A nonzero exit code gives an empty result and a message naming the code, even when the
    // output holds a serial.
    QCOMPARE(App::SerialNumberFromCommand(1, "\"IOPlatformSerialNumber\" = \"X\"\n"), QString());
    QCOMPARE(App::SerialNumberFromCommand(-1, ""), QString());
    QCOMPARE(m_dialogs->messages,
             QStringList({"Could not get Mac serial number: 1", "Could not get Mac serial number: -1"}));
    // With exit code 0, the quoted value after the key is returned despite leading spaces, and no
    // message is added.
    QCOMPARE(App::SerialNumberFromCommand(0, "  \"IOPlatformSerialNumber\" = \"C02X\"\n"), QString("C02X"));
    QCOMPARE(m_dialogs->messages.size(), 2);
}

void ErrorHandlingTest::deviceId_isStable()
{
    // Two calls give the same id, with no surrounding whitespace and no newline.
    const QString id = app()->GetDeviceID();
    QCOMPARE(app()->GetDeviceID(), id);
    QCOMPARE(id, id.trimmed());
    QVERIFY(!id.contains('\n'));
#ifndef Q_OS_MACOS
    // Only the Mac's command has a failure message.
    QVERIFY(m_dialogs->messages.isEmpty());
    // The machine id itself never appears in a report.
    const QByteArray machineId = QSysInfo::machineUniqueId();
    if (!machineId.isEmpty()) {
        // Where a machine id exists, the device id is derived from it and never contains it.
        QCOMPARE(id, ErrorReport::DerivedDeviceId(machineId));
        QVERIFY(!id.contains(QString::fromLatin1(machineId), Qt::CaseInsensitive));
    }
#endif
}

void ErrorHandlingTest::derivedDeviceId_isAKeyedHashOfTheMachineId()
{
    const QString a = ErrorReport::DerivedDeviceId("0123456789abcdef0123456789abcdef");
    // The result is 32 lowercase hex characters.
    QCOMPARE(a.size(), 32);
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(a).hasMatch());
    // A trailing newline in the input does not change the result.
    QCOMPARE(ErrorReport::DerivedDeviceId("0123456789abcdef0123456789abcdef\n"), a);
    // A change in one character gives a different id.
    QVERIFY(ErrorReport::DerivedDeviceId("0123456789abcdef0123456789abcdee") != a);
    // Not a plain hash of the id, which anyone could compute from it.
    QVERIFY(!QCryptographicHash::hash("0123456789abcdef0123456789abcdef", QCryptographicHash::Sha256)
                 .toHex()
                 .startsWith(a.toLatin1()));
    // Empty input gives an empty id.
    QCOMPARE(ErrorReport::DerivedDeviceId(""), QString());
}

TESSORIN_APP_TEST_MAIN(ErrorHandlingTest)
#include "tst_errorhandling.moc"
