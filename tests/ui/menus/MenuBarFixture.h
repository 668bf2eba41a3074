#pragma once

// What the menu bar's tests share: a base that opens the local database for
// the run and closes every window after each test, the shared bar, a window of
// the program's kind that serves items, and shortcuts pressed as the platform
// delivers them.
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QString>
#include <QStringList>

class MainMenuBar;
class QWidget;

// The base of each menu bar test class: its initTestCase and cleanup call
// initRun and cleanupTest.
class MenuBarFixture
{
protected:
    void initRun();
    void cleanupTest();
};

namespace MenuBarTesting {

MainMenuBar *bar();

// A window of the program's kind: its own menu bar, and handlers that count.
struct ServingWindow
{
    explicit ServingWindow(const QStringList &served = {});

    QMainWindow window;
    QLineEdit *field = nullptr;
    QStringList calls;
};

// The main window's items (it serves them all but Close Window, Quit and Edit).
extern const QStringList mainWindowItems;

// Presses the shortcut as the platform delivers a key: to the window, which
// offers it to its focused widget before the shortcuts are matched.
void press(QWidget *window, const QKeySequence &shortcut);

} // namespace MenuBarTesting
