/*
 * Finds the error-report window only while it exists and is visible, and gives each error-handling
 * test a clean start: a new dialog recorder, an emptied and reopened database, no reports, and an
 * empty debug log.
 */
#include "ErrorHandlingFixture.h"

#include "support/CurrentTestApp.h"
#include "ui/errors/ErrorReportWindow.h"

#include <QPlainTextEdit>

ErrorReportWindow *shownWindow()
{
    return ErrorReportWindow::exists() && ErrorReportWindow::instance()->isVisible() ? ErrorReportWindow::instance()
                                                                                     : nullptr;
}

QString shownText()
{
    ErrorReportWindow *window = shownWindow();
    return window ? window->TextArea1->toPlainText() : QString();
}

void ErrorHandlingFixture::startTest()
{
    delete m_dialogs;
    m_dialogs = new RecordingDialogs;
    app()->removeData();
    app()->Event_Open();
    app()->reports.clear();
    m_debugLog.clear();
    // emplace destroys any hooks still held before building new ones, so the observer set below is
    // the only one appending to m_debugLog.
    m_hooks.emplace();
    m_hooks->observeDebugLog([this](const QString &text) { m_debugLog.append(text); });
}

void ErrorHandlingFixture::endTest()
{
    m_hooks.reset();
}
