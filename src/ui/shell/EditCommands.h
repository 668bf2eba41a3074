#pragma once

#include <QString>

class QWidget;

// The Edit menu's items: the standard text-editing commands, carried out on the
// text field that has the focus in the window in front.
namespace EditCommands {

enum class Command { None, Undo, Cut, Copy, Paste, Delete, SelectAll };

// The command of an Edit item by its name; None for any other item.
Command ForItem(const QString &itemName);
// The text field with the focus in the window; null when the focus is elsewhere.
QWidget *FocusedTextField(QWidget *window);
// Whether the field takes the command, by the usual rules: a read-only field is
// not changed, and a password field gives nothing away.
bool Allows(const QWidget *field, Command command);
void CarryOut(QWidget *field, Command command);

} // namespace EditCommands
