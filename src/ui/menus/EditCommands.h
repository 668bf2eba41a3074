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

void CarryOut(QWidget *field, Command command);

// Whether the command is enabled on the field, by the rules of the field's own
// context menu: Cut, Copy and Delete need a selection, Undo something to undo,
// Paste a text on the clipboard, Select All some text (in a line edit, not all
// of it selected already); a read-only field offers only Copy and Select All,
// and a password field neither Cut nor Copy. A line edit whose selection was
// dropped when the menu bar took the focus is judged with the kept selection.
bool Allows(const QWidget *field, Command command, const std::optional<Selection> &kept = std::nullopt);

} // namespace EditCommands
