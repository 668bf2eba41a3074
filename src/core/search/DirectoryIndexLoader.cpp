#include "DirectoryIndexLoader.h"

#include "core/storage/Database.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QPointer>
#include <QtConcurrent>

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

struct DirectoryIndexLoader::Job
{
    std::atomic_bool cancel{false};
    QElapsedTimer clock;
    QFuture<void> future;
    std::shared_ptr<const DirectoryIndex> index;
    std::exception_ptr error;
};

DirectoryIndexLoader::DirectoryIndexLoader(QObject *parent)
    : QObject(parent)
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

DirectoryIndexLoader::~DirectoryIndexLoader()
{
    Cancel();
}

QString DirectoryIndexLoader::FailureDetail()
{
    return DirectoryIndex::PersonLoadText() + QStringLiteral("; ") + DirectoryIndex::CourseLoadText()
        + QStringLiteral("; ") + DirectoryIndex::ClassLoadText();
}

void DirectoryIndexLoader::Start(const Database &db)
{
    Cancel();
    const std::shared_ptr<Job> job = m_latest.Begin();
    job->clock.start();
    std::shared_ptr<Database> reader;
    try {
        reader = db.openReader();
    } catch (...) {
        job->error = std::current_exception();
        LatestJob<Job>::Deliver(QPointer(this), &DirectoryIndexLoader::finish, job);
        return;
    }
    QPointer<DirectoryIndexLoader> self(this);
    job->future = QtConcurrent::run([job, reader, self] {
        try {
            job->index = DirectoryIndex::Load(*reader, &job->cancel);
        } catch (...) {
            job->error = std::current_exception();
        }
        reader->close();
        LatestJob<Job>::Deliver(self, &DirectoryIndexLoader::finish, job);
    });
}

void DirectoryIndexLoader::Cancel()
{
    if (const std::shared_ptr<Job> dropped = m_latest.Drop())
        dropped->future.waitForFinished();
}

void DirectoryIndexLoader::finish(const std::shared_ptr<Job> &job)
{
    if (!m_latest.Claim(job))
        return;
    if (job->error)
        Q_EMIT failed(job->error);
    else if (job->index)
        Q_EMIT loaded(job->index, job->clock.nsecsElapsed() / 1e6);
}
