#pragma once

// What the error-handling tests share: the test application, the error-report
// window when it is shown and its text, and a base class that gives each test a
// fresh database, recorded dialogs and the debug log's lines.
#include "support/CurrentTestApp.h"
#include "support/RecordingDialogs.h"
#include "support/TestHooks.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class ErrorReportWindow;

// The error-report window if it exists and is shown, else null.
ErrorReportWindow *shownWindow();
// The shown window's text, or empty.
QString shownText();

// The base of each error-handling test class: its init and cleanup call
// startTest and endTest.
class ErrorHandlingFixture : public QObject
{
    Q_OBJECT

protected:
    // A fresh database, no reports or messages yet, and the debug log recorded.
    void startTest();
    void endTest();

    RecordingDialogs *m_dialogs = nullptr;
    QStringList m_debugLog;
    std::optional<TestHooks> m_hooks;
};
