#include "PersonCountListener.h"

#include "core/storage/PersonCount.h"

PersonCountListener::PersonCountListener(PersonCount &count)
    : m_count(count)
{
}

void PersonCountListener::SyncStarted(int steps)
{
    Q_UNUSED(steps);
    m_count.Cancel();
}

void PersonCountListener::SyncCompleted(const QString &timestamp, qint64 personCount)
{
    Q_UNUSED(timestamp);
    m_count.Keep(personCount);
}

void PersonCountListener::SyncEnded(const SyncEnd &end)
{
    if (end.outcome == SyncEnd::Outcome::Completed)
        return;
    // The directory from before the run, as the run counted it; unread, it is
    // counted when next asked for.
    if (end.kept)
        m_count.Keep(end.kept->personCount);
    else
        m_count.Forget();
}
