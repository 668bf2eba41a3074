#include "WindowTesting.h"

#include "app/App.h"
#include "search/Window1.h"

#include <QTest>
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
    for (const QChar c : text)
        QTest::keyClick(window->windowHandle(), Qt::Key(c.toUpper().unicode()), Qt::NoModifier);
}

bool directoryRewritten()
{
    Window1 *window = Window1::instance();
    window->CacheRebuildEnded();
    return QTest::qWaitFor([window] { return window->DirectoryIndexReady(); }, 10000);
}

QString captionSuffix(const char *digit)
{
    return QStringLiteral("  ") + App::GetMenuModifierSymbol() + QLatin1String(digit);
}

} // namespace WindowTesting
