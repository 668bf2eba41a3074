// The sync through the real panel and search window, against a loopback HTTPS
// server: a sync that does not complete (cancelled, refused, failed part way,
// or with an unusable CA file) keeps the directory and says why.
#include "SyncPanelFixture.h"

#include "core/net/ServiceConfig.h"
#include "core/search/ResultListModel.h"
#include "core/storage/Database.h"
#include "support/RecordingDialogs.h"
#include "support/TestTls.h"
#include "ui/errors/ErrorReportWindow.h"
#include "ui/search/Window1.h"
#include "ui/settings/PrefWindow.h"
#include "ui/sync/APIContainerControl.h"
#include "ui/sync/BusyWheel.h"
#include "support/Window1TestAccess.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace SyncPanelTesting;

// The test cases here; QtTest calls initTestCase once before them all, and init and cleanup around
// each row of each data-driven case.
class SyncPanelUnfinishedTest : public QObject, protected SyncPanelFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initRun(); }
    void init() { initTest(); }
    void cleanup() { cleanupTest(); }
    void endWithoutCompletion_keepsTheDirectory_data();
    void endWithoutCompletion_keepsTheDirectory();
    void unusableCaFile_theReportSaysSo_data();
    void unusableCaFile_theReportSaysSo();
};

// Each row names how the second run ends, the error_reporting preference during it, the one
// message box expected, the report kind expected and the word that opens the panel's outcome line;
// 401 and 404 only show the credentials message, while 500, TLS and time-out also hand a
// NetworkException to the report.
void SyncPanelUnfinishedTest::endWithoutCompletion_keepsTheDirectory_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("errorReporting");
    QTest::addColumn<QString>("message"); // empty: none
    QTest::addColumn<QString>("report");  // the kind handed to the report; empty: none
    QTest::addColumn<QString>("outcome");

    const QString invalid = "Invalid API username or token. Please confirm these values.";
    const QString connecting = "Error conecting to 127.0.0.1. Please contact your school information system's support.";
    QTest::newRow("Esc between pages") << "Esc" << "True" << "" << "" << "Update canceled";
    QTest::newRow("Esc during a stalled request") << "Esc stalled" << "True" << "" << "" << "Update canceled";
    QTest::newRow("401") << "401" << "True" << invalid << "" << "Update failed";
    QTest::newRow("404") << "404" << "True" << invalid << "" << "Update failed";
    QTest::newRow("500 on page 1") << "500" << "True" << connecting << "NetworkException" << "Update failed";
    QTest::newRow("TLS failure") << "TLS" << "True" << connecting << "NetworkException" << "Update failed";
    QTest::newRow("time-out") << "time-out" << "True" << connecting << "NetworkException" << "Update failed";
    // With reporting on, a bad record only makes a report and shows no message box; the
    // reporting-off rows below show the box instead.
    QTest::newRow("malformed record") << "malformed" << "True" << "" << "KeyNotFoundException" << "Update failed";
    QTest::newRow("failure on page 3") << "drop 3" << "True" << "" << "NetworkException" << "Update failed";
    // Without reports a message box tells, once.
    QTest::newRow("malformed record, reporting off")
        << "malformed" << "False"
        << "The directory was not updated. Loading students failed: Key: username\n\nThe directory of %1 is still "
           "in use."
        << "KeyNotFoundException" << "Update failed";
    QTest::newRow("failure on page 3, reporting off")
        << "drop 3" << "False"
        << "The directory was not updated. Loading students failed: Connection closed\n\nThe directory of %1 is "
           "still in use."
        << "NetworkException" << "Update failed";
}

