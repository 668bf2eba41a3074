/*
 * Drives real windows as a user would. Keys go through each widget's QWindow handle, and windows
 * are probed through their singletons. startSetUp resets the test application's data and
 * preferences. directoryRewritten replays the end of a sync against the main window.
 * quitsTheProgram runs a nested event loop whose filter swallows the Quit event.
 */
#include "WindowTesting.h"

#include "TestApp.h"

#include "core/storage/PersonCount.h"

#include "ui/firstrun/EULAWindow.h"
#include "ui/firstrun/SetupWindow.h"
#include "core/search/SearchSession.h"
#include "ui/search/Window1.h"
#include "ui/shell/App.h"

#include <QTest>
#include <QTimer>
#include <QWindow>

namespace WindowTesting {

bool bringToFront(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

void press(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(window->windowHandle(), key, modifiers);
}

void type(QWidget *window, const QString &text)
{
    // Each character is sent as the key whose code is its upper-case Unicode value, which matches
    // a Qt::Key only for ASCII letters, digits and the blank; 'a' becomes Qt::Key_A.
    for (const QChar c : text)
        QTest::keyClick(window->windowHandle(), Qt::Key(c.toUpper().unicode()), Qt::NoModifier);
}

bool directoryRewritten()
{
    Window1 *window = Window1::instance();
    App::instance()->personCount().Recount();
    window->Search()->RebuildEnded(true);
    return QTest::qWaitFor([window] { return window->DirectoryIndexReady(); }, 10000);
}

void startSetUp(const QStringList &settings)
{
    TestApp *app = TestApp::instance();
    app->removeData();
    app->Event_Open();
    app->SetPref(QStringLiteral("eula_accept"), QStringLiteral("True"));
    app->SetPref(QStringLiteral("setup_done"), QStringLiteral("True"));
    // Each setting splits at its first '=': "a=b=c" sets a to "b=c", and a setting without '='
    // gets an empty value.
    for (const QString &setting : settings)
        app->SetPref(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
}

bool quitsTheProgram(const std::function<void()> &action)
{
    struct QuitCatcher : QObject
    {
        bool caught = false;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit)
                return false;
            caught = true;
            return true;
        }
    } catcher;
    // Exit code meaning the action ran to the end without anything stopping the loop; exec()
    // returning any other status counts as a quit.
    constexpr int stillRunning = 42;
    QCoreApplication::instance()->installEventFilter(&catcher);
    QTimer::singleShot(0, QCoreApplication::instance(), [&action] {
        action();
        // Handles what the action posted, such as the deferred quit of a last window closing,
        // before the loop is ended with the marker code.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::exit(stillRunning);
    });
    const int status = QCoreApplication::exec();
    QCoreApplication::instance()->removeEventFilter(&catcher);
    return catcher.caught || status != stillRunning;
}

bool agreementShown()
{
    return EULAWindow::exists() && EULAWindow::instance()->isVisible();
}

bool setupShown()
{
    return SetupWindow::exists() && SetupWindow::instance()->isVisible();
}

bool mainWindowShown()
{
    return Window1::exists() && Window1::instance()->isVisible();
}

QString captionSuffix(const char *digit)
{
    return QStringLiteral("  ") + App::GetMenuModifierSymbol() + QLatin1String(digit);
}

} // namespace WindowTesting
