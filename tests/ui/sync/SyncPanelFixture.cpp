/*
 * Builds the fake school's replies and runs the sync panel fixture. initRun starts the loopback
 * HTTPS server and routes each request through the test's hook, its per-target faults and pageOf.
 * initTest resets the program and that per-test state. The route reads these members when a
 * request arrives, so a test can set m_students, m_faults or m_brokenSecondReply after setup and
 * before the sync runs.
 */
#include "SyncPanelFixture.h"

#include "core/net/ServiceConfig.h"
#include "support/TestTls.h"
#include "ui/errors/ErrorReportWindow.h"
#include "ui/settings/PrefWindow.h"
#include "ui/sync/APIContainerControl.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

namespace SyncPanelTesting {

HttpsFakeServer::Response pageOf(const QString &target, int students)
{
    // The resource is the last path part cut at its first dot, so
    // "/abc/v2/students.json?...&page=2" gives "students" and page 2. A target with no page item
    // gives page 0.
    const QString resource = QUrl(target).path().section('/', -1).section('.', 0, 0);
    const int page = QUrlQuery(QUrl(target)).queryItemValue("page").toInt();
    QJsonArray list;
    int total = 1;
    if (resource == "facstaff") {
        list.append(QJsonObject{{"first_name", "Siobhán"}, {"last_name", "O'Brien"}, {"person_pk", "4242"},
                                {"email_1", "sobrien@school.example"}, {"username", "sobrien"},
                                {"roles", QJsonArray{QJsonObject{{"description", "Teacher"}}}}});
    } else if (resource == "courses") {
        list.append(QJsonObject{{"course_id", "ENG"}, {"id", 7}, {"subject", "English"}, {"course_name", "Poetry"}});
    } else if (resource == "students") {
        total = students;
        // Page p holds students (p-1)*1000 up to min(students, p*1000)-1. With 2500 students, page
        // 3 holds 2000 to 2499, and every page reports an X-Total-Count of 2500.
        for (int i = (page - 1) * 1000; i < qMin(students, page * 1000); ++i)
            list.append(QJsonObject{{"first_name", QString("Pupil%1").arg(i)}, {"last_name", "Student"},
                                    {"person_pk", QString::number(9000 + i)},
                                    {"email_1", QString("s%1@school.example").arg(i)},
                                    {"username", QString("s%1").arg(i)}, {"current_grade", "Grade 5"}});
    } else {
        // Any other resource gets an empty list with a total of 0.
        total = 0;
    }
    HttpsFakeServer::Response r;
    r.headers = {{"X-Total-Count", QByteArray::number(total)}};
    r.body = QJsonDocument(list).toJson(QJsonDocument::Compact);
    return r;
}

bool reportWindowShown()
{
    return ErrorReportWindow::exists() && ErrorReportWindow::instance()->isVisible();
}

} // namespace SyncPanelTesting

using namespace SyncPanelTesting;

void SyncPanelFixture::initRun()
{
    QVERIFY(m_server.listen(TestTls::serverConfiguration(TestTls::Identity::Good)));
    m_server.route = [this](const QString &target) {
        if (m_duringRequest)
            m_duringRequest();
        if (m_brokenSecondReply && m_server.targets.size() == 2) {
            HttpsFakeServer::Response r;
            r.headers = {{"X-Total-Count", "1"}};
            // An HTML body under a valid count header, so the reply cannot be parsed as JSON.
            r.body = "<html>Bad Gateway</html>";
            return r;
        }
        // A fault registered for the exact target, query included, replaces the page; otherwise
        // pageOf builds it.
        return m_faults.value(target, pageOf(target, m_students));
    };
    m_runHooks.emplace();
    m_runHooks->services().apiBaseUrl = m_server.baseUrl();
    m_runHooks->services().extraCaFile = TestTls::trustedCaFile();
}

void SyncPanelFixture::initTest()
{
    m_seams = std::make_unique<WindowTesting::RecordedSeams>();
    m_hooks.emplace();
    WindowTesting::startSetUp();
    // startSetUp comes first; restart and Event_Open then give a fresh, open program with its
    // setup done.
    app()->restart();
    app()->Event_Open();
    m_server.targets.clear();
    m_duringRequest = nullptr;
    m_faults.clear();
    m_students = 0;
    m_brokenSecondReply = false;
    app()->reports.clear();
}

void SyncPanelFixture::cleanupTest()
{
    // Cleared first, so a request that arrives after the test no longer calls into the test's
    // hook.
    m_duringRequest = nullptr;
    App::DeleteWindows();
    m_hooks.reset();
    m_seams.reset();
}

APIContainerControl *SyncPanelFixture::openPanel()
{
    PrefWindow *prefs = PrefWindow::instance();
    prefs->Show();
    APIContainerControl *panel = prefs->APIContainerControl1;
    // The short code is typed with blanks around it. The target constants' paths start with
    // "/abc", so the sync is expected to use the trimmed code.
    panel->findChild<QLineEdit *>("TextField1")->setText(" abc ");
    panel->findChild<QLineEdit *>("TextField2")->setText("api");
    panel->findChild<QLineEdit *>("PasswordTextField")->setText("pw");
    return panel;
}