// A first run fills the directory and a teacher is picked, then a second run ends as the row says;
// everything must look as it did before that run, and a third, clean run must clear the outcome
// line.
void SyncPanelUnfinishedTest::endWithoutCompletion_keepsTheDirectory()
{
    QFETCH(QString, end);
    QFETCH(QString, errorReporting);
    QFETCH(QString, message);
    QFETCH(QString, report);
    QFETCH(QString, outcome);
    Window1 *window = Window1::instance();
    APIContainerControl *panel = openPanel();
    // Enough students that kStudents3 is requested, so the "drop 3" row has a third page to fail.
    m_students = 2500;
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);
    // 2500 students plus one other record; this count must survive the unfinished run.
    QCOMPARE(app()->DB->scalar("SELECT count(*) FROM people"), QString("2501"));
    // Kept so that the message, the labels and the outcome line can be checked against the first
    // run's timestamp.
    const QString timestamp = app()->GetPref("last_data_cache_timestamp");
    QVERIFY(timestamp != "Never");

    // A teacher picked: the record actions and the recents follow the pick.
    window->SearchComboBox->setText("o'bri");
    QCOMPARE(Window1TestAccess::ListModel(window)->rowCount(), 1);
    // Picking the row enables the record actions; their states are saved one by one and compared
    // after the run.
    window->Listbox1_CellClick(0);
    const QList<QToolButton *> actions = {window->BevelButtonRecord, window->BevelButtonCopy,
                                          window->BevelButtonEmail,  window->BevelButtonPortal,
                                          window->BevelButtonIAM,    window->BevelButtonImpersonate};
    QList<bool> enabled;
    for (QToolButton *button : actions)
        enabled.append(button->isEnabled());
    // Proves the saved states include an enabled action, so an action the run wrongly disables
    // would be caught.
    QVERIFY(window->BevelButtonImpersonate->isEnabled());
    const QString recordCaption = window->BevelButtonRecord->text();
    const QStringList recents = window->recentItemsText();
    QCOMPARE(recents.size(), 1);
    // Cleared so that only the second run's messages and reports are counted.
    m_seams->dialogs.messages.clear();
    app()->reports.clear();
    app()->SetPref("error_reporting", errorReporting);

    // Declared out here so the untrusted server still listens while the run started at the click
    // below reaches it.
    HttpsFakeServer untrusted;
    HttpsFakeServer::Response r;
    if (end == "Esc") {
        // Esc arrives from inside the request hook once students page 2 has been asked for, so the
        // run stops between pages.
        m_duringRequest = [&] {
            if (m_server.targets.last() == kStudents2)
                QTest::keyClick(panel->findChild<QLineEdit *>("TextField1"), Qt::Key_Escape);
        };
    } else if (end == "Esc stalled") {
        r.stall = true;
        m_faults[kStudents2] = r;
        // The stalled request holds no reply, so the Esc is put off 50 ms and delivered while the
        // run waits on it; panel as the timer's context drops the call if the panel is gone.
        m_duringRequest = [&] {
            if (m_server.targets.last() == kStudents2)
                QTimer::singleShot(50, panel, [panel] {
                    QTest::keyClick(panel->findChild<QLineEdit *>("TextField1"), Qt::Key_Escape);
                });
        };
    } else if (end == "401" || end == "404" || end == "500") {
        // The status is the row's own code; 401 lands on facstaff page 1, 404 and 500 on students
        // page 1.
        r.status = end.toInt();
        m_faults[end == "401" ? kFacstaff1 : kStudents1] = r;
    } else if (end == "TLS") {
        // A server whose certificate the client does not trust; the base URL points at it for this
        // run only and is put back after the click.
        QVERIFY(untrusted.listen(TestTls::serverConfiguration(TestTls::Identity::Untrusted)));
        m_hooks->services().apiBaseUrl = untrusted.baseUrl();
    } else if (end == "time-out") {
        // The one request of the run is the one that stalls.
        r.stall = true;
        m_faults[kFacstaff1] = r;
        // Lowered so the stalled request times out quickly; reset to 30000 after the run.
        panel->requestTimeoutMs = 500;
    } else if (end == "malformed") {
        // The real students page 1, less the username of record s7; the check proves the field is
        // gone, matching the "Key: username" message.
        r = pageOf(kStudents1, m_students);
        r.body.replace(R"(,"username":"s7")", "");
        QVERIFY(!r.body.contains(R"("username":"s7")"));
        m_faults[kStudents1] = r;
    } else if (end == "drop 3") {
        // The server closes the connection on page 3, which the reporting-off row reports as
        // "Connection closed".
        r.drop = true;
        m_faults[kStudents3] = r;
    }
    // The checks right after the click rely on the run having ended; the hook, time-out, base URL
    // and reporting are reset so the third run uses the defaults.
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);
    m_duringRequest = nullptr;
    panel->requestTimeoutMs = 30000;
    m_hooks->services().apiBaseUrl = m_server.baseUrl();
    app()->SetPref("error_reporting", "True");

    // What the user is told.
    if (message.contains("%1"))
        message = message.arg(timestamp);
    QCOMPARE(m_seams->dialogs.messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(app()->reports.size(), report.isEmpty() ? 0 : 1);
    if (!report.isEmpty())
        QCOMPARE(app()->reports[0].kind, report);
    // The report shows only with reporting on.
    QCOMPARE(reportWindowShown(), !report.isEmpty() && errorReporting == "True");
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
    // For example "Update canceled: the directory of " followed by the kept timestamp and " is
    // still in use."
    QCOMPARE(panel->SyncOutcomeLabel->text(), outcome + ": the directory of " + timestamp + " is still in use.");
    QVERIFY(panel->UpdateCacheButton->isEnabled());
    QVERIFY(panel->ProgressWheel1->isHidden());
    QCOMPARE(panel->CancelCacheLabel->text(), QString());
    QCOMPARE(window->BevelButtonRecord->text(), recordCaption);
    for (qsizetype i = 0; i < actions.size(); ++i)
        QVERIFY2(actions[i]->isEnabled() == enabled[i], qPrintable(actions[i]->objectName()));
    QCOMPARE(window->recentItemsText(), recents);
    QVERIFY(window->SearchComboBox->isEnabled());
    window->SearchComboBox->setText("");
    // pupil2499, the last of the 2500 students, is still found, so the whole kept directory is
    // searched.
    window->SearchComboBox->setText("pupil2499");
    QCOMPARE(Window1TestAccess::ListModel(window)->rowCount(), 1);
    window->SearchComboBox->setText("o'bri");
    QCOMPARE(Window1TestAccess::ListModel(window)->rowCount(), 1);

    // The next run completes, and the line is gone.
    m_faults.clear();
    m_students = 3;
    // With no faults and 3 students the directory becomes 4 records, and the outcome line must be
    // empty again.
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);
    QCOMPARE(app()->DB->scalar("SELECT count(*) FROM people"), QString("4"));
    QCOMPARE(panel->SyncOutcomeLabel->text(), QString());
}

