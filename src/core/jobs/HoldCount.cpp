/*
 * Keeps one count behind a mutex, with a condition variable that wakes every waiter when a release
 * brings the count to zero; each wait rechecks the count under the lock, so a spurious wakeup or a
 * Take that comes first keeps it waiting.
 */
#include "HoldCount.h"

void HoldCount::Take()
{
    const std::lock_guard lock(m_mutex);
    ++m_count;
}

void HoldCount::Release()
{
    bool noneHolds = false;
    {
        const std::lock_guard lock(m_mutex);
        noneHolds = --m_count == 0;
    }
    // Notifies after the lock is released, so woken waiters do not at once block on the mutex
    // again.
    if (noneHolds)
        m_noneHolds.notify_all();
}

int HoldCount::Count() const
{
    const std::lock_guard lock(m_mutex);
    return m_count;
}

bool HoldCount::WaitForNone(std::chrono::milliseconds bound) const
{
    std::unique_lock lock(m_mutex);
    return m_noneHolds.wait_for(lock, bound, [this] { return m_count == 0; });
}

void HoldCount::WaitForNone() const
{
    std::unique_lock lock(m_mutex);
    m_noneHolds.wait(lock, [this] { return m_count == 0; });
}
