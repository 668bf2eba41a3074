#pragma once

// What the tests of the sync through the real panel and search window share: a
// loopback HTTPS server serving a small school page by page (with replies put
// in place of pages on demand), the program started with its setup done, the
// window's seams recorded, and the panel opened with credentials typed in.
#include "support/CurrentTestApp.h"
#include "support/HttpsFakeServer.h"
#include "support/TestHooks.h"
#include "support/WindowTesting.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class APIContainerControl;

namespace SyncPanelTesting {

// One teacher, one course, and as many students as asked for, 1000 a page.
HttpsFakeServer::Response pageOf(const QString &target, int students);

inline const QString kFacstaff1 = "/abc/v2/facstaff.json?roles=1,2&count=1000&page=1";
inline const QString kStudents1 = "/abc/v2/students.json?option=2&count=1000&page=1";
inline const QString kStudents2 = "/abc/v2/students.json?option=2&count=1000&page=2";
inline const QString kStudents3 = "/abc/v2/students.json?option=2&count=1000&page=3";

bool reportWindowShown();

} // namespace SyncPanelTesting

Q_DECLARE_METATYPE(HttpsFakeServer::Response)

// The base of each test class of the sync panel: its initTestCase, init and
// cleanup call initRun, initTest and cleanupTest.
class SyncPanelFixture
{
protected:
    // Starts the server and points the program's API address at it, with the
    // test CA trusted.
    void initRun();
    // A fresh program with its setup done and the search window open; the
    // server serves an empty school with no faults.
    void initTest();
    void cleanupTest();

    APIContainerControl *openPanel();

    HttpsFakeServer m_server;
    // Hooks of the whole run, and of the current test.
    std::optional<TestHooks> m_runHooks;
    std::optional<TestHooks> m_hooks;
    std::function<void()> m_duringRequest;
    // Replies in place of the served page, by target.
    QHash<QString, HttpsFakeServer::Response> m_faults;
    int m_students = 0;
    // The second request of a run gets a page that is not JSON.
    bool m_brokenSecondReply = false;
    std::unique_ptr<WindowTesting::RecordedSeams> m_seams;
};
