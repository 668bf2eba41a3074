#pragma once

#include "SyncListener.h"

#include <initializer_list>
#include <vector>

// Several listeners told of one run, each event in the order they are given;
// absent ones are left out. Every listener hears every event: when one throws,
// the rest are still told, and the first failure is thrown on after them.
class SyncListeners : public SyncListener
{
public:
    SyncListeners(std::initializer_list<SyncListener *> listeners);

    void SyncStarted(int steps) override;
    void ResourceLoading(const QString &resourceKey) override;
    void SyncProgress(int done) override;
    void SyncCompleted(const QString &timestamp, qint64 personCount) override;
    void SyncEnded(const SyncEnd &end) override;

private:
    template <typename Event>
    void tellEach(Event event);

    std::vector<SyncListener *> m_listeners;
};
