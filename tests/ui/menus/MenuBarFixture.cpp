/*
 * Builds what the menu bar tests share. initRun opens the program's data once per run and then
 * closes any windows. cleanupTest ends each test's windows and resets the quit request and the
 * recorded reports. ServingWindow attaches the shared bar to a main window with one field, and
 * gives it one handler per served name; each handler logs that name into calls and returns true.
 */
#include "MenuBarFixture.h"

#include "support/TestApp.h"
#include "ui/menus/MainMenuBar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

// The program's windows read their settings: the local database is open, as in
// the running program.
void MenuBarFixture::initRun()
{
    TestApp::instance()->Event_Open();
    App::DeleteWindows();
}

void MenuBarFixture::cleanupTest()
{
    App::DeleteWindows();
    // Objects freed with deleteLater go only when DeferredDelete events run; sending those events
    // now destroys the closed windows before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TestApp::instance()->resetQuitRequest();
    TestApp::instance()->reports.clear();
}

namespace MenuBarTesting {

MainMenuBar *bar()
{
    return MainMenuBar::instance();
}

ServingWindow::ServingWindow(const QStringList &served)
{
    window.setObjectName(QStringLiteral("ServingWindow"));
    auto *content = new QWidget(&window);
    content->setFixedSize(300, 200);
    field = new QLineEdit(content);
    field->setGeometry(10, 10, 200, 22);
    window.setCentralWidget(content);
    bar()->attach(&window);
    for (const QString &name : served)
        bar()->AddMenuHandler(&window, name, [this, name] {
            calls.append(name);
            return true;
        });
}

const QStringList mainWindowItems = {"PreferenceMenu", "ActionPersonRecord", "ActionAIMRecord", "ActionPortal",
                                     "AboutMenu",      "SupportMenu",        "FileCheckforupdates",
                                     "ActionSearch",   "ActionEmail",        "ActionImpersonate"};

void press(QWidget *window, const QKeySequence &shortcut)
{
    // Only the sequence's first chord is sent. Each shortcut these tests press has a single chord.
    const QKeyCombination key = shortcut[0];
    QTest::keyClick(window->windowHandle(), key.key(), key.keyboardModifiers());
}

} // namespace MenuBarTesting
