#include "BackgroundSearch.h"

#include "DirectorySearch.h"

#include "core/errors/ErrorSink.h"
#include "core/storage/Database.h"

#include <QMetaObject>
#include <QPointer>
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

// A pool apart: a search the engine holds inside one LIKE keeps its thread, and
// the index loader and the scans must not wait behind it. Never destroyed, so
// that leaving the program never waits for such a search either.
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
{
}

BackgroundSearch::~BackgroundSearch()
{
    Cancel();
}

void BackgroundSearch::Start(const Database &db, const QString &text, int segment)
{
    Cancel();
    auto job = std::make_shared<Job>();
    job->text = text;
    job->segment = segment;
    m_job = job;
    std::shared_ptr<Database> reader;
    try {
        reader = db.openReader();
    } catch (...) {
        // Held as a failure of the search's first statement.
        const int first = DirectorySearch::CoversPersons(segment) ? 0 : DirectorySearch::CoversCourses(segment) ? 1 : 2;
        const QString statement = first == 0 ? DirectorySearch::PersonStatementText(segment)
            : first == 1                     ? DirectorySearch::CourseStatementText()
                                             : DirectorySearch::ClassStatementText();
        job->failures.HandleError(QStringLiteral("DatabaseException"), statement,
                                  QStringLiteral("Window1.SearchChanged"), nullptr);
        QMetaObject::invokeMethod(this, [this, job] { finish(job); }, Qt::QueuedConnection);
        return;
    }
    sqlite3_progress_handler(reader->handle(), 256, interruptWhenCancelled, &job->cancel);
    QPointer<BackgroundSearch> self(this);
    searchPool()->start([job, reader, self] {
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
        if (job->cancel.load() || !self)
            return;
        // Delivered on the caller's thread; an owner gone by then hears nothing.
        QMetaObject::invokeMethod(
            self.data(), [self, job] {
                if (self)
                    self->finish(job);
            },
            Qt::QueuedConnection);
    });
}

void BackgroundSearch::Cancel()
{
    if (!m_job)
        return;
    m_job->cancel.store(true);
    m_job.reset();
}

void BackgroundSearch::finish(const std::shared_ptr<Job> &job)
{
    if (job != m_job || job->cancel.load())
        return;
    m_job.reset();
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
