// The sync through the real panel and search window, against a loopback HTTPS
// server: what the user sees, that nothing but the cancel keys gets in while a
// sync runs, and that a sync that does not complete keeps the directory.
#include "core/net/ServiceConfig.h"
#include "core/search/ResultListModel.h"
#include "core/storage/Database.h"
#include "support/CurrentTestApp.h"
#include "support/HttpsFakeServer.h"
#include "support/RecordingDialogs.h"
#include "support/TestHooks.h"
#include "support/TestTls.h"
#include "support/WindowTesting.h"
#include "ui/search/Window1.h"
#include "ui/settings/PrefWindow.h"
#include "ui/errors/ErrorReportWindow.h"
#include "ui/sync/APIContainerControl.h"
#include "ui/sync/BusyWheel.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>

#include <optional>

namespace {

// One teacher, one course, and as many students as asked for, 1000 a page.
HttpsFakeServer::Response pageOf(const QString &target, int students)
{
    // The resource is the last path segment up to its first dot:
    // "/abc/v2/students.json?...&page=2" gives "students" and page 2; a target without a page item
    // gives page 0.
    const QString resource = QUrl(target).path().section('/', -1).section('.', 0, 0);
    const int page = QUrlQuery(QUrl(target)).queryItemValue("page").toInt();
    QJsonArray list;
    // Teacher and course lists report a total of one item, whatever page is asked for.
    int total = 1;
    if (resource == "facstaff") {
        list.append(QJsonObject{{"first_name", "Siobhán"}, {"last_name", "O'Brien"}, {"person_pk", "4242"},
                                {"email_1", "sobrien@school.example"}, {"username", "sobrien"},
                                {"roles", QJsonArray{QJsonObject{{"description", "Teacher"}}}}});
    } else if (resource == "courses") {
        list.append(QJsonObject{{"course_id", "ENG"}, {"id", 7}, {"subject", "English"}, {"course_name", "Poetry"}});
    } else if (resource == "students") {
        // The header reports every student while the body carries one page: with 2500 students,
        // page 3 runs i from 2000 to min(2500, 3000) and returns 500 records, and page 4 would
        // return none.
        total = students;
        for (int i = (page - 1) * 1000; i < qMin(students, page * 1000); ++i)
            list.append(QJsonObject{{"first_name", QString("Pupil%1").arg(i)}, {"last_name", "Student"},
                                    {"person_pk", QString::number(9000 + i)},
                                    {"email_1", QString("s%1@school.example").arg(i)},
                                    {"username", QString("s%1").arg(i)}, {"current_grade", "Grade 5"}});
    } else {
        // Any other resource gets an empty list and a total of 0.
        total = 0;
    }
    HttpsFakeServer::Response r;
    // The total goes in X-Total-Count, and the records go in a compact JSON array as the body.
    r.headers = {{"X-Total-Count", QByteArray::number(total)}};
    r.body = QJsonDocument(list).toJson(QJsonDocument::Compact);
    return r;
}

// The exact targets the sync requests serve as keys for m_faults and are compared with the last
// target seen; 2500 students give three student pages, so the third page is requested only in that
// case.
const QString kFacstaff1 = "/abc/v2/facstaff.json?roles=1,2&count=1000&page=1";
const QString kStudents1 = "/abc/v2/students.json?option=2&count=1000&page=1";
const QString kStudents2 = "/abc/v2/students.json?option=2&count=1000&page=2";
const QString kStudents3 = "/abc/v2/students.json?option=2&count=1000&page=3";

// exists() is checked first, so asking whether a report shows does not go through instance() when
// no report window was made.
bool reportWindowShown()
{
    return ErrorReportWindow::exists() && ErrorReportWindow::instance()->isVisible();
}

} // namespace

// Registers Response with Qt's meta-type system so that it can be held in a QVariant.
Q_DECLARE_METATYPE(HttpsFakeServer::Response)

class SyncPanelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void updateCachedData_fillsTheSearch();
    void duringASync_onlyTheCancelKeysGetIn();
    void endWithoutCompletion_keepsTheDirectory_data();
    void endWithoutCompletion_keepsTheDirectory();
    void afterASync_theFocusIsOnTheButtonAgain_data();
    void afterASync_theFocusIsOnTheButtonAgain();
    void unusableCaFile_theReportSaysSo_data();
    void unusableCaFile_theReportSaysSo();

private:
    APIContainerControl *openPanel();

    // One server serves the whole run; init resets its recorded targets and the fields below so
    // that tests do not see each other's requests.
    HttpsFakeServer m_server;
    // Hooks of the whole run, and of the current test.
    std::optional<TestHooks> m_runHooks;
    // Per-test hooks: a test changes services() through them, such as the base URL or the CA file,
    // and cleanup drops them.
    std::optional<TestHooks> m_hooks;
    // Called at the start of every request the server answers, before the reply is chosen, so a
    // test can act while the sync waits on that request.
    std::function<void()> m_duringRequest;
    // Replies in place of the served page, by target.
    QHash<QString, HttpsFakeServer::Response> m_faults;
    // The number of students pageOf serves; 0 leaves only the teacher in the directory.
    int m_students = 0;
    // The second request of a run gets a page that is not JSON.
    bool m_brokenSecondReply = false;
    // Recorded dialog seams, replaced in init and released in cleanup; tests read the dialog
    // messages from them.
    std::unique_ptr<WindowTesting::RecordedSeams> m_seams;
};

void SyncPanelTest::initTestCase()
{
    // The server presents the good identity, and the run's hooks below add the CA file that makes
    // it trusted.
    QVERIFY(m_server.listen(TestTls::serverConfiguration(TestTls::Identity::Good)));
    // Replies are chosen in order: the per-request hook runs first, then the broken second reply,
    // then a fault for the exact target, and otherwise the generated page.
    m_server.route = [this](const QString &target) {
        if (m_duringRequest)
            m_duringRequest();
        // targets already holds the current request when the route runs, so a size of 2 means this
        // is the run's second request.
        if (m_brokenSecondReply && m_server.targets.size() == 2) {
            HttpsFakeServer::Response r;
            r.headers = {{"X-Total-Count", "1"}};
            // The count header claims one item while the body is HTML, not JSON.
            r.body = "<html>Bad Gateway</html>";
            return r;
        }
        // pageOf is built even when a fault is found, because value() takes its default as an
        // already evaluated argument.
        return m_faults.value(target, pageOf(target, m_students));
    };
    // The run-wide hooks point every test's sync at the server and add the trusted CA file.
    m_runHooks.emplace();
    m_runHooks->services().apiBaseUrl = m_server.baseUrl();
    m_runHooks->services().extraCaFile = TestTls::trustedCaFile();
}

void SyncPanelTest::init()
{
    m_seams = std::make_unique<WindowTesting::RecordedSeams>();
    m_hooks.emplace();
    // Set-up starts before the app restarts and reopens for each test; the targets, hook, faults,
    // student count, broken-reply flag and reports are then reset because the server and the
    // fixture outlive each test.
    WindowTesting::startSetUp();
    app()->restart();
    app()->Event_Open();
    m_server.targets.clear();
    m_duringRequest = nullptr;
    m_faults.clear();
    m_students = 0;
    m_brokenSecondReply = false;
    app()->reports.clear();
}

void SyncPanelTest::cleanup()
{
    // The hook is cleared before the windows go, so no later request can call a lambda that refers
    // to deleted windows or to a finished test's locals.
    m_duringRequest = nullptr;
    App::DeleteWindows();
    // The hooks and the seams are released in the reverse of the order init made them.
    m_hooks.reset();
    m_seams.reset();
}

