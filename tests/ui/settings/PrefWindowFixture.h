#pragma once

// What the preferences window's tests share: a base that records the window's
// seams during each test and leaves a fresh program behind it, and helpers that
// reach the program, the window and its check boxes.
#include "support/CurrentTestApp.h"
#include "support/WindowTesting.h"

#include <QList>
#include <QString>
#include <memory>

class PrefWindow;
class QCheckBox;

// The base of each preferences test class: its init and cleanup call initTest
// and cleanupTest.
class PrefWindowFixture
{
protected:
    void initTest();
    void cleanupTest();

    std::unique_ptr<WindowTesting::RecordedSeams> m_seams;
};

namespace PrefWindowTesting {

// The preferences window; asking for it makes it when none is open.
PrefWindow *prefs();
// The positions of the checked boxes, blank-separated ("0 7").
QString checkedIndexes(const QList<QCheckBox *> &boxes);

} // namespace PrefWindowTesting
