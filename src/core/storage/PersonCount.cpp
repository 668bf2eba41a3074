/*
 * Counts the rows of the people table for whatever connection the Connection callable returns now,
 * and keeps that count tied to the connection it was taken on. CountSoon runs a job on a
 * one-thread pool over a separate reader connection, and finish brings the result back, reports
 * any failure to the sink and emits counted. Value returns a kept count, waits for a running job
 * on the current connection, or else recounts at once. A kept count or a job only counts while its
 * source is still the current connection.
 */
#include "PersonCount.h"

#include "Database.h"
#include "ReportedStatement.h"

#include "core/errors/ErrorSink.h"
#include "core/errors/Exceptions.h"

#include <atomic>
#include <sqlite3.h>

namespace {

// The count, and the statement its failure's report names.
const ReportedStatement kCount{QStringLiteral("SELECT COUNT(*) FROM people"), QStringLiteral("SELECT * FROM people")};

qint64 count(Database &db)
{
    Statement statement = db.prepare(kCount.sql);
    // When step yields no row the count is 0.
    return statement.step() ? statement.int64(0) : 0;
}

} // namespace

// One background count. cancel is polled by the reader's progress handler; source is weak, so the
// job does not keep a closed connection alive; count or error carry the result to finish.
struct PersonCount::Job
{
    std::atomic_bool cancel{false};
    std::weak_ptr<Database> source;
    qint64 count = 0;
    std::exception_ptr error;
    // The reader could not be opened: the count is taken on the connection itself.
    bool noReader = false;
};

PersonCount::PersonCount(Connection connection, ErrorSink *sink, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_sink(sink)
    , m_runner(&m_thread, [this](const std::shared_ptr<Job> &job) { finish(job); })
{
    // At most one count runs on the pool at a time.
    m_thread.setMaxThreadCount(1);
}

PersonCount::~PersonCount() = default;

QString PersonCount::FailureDetail()
{
    return kCount.reportText;
}

QString PersonCount::FailurePlace()
{
    return QStringLiteral("Window1.GetCachedRecordCount");
}

std::optional<qint64> PersonCount::Kept() const
{
    const std::shared_ptr<Database> db = m_connection();
    // A count kept for another connection, or for one since released (whose weak pointer gives
    // null), is not returned.
    if (!m_count || !db || m_source.lock() != db)
        return std::nullopt;
    return m_count;
}

bool PersonCount::IsCounting() const
{
    const std::shared_ptr<Database> db = m_connection();
    const std::shared_ptr<Job> &job = m_runner.Current();
    return job && db && job->source.lock() == db;
}

qint64 PersonCount::Value()
{
    if (const std::optional<qint64> kept = Kept())
        return *kept;
    if (IsCounting()) {
        // After Settle, Kept is asked again; when it still has nothing, for instance because
        // finish ignored the job, the count is taken here instead.
        m_runner.Settle();
        if (const std::optional<qint64> kept = Kept())
            return *kept;
    }
    return Recount();
}

void PersonCount::CountSoon()
{
    Cancel();
    const std::shared_ptr<Database> db = m_connection();
    if (!db || !db->isConnected())
        return;
    const std::shared_ptr<Job> job = m_runner.Begin();
    job->source = db;
    std::shared_ptr<Database> reader;
    try {
        // The count needs its own reader connection to run off this thread; when it cannot be
        // opened, the job is delivered at once and finish counts on the connection itself.
        reader = db->openReader();
    } catch (...) {
        job->noReader = true;
        m_runner.Deliver(job);
        return;
    }
    // The lambda holds the reader. The progress handler runs every 1000 engine instructions, and a
    // nonzero return, once cancel is set, stops the statement.
    m_runner.Run(job, [job, reader] {
        // A dropped count stops at the engine's next steps.
        sqlite3_progress_handler(
            reader->handle(), 1000, [](void *cancel) { return static_cast<std::atomic_bool *>(cancel)->load() ? 1 : 0; },
            &job->cancel);
        // A failure is stored in the job, not thrown on the pool thread; finish reports it.
        try {
            job->count = count(*reader);
        } catch (...) {
            job->error = std::current_exception();
        }
        reader->close();
    });
}

qint64 PersonCount::Recount()
{
    Cancel();
    const std::shared_ptr<Database> db = m_connection();
    // Unlike CountSoon, which just returns, having no connection here is an error thrown to the
    // caller.
    if (!db)
        throw NilObjectException(QStringLiteral("The local database is absent."));
    const qint64 n = countOn(*db);
    keep(db, n);
    return n;
}

void PersonCount::Cancel()
{
    m_runner.Drop();
}

void PersonCount::Keep(qint64 count)
{
    Cancel();
    if (const std::shared_ptr<Database> db = m_connection())
        keep(db, count);
    else
        Forget();
}

void PersonCount::Forget()
{
    Cancel();
    m_count.reset();
    m_source.reset();
}

void PersonCount::finish(const std::shared_ptr<Job> &job)
{
    const std::shared_ptr<Database> source = job->source.lock();
    // A job whose connection was since released or replaced is ignored, so its count never stands
    // for another file.
    if (!source || source != m_connection())
        return;
    qint64 n = job->count;
    if (job->noReader)
        n = countOn(*source);
    else if (job->error) {
        report(m_sink, job->error);
        // A failed background count is reported and kept as 0, as CountNow does.
        n = 0;
    }
    keep(source, n);
    Q_EMIT counted(n);
}

void PersonCount::keep(const std::shared_ptr<Database> &source, qint64 count)
{
    m_source = source;
    m_count = count;
}

qint64 PersonCount::countOn(Database &db)
{
    return CountNow(db, m_sink);
}

qint64 PersonCount::CountNow(Database &db, ErrorSink *sink)
{
    try {
        return count(db);
    } catch (const DatabaseException &) {
        report(sink, std::current_exception());
        return 0;
    }
}

void PersonCount::report(ErrorSink *sink, std::exception_ptr error)
{
    // Without a sink, failures are dropped.
    if (!sink)
        return;
    try {
        // Rethrowing sorts the stored error by type; one matching none of the three catches leaves
        // report as an exception.
        std::rethrow_exception(error);
    } catch (const DatabaseException &e) {
        sink->HandleError(QStringLiteral("DatabaseException"), FailureDetail(), FailurePlace(), &e);
    } catch (const AppException &e) {
        sink->HandleError(e.className(), FailureDetail(), FailurePlace(), &e);
    } catch (const std::exception &e) {
        sink->HandleError(QStringLiteral("RuntimeException"), FailureDetail(), FailurePlace(), &e);
    }
}
