#pragma once

#include "core/records/ActionsByKind.h"

#include <QIcon>
#include <QStringList>

class QMenu;
class QToolButton;
class QWidget;

// Small helpers the search window's files share for its buttons and menus.
namespace Window1Controls {

// Shows a picture on a button at the picture's own size.
void setPicture(QToolButton *button, const QIcon &picture);
// The record button's picture for a kind of record.
QIcon recordPicture(ActionsByKind::RecordPicture picture);
// A drop-down menu of texts; each item carries its text unchanged in its data
// ("&" in it is shown, not taken for a keyboard mark).
QMenu *textMenu(QWidget *owner, const QStringList &texts);
// Gives the button a new menu; the previous one goes once its events are done.
void replaceMenu(QToolButton *button, QMenu *menu);

} // namespace Window1Controls
