#include "SyncListeners.h"

SyncListeners::SyncListeners(std::initializer_list<SyncListener *> listeners)
{
    for (SyncListener *listener : listeners) {
        if (listener)
            m_listeners.push_back(listener);
    }
}

void SyncListeners::SyncStarted(int steps)
{
    for (SyncListener *listener : m_listeners)
        listener->SyncStarted(steps);
}

void SyncListeners::ResourceLoading(const QString &resourceKey)
{
    for (SyncListener *listener : m_listeners)
        listener->ResourceLoading(resourceKey);
}

void SyncListeners::SyncProgress(int done)
{
    for (SyncListener *listener : m_listeners)
        listener->SyncProgress(done);
}

void SyncListeners::SyncCompleted(const QString &timestamp, qint64 personCount)
{
    for (SyncListener *listener : m_listeners)
        listener->SyncCompleted(timestamp, personCount);
}

void SyncListeners::SyncEnded(const SyncEnd &end)
{
    for (SyncListener *listener : m_listeners)
        listener->SyncEnded(end);
}
