/*
 * Adapts the sync engine's listener interface to the search window: each SyncListener call is
 * forwarded unchanged, with the same arguments, to the matching Window1 method.
 */
#include "Window1SyncLink.h"

#include "Window1.h"

Window1SyncLink *Window1SyncLink::instance()
{
    // A function-local static, so one link lasts for the program's lifetime.
    static Window1SyncLink link;
    return &link;
}

void Window1SyncLink::SyncStarted(int steps)
{
    Window1::instance()->SyncStarted(steps);
}

void Window1SyncLink::ResourceLoading(const QString &resourceKey)
{
    Window1::instance()->ResourceLoading(resourceKey);
}

void Window1SyncLink::SyncProgress(int done)
{
    Window1::instance()->SyncProgress(done);
}

void Window1SyncLink::SyncCompleted(const QString &timestamp, qint64 personCount)
{
    Window1::instance()->SyncCompleted(timestamp, personCount);
}

void Window1SyncLink::SyncEnded(const SyncEnd &end)
{
    Window1::instance()->SyncEnded(end);
}
