#include "Window1SyncLink.h"

#include "Window1.h"

#include "core/sync/SyncStatusText.h"
#include "ui/desktop/Pictures.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

Window1SyncLink *Window1SyncLink::instance()
{
    static Window1SyncLink link;
    return &link;
}

void Window1SyncLink::SyncStarted(int steps)
{
    Q_UNUSED(steps);
    Window1::instance()->DataCacheLabel->setText(SyncStatusText::InProgress());
}

void Window1SyncLink::ResourceLoading(const QString &resourceKey)
{
    Window1::instance()->RecordCountLabel->setText(SyncStatusText::Loading(resourceKey));
}

void Window1SyncLink::SyncCompleted(const QString &timestamp, qint64 personCount)
{
    Window1 *window = Window1::instance();
    window->DataCacheLabel->setText(SyncStatusText::DataCache(timestamp));
    window->RecordCountLabel->setText(SyncStatusText::RecordCount(personCount));
    if (personCount > 0)
        EnableSearchField(true);
}

void Window1SyncLink::SyncEnded(const SyncEnd &end)
{
    if (!end.kept)
        return;
    Window1 *window = Window1::instance();
    window->DataCacheLabel->setText(SyncStatusText::DataCacheAfter(end));
    window->RecordCountLabel->setText(SyncStatusText::RecordCountAfter(end));
    if (end.ShowsNoData())
        ShowEmptyCache();
    else if (end.kept->personCount > 0)
        // The window goes on with the rows it had; its selection and record
        // actions stay as they were.
        EnableSearchField(false);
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
