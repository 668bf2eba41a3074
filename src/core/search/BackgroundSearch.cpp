#include "BackgroundSearch.h"

#include "DirectorySearch.h"
#include "EngineLike.h"

#include "core/errors/ErrorSink.h"
#include "core/errors/Exceptions.h"
#include "core/storage/Database.h"

#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <sqlite3.h>

namespace {

// Failures of a search, kept until it is known whether the search still counts.
class HeldFailures : public ErrorSink
{
public:
    struct Failure
    {
        QString kind, detail, place;
        std::exception_ptr error;
    };

    void HandleError(const QString &kind, const QString &detail, const QString &place,
                     const std::exception *) override
    {
        // Called from inside the handler of the failure.
        failures.push_back({kind, detail, place, std::current_exception()});
    }

    std::vector<Failure> failures;
};

// A pool apart, so that the index loader and the scans never wait behind a
// search. Never destroyed: leaving the program waits for no search.
QThreadPool *searchPool()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(4);
        return created;
    }();
    return pool;
}

// Asked by the engine every few hundred steps; non-zero interrupts the statement.
int interruptWhenCancelled(void *cancel)
{
    return static_cast<const std::atomic_bool *>(cancel)->load() ? 1 : 0;
}

} // namespace

// The connections of the searches still open, counted across threads.
struct BackgroundSearch::Readers
{
    std::mutex mutex;
    std::condition_variable closed;
    int open = 0;
};

struct BackgroundSearch::Job
{
    std::atomic_bool cancel{false};
    QString text;
    int segment = 0;
    QList<ResultRow> rows;
    HeldFailures failures;
};

BackgroundSearch::BackgroundSearch(ErrorSink *sink, QObject *parent)
    : QObject(parent)
    , m_sink(sink)
    , m_readers(std::make_shared<Readers>())
{
}

BackgroundSearch::~BackgroundSearch()
{
    Cancel();
}

void BackgroundSearch::Start(const Database &db, const QString &text, int segment)
{
    const std::shared_ptr<Job> job = m_latest.Begin();
    job->text = text;
    job->segment = segment;
    std::shared_ptr<Database> reader;
    try {
        reader = db.openReader();
        // The LIKE that stops when the search is dropped.
        const int installed = EngineLike::Install(reader->handle(), &job->cancel);
        if (installed != SQLITE_OK)
            throw DatabaseException(installed, QString::fromUtf8(sqlite3_errmsg(reader->handle())),
                                    QString::fromUtf8(sqlite3_errstr(installed)));
    } catch (...) {
        // Held as a failure of the search's first statement.
        const int first = DirectorySearch::CoversPersons(segment) ? 0 : DirectorySearch::CoversCourses(segment) ? 1 : 2;
        const QString statement = first == 0 ? DirectorySearch::PersonStatementText(segment)
            : first == 1                     ? DirectorySearch::CourseStatementText()
                                             : DirectorySearch::ClassStatementText();
        job->failures.HandleError(QStringLiteral("DatabaseException"), statement,
                                  QStringLiteral("Window1.SearchChanged"), nullptr);
        LatestJob<Job>::Deliver(QPointer(this), &BackgroundSearch::finish, job);
        return;
    }
    sqlite3_progress_handler(reader->handle(), 256, interruptWhenCancelled, &job->cancel);
    {
        const std::lock_guard lock(m_readers->mutex);
        ++m_readers->open;
    }
    QPointer<BackgroundSearch> self(this);
    searchPool()->start([job, reader, self, readers = m_readers] {
        if (!job->cancel.load()) {
            DirectorySearch search(reader.get(), &job->failures);
            try {
                job->rows = search.Search(job->text, job->segment);
            } catch (...) {
                // Only a missing connection throws past the search: not the case here.
            }
        }
        sqlite3_progress_handler(reader->handle(), 0, nullptr, nullptr);
        reader->close();
        {
            const std::lock_guard lock(readers->mutex);
            --readers->open;
        }
        readers->closed.notify_all();
        LatestJob<Job>::Deliver(self, &BackgroundSearch::finish, job);
    });
}

void BackgroundSearch::Cancel()
{
    m_latest.Drop();
}

void BackgroundSearch::Stop()
{
    Cancel();
    // A dropped search stops within milliseconds; the bound only keeps a
    // machine that has stalled from holding the program for good.
    std::unique_lock lock(m_readers->mutex);
    m_readers->closed.wait_for(lock, std::chrono::seconds(10), [this] { return m_readers->open == 0; });
}

int BackgroundSearch::OpenReaders() const
{
    const std::lock_guard lock(m_readers->mutex);
    return m_readers->open;
}

void BackgroundSearch::finish(const std::shared_ptr<Job> &job)
{
    if (!m_latest.Claim(job))
        return;
    if (m_sink) {
        for (const HeldFailures::Failure &failure : job->failures.failures) {
            if (!failure.error) {
                m_sink->HandleError(failure.kind, failure.detail, failure.place, nullptr);
                continue;
            }
            try {
                std::rethrow_exception(failure.error);
            } catch (const std::exception &e) {
                m_sink->HandleError(failure.kind, failure.detail, failure.place, &e);
            } catch (...) {
                m_sink->HandleError(failure.kind, failure.detail, failure.place, nullptr);
            }
        }
    }
    Q_EMIT finished(job->rows);
}
