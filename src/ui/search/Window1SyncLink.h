#pragma once

#include "core/sync/SyncListener.h"

// The search window's side of the directory sync: passes the run's events on
// to the shared Window1, creating it on first use.
class Window1SyncLink : public SyncListener
{
public:
    static Window1SyncLink *instance();

    void SyncStarted(int steps) override;
    void ResourceLoading(const QString &resourceKey) override;
    void SyncProgress(int done) override;
    void SyncCompleted(const QString &timestamp, qint64 personCount) override;
    void SyncEnded(const SyncEnd &end) override;
};
