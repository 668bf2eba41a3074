#pragma once

// What the tests of the search window's events share: the program started on a
// database whose agreement and setup are done, with two people and a course,
// and the service addresses the window's commands open.
#include "support/TestHooks.h"
#include "support/WindowTesting.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class TestApp;
class Window1;

// The base of a test class of the window's events. The test class calls
// initRun from initTestCase, initTest from init and cleanupTest from cleanup.
class Window1EventsFixture
{
protected:
    static inline const QString kAdmin = "https://admin.example.test/";
    static inline const QString kPortals = "https://portals.example.test/";

    static TestApp *app();
    static Window1 *window();
    // Starts the program on a database whose agreement and setup are done, then
    // the given "key=value" settings.
    static void startReady(const QStringList &settings = {});

    void initRun();
    void initTest();
    void cleanupTest();

    std::unique_ptr<WindowTesting::RecordedSeams> m_seams;
    // Hooks of the whole run, and of the current test.
    std::optional<TestHooks> m_runHooks;
    std::optional<TestHooks> m_hooks;
};