// A null array means no file is written at all; problem is the text the report detail must end
// with.
void SyncPanelUnfinishedTest::unusableCaFile_theReportSaysSo_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<QString>("problem");
    QTest::newRow("gone") << QByteArray() << "does not exist.";
    QTest::newRow("no certificate") << QByteArray("not a certificate\n") << "holds no certificate.";
}

// The build's extra CA file went away or was spoilt after configuring: the
// server's certificate cannot be verified, and the report says why.
void SyncPanelUnfinishedTest::unusableCaFile_theReportSaysSo()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString caFile = dir.filePath("ca.crt");
    // Only the "gone" row leaves the path without a file; the temporary directory is removed when
    // the test returns.
    if (!content.isNull()) {
        QFile file(caFile);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    }
    // The bad CA file stops the run before any request, hence the empty target list and no people
    // below.
    m_hooks->services().extraCaFile = caFile;
    APIContainerControl *panel = openPanel();
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);

    QCOMPARE(m_seams->dialogs.messages,
             QStringList{"Error conecting to 127.0.0.1. Please contact your school information system's support."});
    QCOMPARE(app()->reports.size(), 1);
    QCOMPARE(app()->reports[0].kind, QString("NetworkException"));
    QVERIFY2(app()->reports[0].detail.endsWith("(The extra certificate authorities file " + caFile + " " + problem + ")"),
             qPrintable(app()->reports[0].detail));
    QVERIFY(m_server.targets.isEmpty());
    QCOMPARE(app()->DB->scalar("SELECT count(*) FROM people"), QString("0"));
    // Closed so the next test does not start with the report window open.
    if (reportWindowShown())
        ErrorReportWindow::instance()->close();
}

TESSORIN_APP_TEST_MAIN(SyncPanelUnfinishedTest)
#include "tst_syncpanel_unfinished.moc"
