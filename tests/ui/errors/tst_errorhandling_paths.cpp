// Which failures are reported and how they reach the report: the
// error_reporting setting, a database that cannot be read, reports from other
// threads, and exceptions no handler caught.
#include "ErrorHandlingFixture.h"

#include "core/errors/Exceptions.h"
#include "core/errors/Guard.h"
#include "core/storage/Database.h"
#include "support/TestApp.h"
#include "ui/errors/ErrorReportWindow.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <stdexcept>

namespace {

// An object whose event handler throws: only the application's notify() catches it.
class ThrowingObject : public QObject
{
public:
    // Only a QEvent::User throws. Any other event is handled as by a plain QObject, so this object
    // can still be the context of the single-shot timers in the tests below.
    bool event(QEvent *event) override
    {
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

class ErrorPathsTest : public ErrorHandlingFixture
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init and cleanup around each data row, so every row gets a fresh database,
    // recorder and debug log.
    void init() { startTest(); }
    void cleanup() { endTest(); }
    void setting_decidesWhetherAnythingHappens_data();
    void setting_decidesWhetherAnythingHappens();
    void unusableDatabase_neitherRecursesNorStops_data();
    void unusableDatabase_neitherRecursesNorStops();
    void reportFromAnotherThread_isShownOnTheMainThread();
    void uncaughtException_isReportedAndTheProgramRunsOn_data();
    void uncaughtException_isReportedAndTheProgramRunsOn();
};

void ErrorPathsTest::setting_decidesWhetherAnythingHappens_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("reported");
    // The value matches "true" whatever its case. An empty value or any other text, such as "yes",
    // means reporting is off.
    QTest::newRow("True") << "True" << true;
    QTest::newRow("true") << "true" << true;
    QTest::newRow("TRUE") << "TRUE" << true;
    QTest::newRow("False") << "False" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("other text") << "yes" << false;
}

void ErrorPathsTest::setting_decidesWhetherAnythingHappens()
{
    QFETCH(QString, setting);
    QFETCH(bool, reported);
    app()->SetPref("error_reporting", setting);

    // No exception object is passed, so the report has only its kind, place and detail. The log
    // line below shows them in the order kind, place, detail, not the order of the arguments.
    app()->HandleError("No Role Match", "A1B2", "Window1.EnableActions", nullptr);

    // With reporting off, nothing at all happens: no window, no log line, and no message box or
    // choice in their place.
    QCOMPARE(shownWindow() != nullptr, reported);
    QCOMPARE(m_debugLog, reported ? QStringList({"No Role Match\nWindow1.EnableActions\nA1B2\n"}) : QStringList());
    QVERIFY(m_dialogs->messages.isEmpty());
    QVERIFY(m_dialogs->choices.isEmpty());
}

void ErrorPathsTest::unusableDatabase_neitherRecursesNorStops_data()
{
    QTest::addColumn<QString>("damage");
    // Three ways reading the preferences can fail: the table is gone, the connection is closed, or
    // there is no database object at all.
    QTest::newRow("settings table missing") << "table";
    QTest::newRow("database closed") << "closed";
    QTest::newRow("no database") << "none";
}

void ErrorPathsTest::unusableDatabase_neitherRecursesNorStops()
{
    QFETCH(QString, damage);
    if (damage == "table")
        app()->DB->execute("DROP TABLE preferences;");
    else if (damage == "closed")
        app()->DB->close();
    else
        app()->DB.reset();

    // A failed read reports through HandleError, whose own read fails again.
    if (damage != "none")
        QCOMPARE(app()->GetPref("short_code"), QString());
    // The damaged setting is read again inside this call, yet the report still goes through, and
    // the call does not recurse.
    app()->HandleError("NetworkException", "https://x.example", "Window1.HandleUpdates", nullptr);

    // A setting that cannot be read does not silence the report.
    QVERIFY(shownWindow());
    QVERIFY(shownText().contains("NetworkException\nWindow1.HandleUpdates\nhttps://x.example\n"));
    // For "table" and "closed", the failed GetPref above has already made one report, so this
    // call's report is the second one. For "none" no read was tried, so this report is the only
    // one.
    QCOMPARE(app()->reports.size(), damage == "none" ? 1 : 2);
    QCOMPARE(app()->reports.last().kind, QString("NetworkException"));
    // A database that cannot be used must not end the program either.
    QVERIFY(!app()->quitRequested());
}

void ErrorPathsTest::reportFromAnotherThread_isShownOnTheMainThread()
{
    // HandleError runs on the worker thread. The window is only looked for afterwards, while
    // QTRY_VERIFY keeps the main event loop turning.
    QThread *worker = QThread::create([] {
        try {
            throw NetworkException("Host not found", "worker");
        } catch (const NetworkException &e) {
            App::instance()->HandleError("NetworkException", "https://x.example", "Sync.Run", &e);
        }
    });
    worker->start();
    // The thread returned by QThread::create belongs to the caller, so it is deleted here once it
    // has finished. The wait is limited to 10 seconds.
    QVERIFY(worker->wait(10000));
    delete worker;
    QTRY_VERIFY(shownWindow());
    // With an exception, the body goes on after kind, place and detail. Here that is the "Stack
    // Trace" line, then the exception's two texts ("Host not found", "worker"), then an empty
    // line.
    QVERIFY(
        shownText().contains("NetworkException\nSync.Run\nhttps://x.example\nStack Trace\nHost not found\nworker\n\n"));
}

void ErrorPathsTest::uncaughtException_isReportedAndTheProgramRunsOn_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    // The rows cover a guarded button slot, a guarded slot that takes an argument, a timer functor
    // and an event handler that only notify() can catch, and a standard-library exception.
    QTest::newRow("guarded button") << "button" << "NilObjectException" << "from a button";
    QTest::newRow("guarded slot with an argument") << "argument" << "InvalidArgumentException" << "from a signal";
    QTest::newRow("timer, caught by notify") << "timer" << "OutOfBoundsException" << "from a timer";
    QTest::newRow("event handler, caught by notify") << "event" << "KeyNotFoundException" << "key \"x\" not found";
    QTest::newRow("foreign exception") << "foreign" << "std::runtime_error" << "from the library";
}

