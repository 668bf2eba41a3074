/*
 * Decides whether each Edit menu command applies to a text field, and carries it out, for
 * QLineEdit, QTextEdit and QPlainTextEdit, with a combo box counting as its line edit. Allows and
 * CarryOut pick a helper by qobject_cast. Line edits are judged by their own text, selection and
 * echo mode; the two rich-text types share one template that reads interaction flags and the
 * document. SelectionOf and Restore save a line edit's selection as anchor and cursor and put it
 * back, so that a command chosen while the menu bar holds the focus acts on the selection the
 * field had.
 */
#include "EditCommands.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>

namespace {

using Command = EditCommands::Command;

// The kept selection stands in for the live one only when the field shows none; a live selection
// always wins.
bool lineAllows(const QLineEdit *field, Command command, const std::optional<EditCommands::Selection> &kept)
{
    const bool editable = !field->isReadOnly();
    const bool shown = field->echoMode() == QLineEdit::Normal;
    const qsizetype length = field->text().size();
    int selected = field->selectionLength();
    int selectionStart = field->selectionStart();
    // Example: kept anchor 7 and cursor 2 give a selection start of 2 and 5 characters selected.
    if (kept && selected <= 0) {
        selectionStart = qMin(kept->anchor, kept->cursor);
        selected = qAbs(kept->cursor - kept->anchor);
    }
    const bool hasSelection = selected > 0 && length > 0;
    switch (command) {
    case Command::Undo:
        return editable && field->isUndoAvailable();
    case Command::Cut:
        return editable && hasSelection && shown;
    case Command::Copy:
        return hasSelection && shown;
    case Command::Paste:
        return editable && !QGuiApplication::clipboard()->text().isEmpty();
    case Command::Delete:
        return editable && hasSelection;
    case Command::SelectAll:
        // Offered only while not everything is selected: with a text of 10, start 0 and 10
        // selected, Select All is off.
        return length > 0 && !(selectionStart == 0 && selected == length);
    case Command::None:
        break;
    }
    return false;
}

template<typename Field>
bool textAllows(const Field *field, Command command)
{
    const Qt::TextInteractionFlags flags = field->textInteractionFlags();
    const bool editable = flags.testFlag(Qt::TextEditable);
    // Any one of the three flags makes the text selectable, so a read-only but selectable field
    // still offers Copy and Select All.
    const bool selectable = flags & (Qt::TextEditable | Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    const bool hasSelection = field->textCursor().hasSelection();
    switch (command) {
    case Command::Undo:
        return editable && field->document()->isUndoAvailable();
    case Command::Cut:
    case Command::Delete:
        return editable && hasSelection;
    case Command::Copy:
        return selectable && hasSelection;
    case Command::Paste:
        return editable && field->canPaste();
    case Command::SelectAll:
        return selectable && !field->document()->isEmpty();
    case Command::None:
        break;
    }
    return false;
}

// Without a selection, QLineEdit::del() would delete the character after the cursor, so Delete
// does nothing then.
void deleteSelection(QLineEdit *field)
{
    if (field->hasSelectedText())
        field->del();
}

template<typename Field>
void deleteSelection(Field *field)
{
    // The copied cursor edits the same document; setting it back moves the widget's cursor to
    // where the removed text was.
    QTextCursor cursor = field->textCursor();
    cursor.removeSelectedText();
    field->setTextCursor(cursor);
}

// The same member names exist on all three field types; Delete resolves to the line-edit overload
// or the template above.
template<typename Field>
void carryOut(Field *field, Command command)
{
    switch (command) {
    case Command::Undo:
        field->undo();
        break;
    case Command::Cut:
        field->cut();
        break;
    case Command::Copy:
        field->copy();
        break;
    case Command::Paste:
        field->paste();
        break;
    case Command::Delete:
        deleteSelection(field);
        break;
    case Command::SelectAll:
        field->selectAll();
        break;
    case Command::None:
        break;
    }
}

} // namespace

EditCommands::Command EditCommands::ForItem(const QString &itemName)
{
    // Keys are the object names MainMenuBar gives its Edit items; the table is built once, on the
    // first call.
    static const QHash<QString, Command> commands = {
        {QStringLiteral("EditUndo"), Command::Undo},   {QStringLiteral("EditCut"), Command::Cut},
        {QStringLiteral("EditCopy"), Command::Copy},   {QStringLiteral("EditPaste"), Command::Paste},
        {QStringLiteral("EditClear"), Command::Delete}, {QStringLiteral("EditSelectAll"), Command::SelectAll},
    };
    return commands.value(itemName, Command::None);
}

QWidget *EditCommands::TextFieldOf(QWidget *focus)
{
    // A non-editable combo box has no line edit, so this gives null for it.
    if (auto *combo = qobject_cast<QComboBox *>(focus))
        return combo->lineEdit();
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus))
        return focus;
    return nullptr;
}

bool EditCommands::Allows(const QWidget *field, Command command, const std::optional<Selection> &kept)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(field))
        return lineAllows(line, command, kept);
    if (const auto *text = qobject_cast<const QTextEdit *>(field))
        return textAllows(text, command);
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(field))
        return textAllows(plain, command);
    // Any other widget, null included, allows no command.
    return false;
}

void EditCommands::CarryOut(QWidget *field, Command command)
{
    if (auto *line = qobject_cast<QLineEdit *>(field))
        carryOut(line, command);
    else if (auto *text = qobject_cast<QTextEdit *>(field))
        carryOut(text, command);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        carryOut(plain, command);
}

std::optional<EditCommands::Selection> EditCommands::SelectionOf(const QWidget *widget)
{
    const auto *line = qobject_cast<const QLineEdit *>(widget);
    if (!line || !line->hasSelectedText())
        return std::nullopt;
    const int start = line->selectionStart();
    const int end = line->selectionEnd();
    const int cursor = line->cursorPosition();
    // The anchor is the end the cursor is not at: a selection from 3 to 8 with the cursor at 3
    // gives anchor 8, cursor 3.
    return Selection{cursor == start ? end : start, cursor};
}

void EditCommands::Restore(QWidget *field, const Selection &selection)
{
    auto *line = qobject_cast<QLineEdit *>(field);
    // A kept selection that reaches past the current end of the text is dropped instead of
    // applied.
    if (!line || qMax(selection.anchor, selection.cursor) > line->text().size())
        return;
    // A negative length selects backwards from the anchor, so the cursor ends where it was before.
    line->setSelection(selection.anchor, selection.cursor - selection.anchor);
}
