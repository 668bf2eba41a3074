#include "BackgroundSearch.h"

#include "DirectorySearch.h"
#include "EngineLike.h"

#include "core/errors/ErrorSink.h"
#include "core/errors/Exceptions.h"
#include "core/storage/Database.h"

#include <QThreadPool>
#include <atomic>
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
// search. Never destroyed: each owner waits for its own searches.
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
    , m_runner(searchPool(), [this](const std::shared_ptr<Job> &job) { finish(job); })
{
}

BackgroundSearch::~BackgroundSearch() = default;

void BackgroundSearch::Start(const Database &db, const QString &text, int segment)
{
    const std::shared_ptr<Job> job = m_runner.Begin();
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
        m_runner.Deliver(job);
        return;
    }
    sqlite3_progress_handler(reader->handle(), 256, interruptWhenCancelled, &job->cancel);
    m_runner.Run(job, [job, reader] {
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
    });
}

void BackgroundSearch::Cancel()
{
    m_runner.Drop();
}

bool BackgroundSearch::Stop(std::chrono::milliseconds bound)
{
    Cancel();
    return m_runner.WaitForAll(bound);
}

int BackgroundSearch::OpenReaders() const
{
    // A search holds its reader from its start to the end of its work.
    return m_runner.Working();
}

void BackgroundSearch::finish(const std::shared_ptr<Job> &job)
{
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
