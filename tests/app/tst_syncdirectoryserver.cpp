// The running program against the directory server: a user enters the
// credentials it printed, presses "Update Cached Data", and finds a served
// person in the search window.
#include "DirectoryServerProcess.h"

#include "core/net/ServiceConfig.h"
#include "core/search/ResultListModel.h"
#include "core/storage/Database.h"
#include "support/DirectoryFixture.h"
#include "support/TestApp.h"
#include "support/TestHooks.h"
#include "support/WindowTesting.h"
#include "ui/search/Window1.h"
#include "ui/settings/PrefWindow.h"
#include "ui/sync/APIContainerControl.h"
#include "support/Window1TestAccess.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// The program pointed at the server, set up with its short code and user, with
// a directory of one person from an earlier day and error reports off; the
// preferences' API panel open with the server's password typed.
APIContainerControl *openPanelWithAKeptDirectory(const DirectoryServerProcess &server, TestHooks &hooks)
{
    // The server's address and certificate file go into the hooks before the restart below, so the
    // program that comes up next talks to this server.
    hooks.services().apiBaseUrl = server.baseUrl();
    hooks.services().extraCaFile = server.caFile();
    TestApp *app = TestApp::instance();
    // The short code and user reach the program as name=value pairs, so only the password is left
    // to type in the panel.
    WindowTesting::startSetUp({"short_code=" + server.shortCode(), "api_username=" + server.user()});
    app->restart();
    app->Event_Open();
    // This one person, with key "1", is the kept directory: the fault tests compare the people
    // count to "1" to show that a failed sync replaced nothing.
    DirectoryFixture::addPerson(*app->DB, {.first = "Kept", .last = "Person", .key = "1"});
    // This exact string is checked again after a failed sync, and it is also part of the outcome
    // label's text.
    app->SetPref("last_data_cache_timestamp", "an earlier day");
    // Each test that uses this helper sets error reporting back to "True" before it ends.
    app->SetPref("error_reporting", "False");

    PrefWindow *prefs = PrefWindow::instance();
    prefs->Show();
    APIContainerControl *panel = prefs->APIContainerControl1;
    QTest::keyClicks(panel->findChild<QLineEdit *>("PasswordTextField"), server.password());
    return panel;
}

} // namespace

// Each test starts its own server process with command-line options and drives the preferences'
// API panel, recording dialogs through a RecordedSeams object on its stack.
class SyncDirectoryServerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void updateCachedData_findsAServedPerson();
    void cutPage_keepsTheDirectory_andARetryWorks_data();
    void cutPage_keepsTheDirectory_andARetryWorks();
    void readmeFaultExamples_fireWithTheDefaultChoices_data();
    void readmeFaultExamples_fireWithTheDefaultChoices();
};

// Unlike the helper, this starts from removed data and types all three credentials into the panel
// itself.
void SyncDirectoryServerTest::updateCachedData_findsAServedPerson()
{
    DirectoryServerProcess server;
    // If start returns false, error() gives the reason, and the check prints it.
    QVERIFY2(server.start({"--people", "1500"}), qPrintable(server.error()));
    TestHooks hooks;
    hooks.services().apiBaseUrl = server.baseUrl();
    hooks.services().extraCaFile = server.caFile();

    TestApp *app = TestApp::instance();
    WindowTesting::RecordedSeams seams;
    // The first open lets the two preferences be written; the restart and second open bring the
    // program up with both already "True".
    app->removeData();
    app->Event_Open();
    app->SetPref("eula_accept", "True");
    app->SetPref("setup_done", "True");
    app->restart();
    app->Event_Open();

    PrefWindow *prefs = PrefWindow::instance();
    prefs->Show();
    APIContainerControl *panel = prefs->APIContainerControl1;
    QTest::keyClicks(panel->findChild<QLineEdit *>("TextField1"), server.shortCode());
    QTest::keyClicks(panel->findChild<QLineEdit *>("TextField2"), server.user());
    QTest::keyClicks(panel->findChild<QLineEdit *>("PasswordTextField"), server.password());
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);

    // A good sync shows no message box and sends no error report.
    QCOMPARE(seams.dialogs.messages, QStringList());
    QCOMPARE(app->reports.size(), 0);
    const qint64 people = app->DB->scalar("SELECT count(*) FROM people").toLongLong();
    QVERIFY(people > 0);
    // The panel's label must match the real row count; for example, 1500 rows would read "Person
    // Records: 1500".
    QCOMPARE(panel->RecordCountLabel->text(), "Person Records: " + QString::number(people));
    QVERIFY(app->DB->scalar("SELECT count(*) FROM courses").toLongLong() > 0);

    // A served person, found by part of the last name.
    const QString last = app->DB->scalar("SELECT last_name FROM people WHERE role = 'students' LIMIT 1");
    Window1 *window = Window1::instance();
    QCOMPARE(window->RecordCountLabel->text(), panel->RecordCountLabel->text());
    QVERIFY(window->SearchComboBox->isEnabled());
    // The first four letters of a served student's last name must bring up at least one row whose
    // text holds the whole last name.
    window->SearchComboBox->setText(last.left(4));
    QVERIFY(Window1TestAccess::ListModel(window)->rowCount() > 0);
    bool found = false;
    for (const ResultRow &row : Window1TestAccess::ListModel(window)->rows())
        found = found || row.text.contains(last);
    QVERIFY2(found, qPrintable(last));
    PrefWindow::instance()->close();
}

