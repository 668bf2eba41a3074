// The search window during a directory sync: its status bar, search field and
// record actions drawn from the run's events.
#include "Window1.h"

#include "core/sync/SyncStatusText.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

void Window1::SyncStarted(int steps)
{
    Q_UNUSED(steps);
    DataCacheLabel->setText(SyncStatusText::InProgress());
}

void Window1::ResourceLoading(const QString &resourceKey)
{
    RecordCountLabel->setText(SyncStatusText::Loading(resourceKey));
}

void Window1::SyncCompleted(const QString &timestamp, qint64 personCount)
{
    DataCacheLabel->setText(SyncStatusText::DataCache(timestamp));
    RecordCountLabel->setText(SyncStatusText::RecordCount(personCount));
    if (personCount > 0)
        enableSearchField(true);
}

void Window1::SyncEnded(const SyncEnd &end)
{
    if (!end.kept)
        return;
    DataCacheLabel->setText(SyncStatusText::DataCacheAfter(end));
    RecordCountLabel->setText(SyncStatusText::RecordCountAfter(end));
    if (end.ShowsNoData())
        showEmptyCache();
    else if (end.kept->personCount > 0)
        // The window goes on with the rows it had; its selection and record
        // actions stay as they were.
        enableSearchField(false);
}

void Window1::enableSearchField(bool focus)
{
    SearchComboBox->setEnabled(true);
    if (focus)
        SearchComboBox->setFocus(Qt::OtherFocusReason);
}

void Window1::showEmptyCache()
{
    SearchComboBox->setEnabled(false);
    showRecordKind(QStringLiteral("Course Record"), ActionsByKind::RecordPicture::File);
    // Impersonate too: every record action pointed into the emptied cache.
    for (QToolButton *button : {BevelButtonRecord, BevelButtonCopy, BevelButtonEmail, BevelButtonPortal,
                                BevelButtonIAM, BevelButtonImpersonate})
        button->setEnabled(false);
}
