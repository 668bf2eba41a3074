/*
 * Centres windows on the primary screen: Size reads its geometry and CentredPosition halves the
 * spare room.
 */
#include "MainScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QPoint MainScreen::CentredPosition(const QSize &screen, const QSize &window)
{
    // For example, a 1000-wide window on a 1920-wide screen gets left 460.
    return {int((screen.width() - window.width()) / 2.0), int((screen.height() - window.height()) / 2.0)};
}

QSize MainScreen::Size()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

void MainScreen::Centre(QWidget *window)
{
    window->move(CentredPosition(Size(), window->size()));
}