void SyncDirectoryServerTest::cutPage_keepsTheDirectory_andARetryWorks_data()
{
    // Each fault string goes to the server's --fault option exactly as written.
    QTest::addColumn<QString>("fault");
    QTest::newRow("cut after the head, page 1") << "students:1:cut:1";
    QTest::newRow("cut halfway, page 2") << "students:2:short:1";
    QTest::newRow("not the gzip it says, page 2") << "students:2:bad-gzip:1";
    QTest::newRow("an unknown encoding, last resource") << "classes:1:encoding=br:1";
}

void SyncDirectoryServerTest::cutPage_keepsTheDirectory_andARetryWorks()
{
    QFETCH(QString, fault);
    // The server keeps its connections open between requests, as a school's does.
    DirectoryServerProcess server;
    // The row's fault string is passed with 4000 people and --quiet.
    QVERIFY2(server.start({"--people", "4000", "--quiet", "--fault", fault}), qPrintable(server.error()));
    TestHooks hooks;
    TestApp *app = TestApp::instance();
    WindowTesting::RecordedSeams seams;
    APIContainerControl *panel = openPanelWithAKeptDirectory(server, hooks);
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);

    // Told, and nothing replaced.
    QCOMPARE(seams.dialogs.messages.size(), 1);
    QCOMPARE(app->DB->scalar("SELECT count(*) FROM people"), QString("1"));
    QCOMPARE(app->GetPref("last_data_cache_timestamp"), QString("an earlier day"));
    QCOMPARE(panel->SyncOutcomeLabel->text(), QString("Update failed: the directory of an earlier day is still in use."));

    // The fault was for one request: the next sync, on the same connections, works.
    seams.dialogs.messages.clear();
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);
    QCOMPARE(seams.dialogs.messages, QStringList());
    // More than 1000 people shows that the served directory replaced the single kept person.
    QVERIFY(app->DB->scalar("SELECT count(*) FROM people").toLongLong() > 1000);
    QVERIFY(app->DB->scalar("SELECT count(*) FROM classes").toLongLong() > 0);
    QVERIFY(app->GetPref("last_data_cache_timestamp") != "an earlier day");
    QCOMPARE(panel->SyncOutcomeLabel->text(), QString());
    // This undoes the helper's "False", so the setting is left as the next test expects.
    app->SetPref("error_reporting", "True");
    PrefWindow::instance()->close();
}

void SyncDirectoryServerTest::readmeFaultExamples_fireWithTheDefaultChoices_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("outcome"); // how the first sync ends
    QTest::addColumn<bool>("retryWorks");
    // The outcome column is the label's prefix, and retryWorks tells whether a second click should
    // succeed. Only the once-cut page expects that.
    QTest::newRow("drop the first page") << QStringList{"--fault", "students:1:drop"} << "Update failed" << false;
    QTest::newRow("cut the first page once") << QStringList{"--fault", "students:1:cut:1"} << "Update failed"
                                             << true;
    QTest::newRow("stall, then Esc") << QStringList{"--fault", "students:1:stall"} << "Update canceled" << false;
    QTest::newRow("half of a second page") << QStringList{"--people", "10000", "--fault", "students:2:short"}
                                           << "Update failed" << false;
}

// The faults the README gives, with the sync choices of a new user.
void SyncDirectoryServerTest::readmeFaultExamples_fireWithTheDefaultChoices()
{
    QFETCH(QStringList, options);
    QFETCH(QString, outcome);
    QFETCH(bool, retryWorks);
    DirectoryServerProcess server;
    QVERIFY2(server.start(options), qPrintable(server.error()));
    TestHooks hooks;
    TestApp *app = TestApp::instance();
    WindowTesting::RecordedSeams seams;
    APIContainerControl *panel = openPanelWithAKeptDirectory(server, hooks);
    // Esc once the server has left a request unanswered.
    QTimer escape;
    QObject::connect(&escape, &QTimer::timeout, panel, [&] {
        if (!server.requests().isEmpty() && server.requests().last().endsWith("-> stalled")) {
            escape.stop();
            QTest::keyClick(panel->findChild<QLineEdit *>("TextField1"), Qt::Key_Escape);
        }
    });
    escape.start(20);
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);
    escape.stop();

    // Whatever the fault, the kept person is still the only row. The label joins the row's outcome
    // with the fixed tail, as in "Update failed: the directory of an earlier day is still in use."
    QCOMPARE(app->DB->scalar("SELECT count(*) FROM people"), QString("1"));
    QCOMPARE(panel->SyncOutcomeLabel->text(), outcome + ": the directory of an earlier day is still in use.");
    if (retryWorks) {
        seams.dialogs.messages.clear();
        QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);
        QCOMPARE(seams.dialogs.messages, QStringList());
        // A working retry brings in more than the single kept person.
        QVERIFY(app->DB->scalar("SELECT count(*) FROM people").toLongLong() > 1);
    }
    app->SetPref("error_reporting", "True");
    PrefWindow::instance()->close();
}

TESSORIN_APP_TEST_MAIN(SyncDirectoryServerTest)
#include "tst_syncdirectoryserver.moc"
