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

} // namespace

void Dialogs::message(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    // What a message names (an address, a store's message) can be copied, also
    // from the keyboard: the text has the focus first, so Ctrl+A and Ctrl+C copy
    // it; Return and Esc still close the box.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        label->setFocusPolicy(Qt::StrongFocus);
    box.exec();
}

int Dialogs::choose(const Choice &choice)
{
    QMessageBox box(choice.icon, choice.title.isEmpty() ? QApplication::applicationDisplayName() : choice.title,
                    choice.text, QMessageBox::NoButton, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.setInformativeText(choice.informativeText);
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