void ErrorPathsTest::uncaughtException_isReportedAndTheProgramRunsOn()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, message);

    QPushButton button;
    Sender sender;
    ThrowingObject target;
    QString received;
    // The sender itself is the context object, so the connection is direct and the wrapped slot
    // runs inside click().
    QObject::connect(&button, &QPushButton::clicked, &button,
                     Guard::slot([] { throw NilObjectException("from a button"); }));
    // The guarded slot must still receive the signal's argument before it throws; received checks
    // this.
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
        // The timer and posted-event paths only throw once the event loop turns. QTRY_COMPARE
        // below turns it while it waits.
        QTimer::singleShot(0, &target, [] { throw OutOfBoundsException("from a timer"); });
    } else if (path == "event") {
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    } else {
        // This exception type is not one of the program's own, so its kind is reported by its
        // standard name.
        QTimer::singleShot(0, &target, [] { throw std::runtime_error("from the library"); });
    }
    // Whatever the path, exactly one report is made.
    QTRY_COMPARE(app()->reports.size(), 1);
    const auto &report = app()->reports[0];
    QCOMPARE(report.kind, kind);
    // Every escaped exception gets the same detail and place strings, whatever its kind.
    QCOMPARE(report.detail, QString("Unhandled Excpetion"));
    QCOMPARE(report.place, QString("App.UnhandledException"));
    QVERIFY(report.hasException);
    QCOMPARE(report.message, message);
    // Indexes 0 to 3 are the header (system version, device id, version, stage code). The body
    // therefore starts at index 4: kind, place, detail, the Stack Trace marker, then the message.
    QCOMPARE(shownText().split('\n').mid(4, 5),
             QStringList({kind, "App.UnhandledException", "Unhandled Excpetion", "Stack Trace", message}));

    // The event loop goes on: timers fire, deferred deletions happen.
    bool fired = false;
    QTimer::singleShot(0, &target, [&fired] { fired = true; });
    // The QPointer turns null once the deferred deletion has run, which is what QTRY_VERIFY waits
    // for together with the timer.
    QPointer<QObject> doomed = new QObject;
    doomed->deleteLater();
    QTRY_VERIFY(fired && doomed.isNull());
    QVERIFY(!app()->quitRequested());
}

TESSORIN_APP_TEST_MAIN(ErrorPathsTest)
#include "tst_errorhandling_paths.moc"