APIContainerControl *SyncPanelTest::openPanel()
{
    PrefWindow *prefs = PrefWindow::instance();
    prefs->Show();
    // The panel under test is the one inside the preferences window, not a separate instance.
    APIContainerControl *panel = prefs->APIContainerControl1;
    // The short code has spaces around it; the first target, "/abc/...", shows that it is trimmed
    // before use.
    panel->findChild<QLineEdit *>("TextField1")->setText(" abc ");
    panel->findChild<QLineEdit *>("TextField2")->setText("api");
    panel->findChild<QLineEdit *>("PasswordTextField")->setText("pw");
    return panel;
}

void SyncPanelTest::updateCachedData_fillsTheSearch()
{
    Window1 *window = Window1::instance();
    // The search box is disabled first, so finding it enabled afterwards shows that the sync
    // enabled it.
    window->SearchComboBox->setEnabled(false);
    APIContainerControl *panel = openPanel();
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);

    // With no students the run makes five requests, the first for page 1 of the teachers.
    QCOMPARE(m_server.targets.size(), 5);
    QCOMPARE(m_server.targets.first(), QString("/abc/v2/facstaff.json?roles=1,2&count=1000&page=1"));
    QCOMPARE(m_seams->dialogs.messages, QStringList());
    QCOMPARE(app()->reports.size(), 0);
    // One person, the teacher, because m_students is 0.
    QCOMPARE(panel->RecordCountLabel->text(), QString("Person Records: 1"));
    QCOMPARE(window->RecordCountLabel->text(), QString("Person Records: 1"));
    QVERIFY(panel->DataCacheLabel->text().startsWith("Last data cached: "));
    QVERIFY(!panel->DataCacheLabel->text().endsWith("Never"));
    // Both windows show the same cache time after the run.
    QCOMPARE(window->DataCacheLabel->text(), panel->DataCacheLabel->text());
    QVERIFY(panel->UpdateCacheButton->isEnabled());
    QVERIFY(panel->ProgressWheel1->isHidden());
    QCOMPARE(panel->CancelCacheLabel->text(), QString());

    QVERIFY(window->SearchComboBox->isEnabled());
    // The lower-case query with an apostrophe finds the teacher's surname.
    window->SearchComboBox->setText("o'bri");
    QCOMPARE(window->ListModel->rowCount(), 1);
    QVERIFY(window->ListModel->row(0).text.contains("O'Brien"));
}

