#pragma once

// What every fixture of the search window's tests shares: the test application
// and its window, the service addresses the window opens, the window's seams
// recorded during each test, and hooks of the whole run and of each test.
#include "support/CurrentTestApp.h"
#include "support/TestHooks.h"
#include "support/WindowTesting.h"

#include <QString>
#include <memory>
#include <optional>

class Window1;

// The base of the search window's fixtures. A fixture's initRun, initTest and
// cleanupTest start with the ones here.
class Window1Fixture
{
protected:
    static inline const QString kAdmin = "https://admin.example.test/";
    static inline const QString kPortals = "https://portals.example.test/";

    static Window1 *window();

    // The admin and portal addresses, and the test CA trusted.
    void initRun();
    // Fresh seams and hooks, with no service of the maker reachable.
    void initTest();
    void cleanupTest();

    std::unique_ptr<WindowTesting::RecordedSeams> m_seams;
    // Hooks of the whole run, and of the current test.
    std::optional<TestHooks> m_runHooks;
    std::optional<TestHooks> m_hooks;
};
