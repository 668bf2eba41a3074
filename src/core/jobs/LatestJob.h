#pragma once

#include <QMetaObject>
#include <QPointer>
#include <memory>
#include <utility>

// The one job of an owner whose outcome still counts, for work run off the
// owner's thread: each job begun replaces the one before, and only the latest,
// unless dropped, delivers, on the owner's thread. Job is the work's own state
// with an std::atomic_bool cancel, set when the job is dropped.
template <typename Job>
class LatestJob
{
public:
    // Drops the job under way and begins the next one, the only one that
    // delivers from now on.
    std::shared_ptr<Job> Begin()
    {
        Drop();
        m_job = std::make_shared<Job>();
        return m_job;
    }

    // Drops the job under way: it delivers nothing. Returns it, for an owner
    // that waits until its work has ended; null when none was under way.
    std::shared_ptr<Job> Drop()
    {
        if (!m_job)
            return nullptr;
        m_job->cancel.store(true);
        return std::exchange(m_job, nullptr);
    }

    const std::shared_ptr<Job> &Current() const { return m_job; }
    bool IsRunning() const { return m_job != nullptr; }

    // On the owner's thread, for a job handed back: true when it is the latest
    // and was not dropped. It is then no longer under way.
    bool Claim(const std::shared_ptr<Job> &job)
    {
        if (job != m_job || job->cancel.load())
            return false;
        m_job.reset();
        return true;
    }

    // From any thread, once the job's work has ended: hands the job to the
    // owner's finish on the owner's thread, which claims it there. A job
    // dropped by then, or an owner gone by then, hears nothing.
    template <typename Owner>
    static void Deliver(const QPointer<Owner> &owner, void (Owner::*finish)(const std::shared_ptr<Job> &),
                        const std::shared_ptr<Job> &job)
    {
        if (job->cancel.load() || !owner)
            return;
        QMetaObject::invokeMethod(
            owner.data(),
            [owner, finish, job] {
                if (owner)
                    (owner.data()->*finish)(job);
            },
            Qt::QueuedConnection);
    }

private:
    std::shared_ptr<Job> m_job;
};
