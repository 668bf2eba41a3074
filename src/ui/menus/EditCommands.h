#pragma once

#include <QString>
#include <optional>

class QWidget;

// The Edit menu's items: the standard text-editing commands, carried out on the
// text field that has the focus in the window in front.
namespace EditCommands {

enum class Command { None, Undo, Cut, Copy, Paste, Delete, SelectAll };

// The command of an Edit item by its name; None for any other item.
Command ForItem(const QString &itemName);
// The text field that the focus widget is or belongs to (an editable combo
// box's field); null for any other widget.
QWidget *TextFieldOf(QWidget *focus);
// Whether the field takes the command, by the usual rules: a read-only field is
// not changed, and a password field gives nothing away.
bool Allows(const QWidget *field, Command command);
void CarryOut(QWidget *field, Command command);

// A line edit's selection. A line edit drops it when a menu bar takes the focus
// from it; it is kept so that an Edit command chosen from the keyboard finds it.
struct Selection
{
    int anchor = 0;
    int cursor = 0;
};
// The selection of a line edit; none for any other widget, or without a selection.
std::optional<Selection> SelectionOf(const QWidget *widget);
void Restore(QWidget *field, const Selection &selection);

} // namespace EditCommands
