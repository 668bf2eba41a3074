#include "Window1SyncLink.h"

#include "Window1.h"

#include "ui/desktop/Pictures.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

Window1SyncLink *Window1SyncLink::instance()
{
    static Window1SyncLink link;
    return &link;
}

void Window1SyncLink::SetDataCacheLabel(const QString &text)
{
    Window1::instance()->DataCacheLabel->setText(text);
}

void Window1SyncLink::SetRecordCountLabel(const QString &text)
{
    Window1::instance()->RecordCountLabel->setText(text);
}

void Window1SyncLink::EnableSearchField(bool focus)
{
    Window1 *window = Window1::instance();
    window->SearchComboBox->setEnabled(true);
    if (focus)
        window->SearchComboBox->setFocus(Qt::OtherFocusReason);
}

void Window1SyncLink::ShowEmptyCache()
{
    Window1 *window = Window1::instance();
    window->SearchComboBox->setEnabled(false);
    // The caption and picture the window shows for a course.
    window->BevelButtonRecord->setText(QStringLiteral("Course Record"));
    window->BevelButtonRecord->setText(window->BevelButtonRecord->text() + Window1::CaptionSuffix(QStringLiteral("1")));
    const QIcon picture = baseline_insert_drive_file_black_18dp();
    window->BevelButtonRecord->setIcon(picture);
    if (!picture.availableSizes().isEmpty())
        window->BevelButtonRecord->setIconSize(picture.availableSizes().first());
    window->BevelButtonRecord->setEnabled(false);
    // Impersonate too: every record action pointed into the emptied cache.
    for (QToolButton *button : {window->BevelButtonCopy, window->BevelButtonEmail, window->BevelButtonPortal,
                                window->BevelButtonIAM, window->BevelButtonImpersonate})
        button->setEnabled(false);
}

QNetworkAccessManager *Window1SyncLink::URLConnection1()
{
    return Window1::instance()->URLConnection1;
}
