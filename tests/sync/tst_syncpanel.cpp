// The sync through the real panel and search window, against a loopback HTTPS
// server: what the user sees, and that nothing but the cancel keys gets in
// while a sync runs.
#include "app/Database.h"
#include "app/ServiceConfig.h"
#include "search/ResultListModel.h"
#include "search/Window1.h"
#include "settings/PrefWindow.h"
#include "support/HttpsFakeServer.h"
#include "support/RecordingDialogs.h"
#include "support/TestApp.h"
#include "support/TestTls.h"
#include "support/WindowTesting.h"
#include "sync/APIContainerControl.h"
#include "sync/BusyWheel.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

namespace {

TestApp *app()
{
    return TestApp::instance();
}

// JSON array body for one resource name: one faculty record for "facstaff", one course for
// "courses" and an empty array for every other name.
QByteArray pageOf(const QString &resource)
{
    QJsonArray list;
    if (resource == "facstaff") {
        // The accented first name and the apostrophe in the last name are what the later "o'bri"
        // search must find.
        list.append(QJsonObject{{"first_name", "Siobhán"}, {"last_name", "O'Brien"}, {"person_pk", "4242"},
                                {"email_1", "sobrien@school.example"}, {"username", "sobrien"},
                                {"roles", QJsonArray{QJsonObject{{"description", "Teacher"}}}}});
    } else if (resource == "courses") {
        list.append(QJsonObject{{"course_id", "ENG"}, {"id", 7}, {"subject", "English"}, {"course_name", "Poetry"}});
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

} // namespace

class SyncPanelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void updateCachedData_fillsTheSearch();
    void duringASync_onlyTheCancelKeysGetIn();
    void afterASync_theFocusIsOnTheButtonAgain_data();
    void afterASync_theFocusIsOnTheButtonAgain();

private:
    APIContainerControl *openPanel();

    HttpsFakeServer m_server;
    // Called by the server route before each reply is built, so a test can act while the sync
    // waits on that reply; cleared in init and cleanup.
    std::function<void()> m_duringRequest;
    // The second request of a run gets a page that is not JSON.
    bool m_brokenSecondReply = false;
    // Made in init before any window opens and reset in cleanup only after the windows are
    // deleted, so the recording spans exactly one test.
    std::unique_ptr<WindowTesting::RecordedSeams> m_seams;
};

void SyncPanelTest::initTestCase()
{
    QVERIFY(m_server.listen(TestTls::serverConfiguration(TestTls::Identity::Good)));
    // Every reply claims one record in X-Total-Count and carries the page named by the last path
    // segment without its extension: "/abc/v2/facstaff.json?..." gives "facstaff".
    m_server.route = [this](const QString &target) {
        if (m_duringRequest)
            m_duringRequest();
        HttpsFakeServer::Response r;
        r.headers = {{"X-Total-Count", "1"}};
        // targets already counts the request being answered here, so size 2 picks the second
        // request of a run.
        r.body = m_brokenSecondReply && m_server.targets.size() == 2
            ? QByteArray("<html>Bad Gateway</html>")
            : pageOf(QUrl(target).path().section('/', -1).section('.', 0, 0));
        return r;
    };
    // Sends the program's API calls to the loopback server and trusts the test CA, whose Good
    // certificate names 127.0.0.1.
    ServiceConfig::current().apiBaseUrl = m_server.baseUrl();
    ServiceConfig::current().extraCaFile = TestTls::trustedCaFile();
}

void SyncPanelTest::init()
{
    m_seams = std::make_unique<WindowTesting::RecordedSeams>();
    // The data is wiped and the first-run steps are marked done before restart and Event_Open
    // bring the program up on that fresh database.
    WindowTesting::startSetUp();
    app()->restart();
    app()->Event_Open();
    m_server.targets.clear();
    m_duringRequest = nullptr;
    m_brokenSecondReply = false;
    app()->reports.clear();
}

void SyncPanelTest::cleanup()
{
    m_duringRequest = nullptr;
    // Windows go first so none outlives the seams it records into.
    App::DeleteWindows();
    m_seams.reset();
}

APIContainerControl *SyncPanelTest::openPanel()
{
    PrefWindow *prefs = PrefWindow::instance();
    prefs->Show();
    APIContainerControl *panel = prefs->APIContainerControl1;
    // The short code carries blanks; the expected target "/abc/v2/..." shows they are trimmed from
    // the request, while the field keeps them.
    panel->findChild<QLineEdit *>("TextField1")->setText(" abc ");
    panel->findChild<QLineEdit *>("TextField2")->setText("api");
    panel->findChild<QLineEdit *>("PasswordTextField")->setText("pw");
    return panel;
}

void SyncPanelTest::updateCachedData_fillsTheSearch()
{
    Window1 *window = Window1::instance();
    window->SearchComboBox->setEnabled(false);
    APIContainerControl *panel = openPanel();
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);

