/*
 * Builds the directory status lines from fixed prefixes. The After and Outcome texts read a
 * SyncEnd and give empty text when it carries no kept directory, which tells callers to leave
 * their labels as they are.
 */
#include "SyncStatusText.h"

QString SyncStatusText::DataCache(const QString &state)
{
    return QStringLiteral("Last data cached: ") + state;
}

QString SyncStatusText::InProgress()
{
    return DataCache(QStringLiteral("Sync in progress"));
}

QString SyncStatusText::RecordCount(qint64 count)
{
    return QStringLiteral("Person Records: ") + QString::number(count);
}

QString SyncStatusText::Loading(const QString &resourceKey)
{
    return QStringLiteral("Loading: ") + resourceKey;
}

QString SyncStatusText::KeptDirectory(const QString &timestamp)
{
    // A blank timestamp, or "Never" in any letter case, means no completed run yet, so no time is
    // named.
    if (timestamp.isEmpty() || timestamp.compare(QLatin1String("Never"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("the directory cached before");
    return QStringLiteral("the directory of ") + timestamp;
}

QString SyncStatusText::DataCacheAfter(const SyncEnd &end)
{
    if (!end.kept)
        return QString();
    // A cancelled or refused run with nothing ever cached shows "Canceled" in place of a
    // timestamp.
    return DataCache(end.ShowsNoData() ? QStringLiteral("Canceled") : end.kept->timestamp);
}

QString SyncStatusText::RecordCountAfter(const SyncEnd &end)
{
    return end.kept ? RecordCount(end.kept->personCount) : QString();
}

QString SyncStatusText::Outcome(const SyncEnd &end)
{
    // A completed run keeps nothing: there is nothing to say of it.
    if (!end.kept || end.kept->nothingCached || end.Replaced())
        return QString();
    // Refused and Failed both read "Update failed". A cancel that kept the directory of T gives
    // "Update canceled: the directory of T is still in use."
    return (end.outcome == SyncEnd::Outcome::Canceled ? QStringLiteral("Update canceled: ")
                                                      : QStringLiteral("Update failed: "))
         + KeptDirectory(end.kept->timestamp) + QStringLiteral(" is still in use.");
}
