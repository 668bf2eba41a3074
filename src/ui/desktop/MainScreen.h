#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

// The main screen (the one with the menu bar) and centring windows on it.
class MainScreen
{
public:
    // left = (screen width - window width) / 2, top likewise, each computed in
    // floating point and truncated toward zero (a window wider than the screen
    // gets a small negative left).
    static QPoint CentredPosition(const QSize &screen, const QSize &window);
    static QSize Size();
    // The size the window has once shown: a window not yet shown is laid out
    // first, as showing it would, so that it is centred for its final size and
    // not for the toolkit's provisional one.
    static QSize FinalSize(QWidget *window);
    // Moves the window (its frame) to the centred position for its final size.
    static void Centre(QWidget *window);
};
