#include "DirectoryIndexLoader.h"

#include "core/storage/Database.h"

#include <QElapsedTimer>
#include <QThreadPool>

#include <atomic>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

struct DirectoryIndexLoader::Job
{
    std::atomic_bool cancel{false};
    QElapsedTimer clock;
    std::shared_ptr<const DirectoryIndex> index;
    std::exception_ptr error;
};

DirectoryIndexLoader::DirectoryIndexLoader(QObject *parent)
    : QObject(parent)
    , m_runner(QThreadPool::globalInstance(), [this](const std::shared_ptr<Job> &job) { finish(job); })
{
#if defined(__GLIBC__)
    // A load builds buffers of many megabytes on many threads. Left to the
    // allocator's own threshold they come from its per-thread heaps, which keep
    // them once freed: every reload would leave the size of an index behind.
    // Mapped from the system instead, they go back to it when freed.
    static std::once_flag largeBuffersMapped;
    std::call_once(largeBuffersMapped, [] { mallopt(M_MMAP_THRESHOLD, 1 << 20); });
#endif
}

DirectoryIndexLoader::~DirectoryIndexLoader() = default;

QString DirectoryIndexLoader::FailureDetail()
{
    return DirectoryIndex::PersonLoadText() + QStringLiteral("; ") + DirectoryIndex::CourseLoadText()
        + QStringLiteral("; ") + DirectoryIndex::ClassLoadText();
}

void DirectoryIndexLoader::Start(const Database &db)
{
    // One load at a time: each holds a whole index while it builds it.
    Cancel();
    m_runner.WaitForAll();
    const std::shared_ptr<Job> job = m_runner.Begin();
    job->clock.start();
    std::shared_ptr<Database> reader;
    try {
        reader = db.openReader();
    } catch (...) {
        job->error = std::current_exception();
        m_runner.Deliver(job);
        return;
    }
    m_runner.Run(job, [job, reader] {
        try {
            job->index = DirectoryIndex::Load(*reader, &job->cancel);
        } catch (...) {
            job->error = std::current_exception();
        }
        reader->close();
    });
}

void DirectoryIndexLoader::Cancel()
{
    m_runner.Drop();
}

void DirectoryIndexLoader::finish(const std::shared_ptr<Job> &job)
{
    if (job->error)
        Q_EMIT failed(job->error);
    else if (job->index)
        Q_EMIT loaded(job->index, job->clock.nsecsElapsed() / 1e6);
}
