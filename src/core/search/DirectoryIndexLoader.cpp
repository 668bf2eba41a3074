#include "DirectoryIndexLoader.h"

#include "core/storage/Database.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QMetaObject>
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
    auto job = std::make_shared<Job>();
    job->clock.start();
    m_job = job;
    std::shared_ptr<Database> reader;
    try {
        reader = db.openReader();
    } catch (...) {
        job->error = std::current_exception();
        QMetaObject::invokeMethod(this, [this, job] { finish(job); }, Qt::QueuedConnection);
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
        if (job->cancel.load() || !self)
            return;
        // Delivered on the loader's thread; a loader gone by then hears nothing.
        QMetaObject::invokeMethod(
            self.data(), [self, job] {
                if (self)
                    self->finish(job);
            },
            Qt::QueuedConnection);
    });
}

void DirectoryIndexLoader::Cancel()
{
    if (!m_job)
        return;
    m_job->cancel.store(true);
    m_job->future.waitForFinished();
    m_job.reset();
}

void DirectoryIndexLoader::finish(const std::shared_ptr<Job> &job)
{
    if (job != m_job || job->cancel.load())
        return;
    m_job.reset();
    if (job->error)
        Q_EMIT failed(job->error);
    else if (job->index)
        Q_EMIT loaded(job->index, job->clock.nsecsElapsed() / 1e6);
}
