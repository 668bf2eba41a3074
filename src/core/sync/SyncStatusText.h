#pragma once

#include "SyncListener.h"

#include <QString>

// The status texts of the directory, as the sync panel and the search window
// both show them.
namespace SyncStatusText {

// "Last data cached: " and the time of the last completed sync, or what the
// running one does.
QString DataCache(const QString &state);
// The data cache line while a sync runs.
QString InProgress();
// "Person Records: " and the count.
QString RecordCount(qint64 count);
// The record count line while a resource loads.
QString Loading(const QString &resourceKey);
// "the directory of <timestamp>", as the end of a run names the one kept.
QString KeptDirectory(const QString &timestamp);

// After a run whose end tells the directory in use (end.kept present): the
// data cache line, the record count line, and the line that says how a run
// that did not complete ended (empty when nothing is cached, and after a
// completed run).
QString DataCacheAfter(const SyncEnd &end);
QString RecordCountAfter(const SyncEnd &end);
QString Outcome(const SyncEnd &end);

} // namespace SyncStatusText
