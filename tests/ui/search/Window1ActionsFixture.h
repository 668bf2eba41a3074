#pragma once

// What the tests of the search window's actions share: a small directory of
// people of every kind (and one row without a key), the service addresses the
// actions open, and the actions themselves, each started as the user starts it.
#include "Window1Fixture.h"

#include <QString>

class QAction;

// The base of a test class of the actions. The test class calls initRun from
// initTestCase, initTest from init and cleanupTest from cleanup.
class Window1ActionsFixture : public Window1Fixture
{
protected:
    // Makes the record the selected one, as a pick does; the cases include keys
    // without a row and kinds no pick gives.
    static void select(const QString &key, const QString &kind);
    // The item of the copy button's menu for the given text, or null.
    static QAction *copyItem(const QString &text);
    // Starts the named action on the window; false for a name the table lacks.
    static bool act(const QString &name);

    void initRun();
    void initTest();
};