    // Five requests, one page each, since every reply's total of 1 fits in a page of 1000.
    QCOMPARE(m_server.targets.size(), 5);
    QCOMPARE(m_server.targets.first(), QString("/abc/v2/facstaff.json?roles=1,2&count=1000&page=1"));
    QCOMPARE(m_seams->dialogs.messages, QStringList());
    QCOMPARE(app()->reports.size(), 0);
    QCOMPARE(panel->RecordCountLabel->text(), QString("Person Records: 1"));
    QCOMPARE(window->RecordCountLabel->text(), QString("Person Records: 1"));
    QVERIFY(panel->DataCacheLabel->text().startsWith("Last data cached: "));
    QVERIFY(!panel->DataCacheLabel->text().endsWith("Never"));
    QCOMPARE(window->DataCacheLabel->text(), panel->DataCacheLabel->text());
    QVERIFY(panel->UpdateCacheButton->isEnabled());
    QVERIFY(panel->ProgressWheel1->isHidden());
    QCOMPARE(panel->CancelCacheLabel->text(), QString());

    QVERIFY(window->SearchComboBox->isEnabled());
    // A lower-case fragment with an apostrophe must match O'Brien once the index has been read
    // again.
    window->SearchComboBox->setText("o'bri");
    QCOMPARE(window->ListModel->rowCount(), 1);
    QVERIFY(window->ListModel->row(0).text.contains("O'Brien"));
}

void SyncPanelTest::duringASync_onlyTheCancelKeysGetIn()
{
    Window1 *window = Window1::instance();
    window->BevelButtonImpersonate->setEnabled(true);
    APIContainerControl *panel = openPanel();
    PrefWindow *prefs = PrefWindow::instance();
    QStringList seenDuringRun;
    // Acts only while the second request is being answered, with the sync still waiting on its
    // reply, so every check below sees the program mid-sync.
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
        // The same click at (5, 10) after the sync does set save_api_token, so its doing nothing
        // here comes from the sync.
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

    // The second request is for students, so the window's record label shows what is loading
    // instead of a count.
    QCOMPARE(seenDuringRun, (QStringList{APIContainerControl::CancelHint(), "Last data cached: Sync in progress",
                                         "Loading: students"}));
    QCOMPARE(m_server.targets.size(), 2);
    QCOMPARE(panel->findChild<QLineEdit *>("TextField1")->text(), QString(" abc "));
    QCOMPARE(app()->GetPref("save_api_token"), QString("False"));
    // The cancel keeps nothing, not even the person of the first, facstaff page.
    QCOMPARE(app()->DB->scalar("SELECT count(*) FROM people"), QString("0"));
    QCOMPARE(panel->DataCacheLabel->text(), QString("Last data cached: Canceled"));
    QCOMPARE(window->DataCacheLabel->text(), QString("Last data cached: Canceled"));
    QCOMPARE(window->RecordCountLabel->text(), QString("Person Records: 0"));
    QVERIFY(!window->SearchComboBox->isEnabled());
    QCOMPARE(window->BevelButtonRecord->text(), "Course Record" + WindowTesting::captionSuffix("1"));
    // With no records every action button is off, Impersonate included, though the test enabled it
    // first.
    for (QToolButton *button : {window->BevelButtonRecord, window->BevelButtonCopy, window->BevelButtonEmail,
                                window->BevelButtonPortal, window->BevelButtonIAM, window->BevelButtonImpersonate})
        QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
    QVERIFY(panel->UpdateCacheButton->isEnabled());
    // Input is taken again once the sync has ended.
    QTest::mouseClick(panel->SavePasswordCheckBox, Qt::LeftButton, {}, QPoint(5, 10));
    QCOMPARE(app()->GetPref("save_api_token"), QString("True"));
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
    QVERIFY(WindowTesting::bringToFront(prefs));
    panel->UpdateCacheButton->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), panel->UpdateCacheButton);
    // Only the failed row spoils the second reply; the cancelled row presses Escape during it, and
    // the completed row lets every page through.
    m_brokenSecondReply = end == "failed";
    m_duringRequest = [&] {
        if (end == "cancelled" && m_server.targets.size() == 2)
            QTest::keyClick(prefs->windowHandle(), Qt::Key_Escape);
    };

    // Space on the focused button starts the sync from the keyboard.
    WindowTesting::press(prefs, Qt::Key_Space);
    // A cancel or a failure stops the run at the second request.
    QCOMPARE(m_server.targets.size(), end == "completed" ? 5 : 2);
    QCOMPARE(app()->reports.size(), end == "failed" ? 1 : 0);
    QVERIFY(panel->UpdateCacheButton->isEnabled());
    // The window's own focus widget is checked for every end, as a failure's report window may
    // hold the application's focus.
    QCOMPARE(prefs->focusWidget(), panel->UpdateCacheButton);
    // A failure's report window is in front; otherwise the keyboard is on the button.
    if (end != "failed")
        QCOMPARE(QApplication::focusWidget(), panel->UpdateCacheButton);
}

TESSORIN_APP_TEST_MAIN(SyncPanelTest)
#include "tst_syncpanel.moc"