void SyncPanelTest::duringASync_onlyTheCancelKeysGetIn()
{
    Window1 *window = Window1::instance();
    // Enabled by hand so that its disabled state after the cancelled run can only come from the
    // run.
    window->BevelButtonImpersonate->setEnabled(true);
    APIContainerControl *panel = openPanel();
    PrefWindow *prefs = PrefWindow::instance();
    QStringList seenDuringRun;
    // Acts only on the second request, while the sync is still waiting for its reply.
    m_duringRequest = [&] {
        if (m_server.targets.size() != 2)
            return;
        // The sync shows that it is busy and how to stop it.
        seenDuringRun << panel->CancelCacheLabel->text() << window->DataCacheLabel->text()
                      << window->RecordCountLabel->text();
        QVERIFY(!panel->UpdateCacheButton->isEnabled());
        QVERIFY(panel->ProgressWheel1->isVisible());
        // Typing, clicking and closing do nothing.
        QTest::keyClicks(panel->findChild<QLineEdit *>("TextField1"), "xyz");
        QTest::mouseClick(panel->SavePasswordCheckBox, Qt::LeftButton, {}, QPoint(5, 10));
        prefs->close();
        window->close();
        QVERIFY(prefs->isVisible());
        QVERIFY(!app()->quitRequested());
        // The cancel key does.
        QTest::keyClick(panel->findChild<QLineEdit *>("TextField1"), Qt::Key_Escape);
    };
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);
    m_duringRequest = nullptr;

    QCOMPARE(seenDuringRun, (QStringList{APIContainerControl::CancelHint(), "Last data cached: Sync in progress",
                                         "Loading: students"}));
    // Cancelling at the second request stops the run there: no third request is made.
    QCOMPARE(m_server.targets.size(), 2);
    // TextField1 still holds what openPanel typed, so the "xyz" keys were dropped; in the same way
    // the checkbox click left save_api_token False.
    QCOMPARE(panel->findChild<QLineEdit *>("TextField1")->text(), QString(" abc "));
    QCOMPARE(app()->GetPref("save_api_token"), QString("False"));
    // No rows: the cancel left the database empty, as nothing had been cached.
    QCOMPARE(app()->DB->scalar("SELECT count(*) FROM people"), QString("0"));
    // Without an earlier cache the label shows "Canceled" in place of a time.
    QCOMPARE(panel->DataCacheLabel->text(), QString("Last data cached: Canceled"));
    QCOMPARE(window->DataCacheLabel->text(), QString("Last data cached: Canceled"));
    QCOMPARE(window->RecordCountLabel->text(), QString("Person Records: 0"));
    // Nothing was cached before: the state without data, and no line on a kept directory.
    QCOMPARE(panel->SyncOutcomeLabel->text(), QString());
    QVERIFY(!window->SearchComboBox->isEnabled());
    QCOMPARE(window->BevelButtonRecord->text(), "Course Record" + WindowTesting::captionSuffix("1"));
    for (QToolButton *button : {window->BevelButtonRecord, window->BevelButtonCopy, window->BevelButtonEmail,
                                window->BevelButtonPortal, window->BevelButtonIAM, window->BevelButtonImpersonate})
        QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
    QVERIFY(panel->UpdateCacheButton->isEnabled());
    // Input is taken again once the sync has ended.
    QTest::mouseClick(panel->SavePasswordCheckBox, Qt::LeftButton, {}, QPoint(5, 10));
    QCOMPARE(app()->GetPref("save_api_token"), QString("True"));
}

void SyncPanelTest::endWithoutCompletion_keepsTheDirectory_data()
{
    // end selects how the test spoils the second run; errorReporting is written as the
    // error_reporting preference for that run only.
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("errorReporting");
    QTest::addColumn<QString>("message"); // empty: none
    QTest::addColumn<QString>("report");  // the kind handed to the report; empty: none
    // outcome is the first part of the line SyncOutcomeLabel shows afterwards.
    QTest::addColumn<QString>("outcome");

    const QString invalid = "Invalid API username or token. Please confirm these values.";
    const QString connecting = "Error conecting to 127.0.0.1. Please contact your school information system's support.";
    // Both Esc rows cancel during the second student page: one as the request is made, the other
    // while its reply is held back.
    QTest::newRow("Esc between pages") << "Esc" << "True" << "" << "" << "Update canceled";
    QTest::newRow("Esc during a stalled request") << "Esc stalled" << "True" << "" << "" << "Update canceled";
    QTest::newRow("401") << "401" << "True" << invalid << "" << "Update failed";
    QTest::newRow("404") << "404" << "True" << invalid << "" << "Update failed";
    // Connection failures bring both the message box and a NetworkException report.
    QTest::newRow("500 on page 1") << "500" << "True" << connecting << "NetworkException" << "Update failed";
    QTest::newRow("TLS failure") << "TLS" << "True" << connecting << "NetworkException" << "Update failed";
    QTest::newRow("time-out") << "time-out" << "True" << connecting << "NetworkException" << "Update failed";
    // With reporting on, the malformed and page-3 rows show no message box; the report is all the
    // user gets.
    QTest::newRow("malformed record") << "malformed" << "True" << "" << "KeyNotFoundException" << "Update failed";
    QTest::newRow("failure on page 3") << "drop 3" << "True" << "" << "NetworkException" << "Update failed";
    // Without reports a message box tells, once.
    QTest::newRow("malformed record, reporting off")
        << "malformed" << "False"
        << "The directory was not updated. Loading students failed: Key: username\n\nThe directory of %1 is still "
           "in use."
        << "KeyNotFoundException" << "Update failed";
    // %1 is replaced by the kept timestamp before the messages are compared.
    QTest::newRow("failure on page 3, reporting off")
        << "drop 3" << "False"
        << "The directory was not updated. Loading students failed: Connection closed\n\nThe directory of %1 is "
           "still in use."
        << "NetworkException" << "Update failed";
}

