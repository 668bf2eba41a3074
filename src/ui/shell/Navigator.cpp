/*
 * The base raises and activates the window, the same hand-over WindowActivation uses by default.
 */
#include "Navigator.h"

#include "WindowActivation.h"

void Navigator::HandKeyboardTo(QWidget *window)
{
    WindowActivation::bringToFront(window);
}
