#include "MainScreen.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

QPoint MainScreen::CentredPosition(const QSize &screen, const QSize &window)
{
    return {int((screen.width() - window.width()) / 2.0), int((screen.height() - window.height()) / 2.0)};
}

QSize MainScreen::Size()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

QSize MainScreen::FinalSize(QWidget *window)
{
    window->ensurePolished();
    if (QLayout *layout = window->layout())
        layout->activate();
    // Showing a window the program never sized gives it its preferred size; do
    // that now rather than centre the provisional 640 x 480.
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    return window->size();
}

void MainScreen::Centre(QWidget *window)
{
    window->move(CentredPosition(Size(), FinalSize(window)));
}