void SyncPanelTest::endWithoutCompletion_keepsTheDirectory()
{
    QFETCH(QString, end);
    QFETCH(QString, errorReporting);
    QFETCH(QString, message);
    QFETCH(QString, report);
    QFETCH(QString, outcome);
    Window1 *window = Window1::instance();
    APIContainerControl *panel = openPanel();
    // 2500 students make three student pages; with the teacher, the first run stores 2501 people.
    m_students = 2500;
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);
    QCOMPARE(app()->DB->scalar("SELECT count(*) FROM people"), QString("2501"));
    // The first run's cache time; every later check compares against it.
    const QString timestamp = app()->GetPref("last_data_cache_timestamp");
    QVERIFY(timestamp != "Never");

    // A teacher picked: the record actions and the recents follow the pick.
    window->SearchComboBox->setText("o'bri");
    QCOMPARE(window->ListModel->rowCount(), 1);
    // Picking the row enables the record actions; their states, the record caption and the one
    // recent entry are kept to compare after the spoiled run.
    window->Listbox1_CellClick(0);
    const QList<QToolButton *> actions = {window->BevelButtonRecord, window->BevelButtonCopy,
                                          window->BevelButtonEmail,  window->BevelButtonPortal,
                                          window->BevelButtonIAM,    window->BevelButtonImpersonate};
    QList<bool> enabled;
    for (QToolButton *button : actions)
        enabled.append(button->isEnabled());
    QVERIFY(window->BevelButtonImpersonate->isEnabled());
    const QString recordCaption = window->BevelButtonRecord->text();
    const QStringList recents = window->recentItemsText();
    QCOMPARE(recents.size(), 1);
    // Cleared so that only what the spoiled run produces is checked.
    m_seams->dialogs.messages.clear();
    app()->reports.clear();
    app()->SetPref("error_reporting", errorReporting);

    // Lives for the whole test, so the TLS row's server is still listening during the run.
    HttpsFakeServer untrusted;
    HttpsFakeServer::Response r;
    // The key is pressed as the second student page is requested, and that reply is then served as
    // usual.
    if (end == "Esc") {
        m_duringRequest = [&] {
            if (m_server.targets.last() == kStudents2)
                QTest::keyClick(panel->findChild<QLineEdit *>("TextField1"), Qt::Key_Escape);
        };
    } else if (end == "Esc stalled") {
        // The second page's reply is held back, and Esc comes 50 ms later from a timer, while the
        // request is still open.
        r.stall = true;
        m_faults[kStudents2] = r;
        m_duringRequest = [&] {
            if (m_server.targets.last() == kStudents2)
                QTimer::singleShot(50, panel, [panel] {
                    QTest::keyClick(panel->findChild<QLineEdit *>("TextField1"), Qt::Key_Escape);
                });
        };
    } else if (end == "401" || end == "404" || end == "500") {
        // The status becomes the reply's code: 401 on the teachers' first page, so the run ends at
        // its first request, and 404 or 500 on the students' first page.
        r.status = end.toInt();
        m_faults[end == "401" ? kFacstaff1 : kStudents1] = r;
    } else if (end == "TLS") {
        // This server presents the untrusted identity; the base URL is pointed at it for this run
        // and reset after it.
        QVERIFY(untrusted.listen(TestTls::serverConfiguration(TestTls::Identity::Untrusted)));
        m_hooks->services().apiBaseUrl = untrusted.baseUrl();
    } else if (end == "time-out") {
        // The one request of the run is the one that stalls.
        r.stall = true;
        m_faults[kFacstaff1] = r;
        // The panel's time-out drops to 500 ms so that the stalled first request expires quickly;
        // it is set back to 30000 after the run.
        panel->requestTimeoutMs = 500;
    } else if (end == "malformed") {
        r = pageOf(kStudents1, m_students);
        // Removes the username pair of student s7 from page 1; the check below confirms the
        // pattern was found, so the row really lacks a key.
        r.body.replace(R"(,"username":"s7")", "");
        QVERIFY(!r.body.contains(R"("username":"s7")"));
        m_faults[kStudents1] = r;
    } else if (end == "drop 3") {
        // The third student page closes the connection without a reply, after two pages have
        // already arrived.
        r.drop = true;
        m_faults[kStudents3] = r;
    }
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);
    // Shared settings are restored before the checks, so the completing run at the end uses the
    // normal server, time-out and reporting.
    m_duringRequest = nullptr;
    panel->requestTimeoutMs = 30000;
    m_hooks->services().apiBaseUrl = m_server.baseUrl();
    app()->SetPref("error_reporting", "True");

    // What the user is told.
    if (message.contains("%1"))
        message = message.arg(timestamp);
    // At most one message box, and only where the row expects one.
    QCOMPARE(m_seams->dialogs.messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(app()->reports.size(), report.isEmpty() ? 0 : 1);
    if (!report.isEmpty())
        QCOMPARE(app()->reports[0].kind, report);
    // The report shows only with reporting on.
    QCOMPARE(reportWindowShown(), !report.isEmpty() && errorReporting == "True");
    // Closed so that the report window does not stay open into the later checks.
    if (reportWindowShown())
        ErrorReportWindow::instance()->close();

    // The directory, its timestamp and the windows as before the run.
    QCOMPARE(app()->DB->scalar("SELECT count(*) FROM people"), QString("2501"));
    QCOMPARE(app()->DB->scalar("SELECT count(*) FROM courses"), QString("1"));
    QCOMPARE(app()->GetPref("last_data_cache_timestamp"), timestamp);
    QCOMPARE(panel->DataCacheLabel->text(), "Last data cached: " + timestamp);
    QCOMPARE(window->DataCacheLabel->text(), "Last data cached: " + timestamp);
    QCOMPARE(panel->RecordCountLabel->text(), QString("Person Records: 2501"));
    QCOMPARE(window->RecordCountLabel->text(), QString("Person Records: 2501"));
    // The outcome line names the time of the kept directory.
    QCOMPARE(panel->SyncOutcomeLabel->text(), outcome + ": the directory of " + timestamp + " is still in use.");
    QVERIFY(panel->UpdateCacheButton->isEnabled());
    QVERIFY(panel->ProgressWheel1->isHidden());
    QCOMPARE(panel->CancelCacheLabel->text(), QString());
    QCOMPARE(window->BevelButtonRecord->text(), recordCaption);
    for (qsizetype i = 0; i < actions.size(); ++i)
        QVERIFY2(actions[i]->isEnabled() == enabled[i], qPrintable(actions[i]->objectName()));
    QCOMPARE(window->recentItemsText(), recents);
    QVERIFY(window->SearchComboBox->isEnabled());
    // Clearing first makes the next text a fresh search; "pupil2499" is the last student, served
    // on page 3, so the whole earlier directory is still there.
    window->SearchComboBox->setText("");
    window->SearchComboBox->setText("pupil2499");
    QCOMPARE(window->ListModel->rowCount(), 1);
    window->SearchComboBox->setText("o'bri");
    QCOMPARE(window->ListModel->rowCount(), 1);

    // The next run completes, and the line is gone.
    m_faults.clear();
    // Three students plus the teacher make four people.
    m_students = 3;
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);
    QCOMPARE(app()->DB->scalar("SELECT count(*) FROM people"), QString("4"));
    QCOMPARE(panel->SyncOutcomeLabel->text(), QString());
}

