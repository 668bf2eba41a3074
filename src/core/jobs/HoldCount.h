#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// How many hold something at the moment (works under way, readers of a file
// still open), counted across threads, with a wait until none holds.
class HoldCount
{
public:
    HoldCount() = default;
    HoldCount(const HoldCount &) = delete;
    HoldCount &operator=(const HoldCount &) = delete;

    // One more holds.
    void Take();
    // One has let go; those waiting learn of it once none holds.
    void Release();
    int Count() const;

    // Returns once none holds, or when bound has passed: true when none holds.
    [[nodiscard]] bool WaitForNone(std::chrono::milliseconds bound) const;
    // Returns once none holds, however long that takes.
    void WaitForNone() const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_noneHolds;
    int m_count = 0;
};
