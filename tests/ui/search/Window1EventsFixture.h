#pragma once

// What the tests of the search window's events share: the program started on a
// database whose agreement and setup are done, with two people and a course,
// and the service addresses the window's commands open.
#include "Window1Fixture.h"

#include <QStringList>

// The base of a test class of the window's events. The test class calls
// initRun from initTestCase, initTest from init and cleanupTest from cleanup.
class Window1EventsFixture : public Window1Fixture
{
protected:
    // Starts the program on a database whose agreement and setup are done, then
    // the given "key=value" settings.
    static void startReady(const QStringList &settings = {});

    void initRun();
    void cleanupTest();
};