void SyncPanelTest::afterASync_theFocusIsOnTheButtonAgain_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("completed") << "completed";
    QTest::newRow("cancelled") << "cancelled";
    QTest::newRow("failed") << "failed";
}

// Started from the keyboard, a sync leaves the keyboard where it was, whatever
// took the focus while the button was disabled.
void SyncPanelTest::afterASync_theFocusIsOnTheButtonAgain()
{
    QFETCH(QString, end);
    APIContainerControl *panel = openPanel();
    PrefWindow *prefs = PrefWindow::instance();
    // The preferences window is brought to the front, and the test stops if it does not get there,
    // because the focus checks depend on it.
    QVERIFY(WindowTesting::bringToFront(prefs));
    // Focus is given as if by Tab, as a keyboard user reaches the button.
    panel->UpdateCacheButton->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), panel->UpdateCacheButton);
    // Only the failed row makes the second reply HTML.
    m_brokenSecondReply = end == "failed";
    m_duringRequest = [&] {
        if (end == "cancelled" && m_server.targets.size() == 2)
            QTest::keyClick(prefs->windowHandle(), Qt::Key_Escape);
    };

    // Space presses the focused button, so the sync starts from the keyboard.
    WindowTesting::press(prefs, Qt::Key_Space);
    if (end == "failed") {
        // The broken reply ends the run once its mapping is taken up, at most
        // two pages later.
        QVERIFY2(m_server.targets.size() >= 2 && m_server.targets.size() <= 4,
                 qPrintable(QString::number(m_server.targets.size())));
    } else {
        // A completed run makes five requests, and a cancelled one stops at the second.
        QCOMPARE(m_server.targets.size(), end == "completed" ? 5 : 2);
    }
    QCOMPARE(app()->reports.size(), end == "failed" ? 1 : 0);
    QVERIFY(panel->UpdateCacheButton->isEnabled());
    // Inside the preferences window the button has the focus again in every row, even when the
    // report window holds the application's focus.
    QCOMPARE(prefs->focusWidget(), panel->UpdateCacheButton);
    // A failure's report window is in front; otherwise the keyboard is on the button.
    if (end != "failed")
        QCOMPARE(QApplication::focusWidget(), panel->UpdateCacheButton);
}

