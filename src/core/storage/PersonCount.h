#pragma once

#include "core/jobs/JobRunner.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>

class Database;
class ErrorSink;

// The number of persons in the cached directory (the rows of people), kept
// where the directory changes so that reading it costs nothing however large
// the directory is: counted off the main thread when a file is opened, and
// again at each end of a sync (the sync's own count is kept). The directory
// changes nowhere else. A count is kept for the connection it was taken on:
// once another connection is in use (the file set aside and a new one started)
// it is taken anew. Once the object is gone no count of it runs and nothing of
// one is delivered.
class PersonCount : public QObject
{
    Q_OBJECT

public:
    // The connection the program works on now; null when none is open.
    using Connection = std::function<std::shared_ptr<Database>()>;

    // A failed count is reported to sink (none: not reported).
    PersonCount(Connection connection, ErrorSink *sink, QObject *parent = nullptr);
    // Drops a count under way and returns once every count has ended.
    ~PersonCount() override;

    // The count for the connection in use: the one kept; while a count of a
    // file just opened is under way, that count once it has arrived; when none
    // is kept, one taken now. 0 after a reported database failure. Throws
    // NilObjectException without a connection.
    qint64 Value();
    // The count kept for the connection in use, without waiting or counting.
    std::optional<qint64> Kept() const;
    // True while a count of the connection in use runs off this thread.
    bool IsCounting() const;

    // A file has just been opened: its persons are counted off this thread,
    // on a reader of its own; counted() tells when the count has arrived.
    void CountSoon();
    // Counts now, on this thread, and keeps the count. A count under way is
    // dropped.
    qint64 Recount();

    // Drops a count under way, without waiting for it: it delivers nothing,
    // and its reader lets go of the file as soon as the engine allows.
    void Cancel();
    // The directory of the connection in use has changed and holds count
    // persons, as the one who changed it counted: that count is kept.
    void Keep(qint64 count);
    // The directory has changed without being counted: nothing is kept, and
    // the next Value counts.
    void Forget();

    // Counts the persons on db now, without keeping the count; reports a
    // database failure to sink and gives 0.
    static qint64 CountNow(Database &db, ErrorSink *sink);

    // How a failed count is reported.
    static QString FailureDetail();
    static QString FailurePlace();

Q_SIGNALS:
    // A count taken off the thread has arrived: Kept() holds it.
    void counted(qint64 count);

private:
    struct Job;
    void finish(const std::shared_ptr<Job> &job);
    void keep(const std::shared_ptr<Database> &source, qint64 count);
    // Counts on db; reports a failure and gives 0.
    qint64 countOn(Database &db);
    static void report(ErrorSink *sink, std::exception_ptr error);

    Connection m_connection;
    ErrorSink *m_sink;
    // A thread of its own: the shared pool's threads stay free for the
    // directory index, which is read at the same time.
    QThreadPool m_thread;
    JobRunner<Job> m_runner;
    std::optional<qint64> m_count;
    // The connection the count was taken on; another one makes it useless.
    std::weak_ptr<Database> m_source;
};
