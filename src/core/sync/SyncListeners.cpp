#include "SyncListeners.h"

#include <exception>

SyncListeners::SyncListeners(std::initializer_list<SyncListener *> listeners)
{
    for (SyncListener *listener : listeners) {
        if (listener)
            m_listeners.push_back(listener);
    }
}

template <typename Event>
void SyncListeners::tellEach(Event event)
{
    // A party that fails on an event keeps none after it from hearing it: a
    // party that missed a start or an end would wait for the sync for ever.
    std::exception_ptr failure;
    for (SyncListener *listener : m_listeners) {
        try {
            event(*listener);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void SyncListeners::SyncStarted(int steps)
{
    tellEach([steps](SyncListener &listener) { listener.SyncStarted(steps); });
}

void SyncListeners::ResourceLoading(const QString &resourceKey)
{
    tellEach([&resourceKey](SyncListener &listener) { listener.ResourceLoading(resourceKey); });
}

void SyncListeners::SyncProgress(int done)
{
    tellEach([done](SyncListener &listener) { listener.SyncProgress(done); });
}

void SyncListeners::SyncCompleted(const QString &timestamp, qint64 personCount)
{
    tellEach([&](SyncListener &listener) { listener.SyncCompleted(timestamp, personCount); });
}

void SyncListeners::SyncEnded(const SyncEnd &end)
{
    tellEach([&end](SyncListener &listener) { listener.SyncEnded(end); });
}
