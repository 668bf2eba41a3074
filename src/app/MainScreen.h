#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

// The main screen (the one with the menu bar) and centring windows on it.
class MainScreen
{
public:
    // left = (screen width - window width) / 2, top likewise, each truncated
    // toward zero.
    static QPoint CentredPosition(const QSize &screen, const QSize &window);
    static QSize Size();
    // Moves the window (its frame) to the centred position.
    static void Centre(QWidget *window);
};
