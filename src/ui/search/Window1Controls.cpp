/*
 * Helpers that set a button's picture, build a text menu whose items carry their text as data, and
 * swap a button's menu without deleting one that is still in use.
 */
#include "Window1Controls.h"

#include "ui/desktop/Pictures.h"

#include <QMenu>
#include <QToolButton>

namespace Window1Controls {

void setPicture(QToolButton *button, const QIcon &picture)
{
    button->setIcon(picture);
    const QList<QSize> sizes = picture.availableSizes();
    if (!sizes.isEmpty())
        button->setIconSize(sizes.first());
}

QIcon recordPicture(ActionsByKind::RecordPicture picture)
{
    return picture == ActionsByKind::RecordPicture::Person ? baseline_contact_page_black_36dp()
                                                           : baseline_insert_drive_file_black_18dp();
}

QMenu *textMenu(QWidget *owner, const QStringList &texts)
{
    auto *menu = new QMenu(owner);
    for (const QString &text : texts) {
        // For example, "R&D" is shown as R&D instead of underlining the D, while its data stays
        // "R&D".
        QAction *item = menu->addAction(QString(text).replace(QLatin1Char('&'), QLatin1String("&&")));
        item->setData(text);
    }
    return menu;
}

void replaceMenu(QToolButton *button, QMenu *menu)
{
    if (QMenu *previous = button->menu())
        previous->deleteLater();
    button->setMenu(menu);
}

} // namespace Window1Controls