void SyncPanelTest::unusableCaFile_theReportSaysSo_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<QString>("problem");
    QTest::newRow("gone") << QByteArray() << "does not exist.";
    QTest::newRow("no certificate") << QByteArray("not a certificate\n") << "holds no certificate.";
}

// The build's extra CA file went away or was spoilt after configuring: the
// server's certificate cannot be verified, and the report says why.
void SyncPanelTest::unusableCaFile_theReportSaysSo()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, problem);
    // The directory and any file in it are removed when dir goes out of scope at the end of the
    // test.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString caFile = dir.filePath("ca.crt");
    // A null content leaves the file unwritten, so caFile names a file that does not exist.
    if (!content.isNull()) {
        QFile file(caFile);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    }
    // Only this test's hooks get the path, in place of the run-wide CA file.
    m_hooks->services().extraCaFile = caFile;
    APIContainerControl *panel = openPanel();
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);

    QCOMPARE(m_seams->dialogs.messages,
             QStringList{"Error conecting to 127.0.0.1. Please contact your school information system's support."});
    QCOMPARE(app()->reports.size(), 1);
    QCOMPARE(app()->reports[0].kind, QString("NetworkException"));
    // The detail ends with the file's path and the row's problem, in parentheses.
    QVERIFY2(app()->reports[0].detail.endsWith("(The extra certificate authorities file " + caFile + " " + problem + ")"),
             qPrintable(app()->reports[0].detail));
    // No request reached the server and no person was stored, so the run ended before any request
    // was sent.
    QVERIFY(m_server.targets.isEmpty());
    QCOMPARE(app()->DB->scalar("SELECT count(*) FROM people"), QString("0"));
    if (reportWindowShown())
        ErrorReportWindow::instance()->close();
}

TESSORIN_APP_TEST_MAIN(SyncPanelTest)
#include "tst_syncpanel.moc"
