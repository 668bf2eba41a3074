#pragma once

#include "SyncListener.h"

class PersonCount;

// The program's count of persons as a party of a sync: a count under way is
// dropped when the sync starts, so that its reader lets go before the sync
// writes, and the count the sync's end tells is the one kept.
class PersonCountListener : public SyncListener
{
public:
    explicit PersonCountListener(PersonCount &count);

    void SyncStarted(int steps) override;
    void SyncCompleted(const QString &timestamp, qint64 personCount) override;
    void SyncEnded(const SyncEnd &end) override;

private:
    PersonCount &m_count;
};
