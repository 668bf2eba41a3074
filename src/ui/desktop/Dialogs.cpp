#include "Dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace {

Dialogs *&installed()
{
    static Dialogs *instance = nullptr;
    return instance;
}

// What a box names (an address, a file, a store's message) can be selected with
// the mouse and copied. Not from the keyboard: that would put a caret into the
// text, and the focus stays on the buttons, so Return and Esc work as always.
void prepare(QMessageBox &box)
{
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

} // namespace

void Dialogs::message(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    prepare(box);
    box.exec();
}

int Dialogs::choose(const Choice &choice)
{
    QMessageBox box(choice.icon, choice.title.isEmpty() ? QApplication::applicationDisplayName() : choice.title,
                    choice.text, QMessageBox::NoButton, QApplication::activeWindow());
    box.setInformativeText(choice.informativeText);
    prepare(box);
    QList<QPushButton *> buttons;
    for (const QString &caption : choice.buttons)
        buttons.append(box.addButton(caption, QMessageBox::ActionRole));
    if (choice.defaultButton >= 0 && choice.defaultButton < buttons.size())
        box.setDefaultButton(buttons.at(choice.defaultButton));
    if (choice.escapeButton >= 0 && choice.escapeButton < buttons.size())
        box.setEscapeButton(buttons.at(choice.escapeButton));
    box.exec();
    const int index = int(buttons.indexOf(qobject_cast<QPushButton *>(box.clickedButton())));
    if (index < 0)
        return choice.escapeButton;
    return index;
}

void Dialogs::alert()
{
    QApplication::beep();
}

Dialogs &Dialogs::current()
{
    static Dialogs real;
    return installed() ? *installed() : real;
}

void Dialogs::install(Dialogs *dialogs)
{
    installed() = dialogs;
}
