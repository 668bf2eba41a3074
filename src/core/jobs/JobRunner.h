#pragma once

#include "HoldCount.h"

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

// Work that an owner runs off its own thread, of which only the latest job
// counts. Each job begun replaces the one before, which is dropped: its cancel
// flag is set, and it delivers nothing. The latest job, unless dropped, is
// delivered to the owner's finish on the thread that made the runner (the
// owner's) once its work has ended.
//
// The runner knows every work it has started until that work has ended,
// dropped ones included; a work ends after its own state (a reader of a file,
// say) is gone and its job is handed on. The owner can wait for them, with a
// bound; the runner's destructor waits for them without one, and discards what
// they handed on, so that no work outlives its owner and no delivery can reach
// an owner that is gone.
//
// Job is the work's state, with an std::atomic_bool cancel. The owner's thread
// alone calls the runner.
template <typename Job>
class JobRunner
{
public:
    using Finish = std::function<void(const std::shared_ptr<Job> &)>;

    // Works run on pool, which outlives the runner; each job delivered is
    // handed to finish.
    JobRunner(QThreadPool *pool, Finish finish)
        : m_pool(pool)
        , m_finish(std::move(finish))
        , m_receiver(std::make_unique<QObject>())
    {
    }

    ~JobRunner()
    {
        Drop();
        m_works->WaitForNone();
        // The deliveries still queued go with the receiver.
        m_receiver.reset();
    }

    JobRunner(const JobRunner &) = delete;
    JobRunner &operator=(const JobRunner &) = delete;

    // Drops the job under way and begins the next one, the only one that
    // delivers from now on.
    std::shared_ptr<Job> Begin()
    {
        Drop();
        m_job = std::make_shared<Job>();
        return m_job;
    }

    // Runs work for job off this thread; once it has returned, and its
    // captures are gone, job is delivered unless it was dropped meanwhile.
    void Run(std::shared_ptr<Job> job, std::function<void()> work)
    {
        m_works->Take();
        m_pool->start([this, job = std::move(job), work = std::move(work), works = m_works,
                       receiver = m_receiver.get()]() mutable {
            try {
                work();
            } catch (...) {
                // A work reports its own failures through its job; whatever
                // escapes it is not let end the work without its count.
            }
            work = nullptr;
            if (!job->cancel.load())
                post(receiver, std::move(job));
            works->Release();
        });
    }

    // Delivers job, for which no work runs (it failed before it could start),
    // on a later turn of this thread's event loop.
    void Deliver(std::shared_ptr<Job> job) { post(m_receiver.get(), std::move(job)); }

    // Drops the job under way, if any: it delivers nothing.
    void Drop()
    {
        if (m_job)
            std::exchange(m_job, nullptr)->cancel.store(true);
    }

    // The job under way: begun, and neither delivered nor dropped.
    const std::shared_ptr<Job> &Current() const { return m_job; }
    bool IsRunning() const { return m_job != nullptr; }

    // The works that have not ended, dropped ones included.
    int Working() const { return m_works->Count(); }
    // Returns once every work has ended, or when bound has passed: true when
    // they all have. Whatever they deliver is queued by then.
    [[nodiscard]] bool WaitForAll(std::chrono::milliseconds bound) const { return m_works->WaitForNone(bound); }
    // Returns once every work has ended, however long that takes.
    void WaitForAll() const { m_works->WaitForNone(); }

    // Waits until every work has ended, then delivers the job under way here
    // and now; its queued delivery then finds nothing to do.
    void Settle()
    {
        m_works->WaitForNone();
        const std::shared_ptr<Job> job = m_job;
        if (job)
            deliver(job);
    }

private:
    // From any thread: hands job to the owner's thread. The receiver lives as
    // long as the runner, and a work posts before it ends.
    void post(QObject *receiver, std::shared_ptr<Job> job)
    {
        QMetaObject::invokeMethod(
            receiver, [this, job = std::move(job)] { deliver(job); }, Qt::QueuedConnection);
    }

    // On the owner's thread: the job is delivered when it is the latest and
    // was not dropped; it is then no longer under way.
    void deliver(const std::shared_ptr<Job> &job)
    {
        if (job != m_job || job->cancel.load())
            return;
        m_job.reset();
        m_finish(job);
    }

    QThreadPool *m_pool;
    Finish m_finish;
    std::shared_ptr<Job> m_job;
    const std::shared_ptr<HoldCount> m_works = std::make_shared<HoldCount>();
    // Lives on the owner's thread; what is posted to it runs there.
    std::unique_ptr<QObject> m_receiver;
};
