#pragma once

#include "ResultRow.h"

#include "core/jobs/JobRunner.h"

#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

class Database;
class ErrorSink;

// The SQL search run off the calling thread, on a read-only connection of its
// own, for texts the engine may take long over. Each search replaces the one
// under way: a dropped search delivers nothing, not even its failures. The
// latest one delivers its rows, and reports its database failures to the sink,
// on the calling thread.
//
// The connection's LIKE is EngineLike, which answers as the engine's own in
// bounded time and stops inside a test: a dropped search stops within a few
// milliseconds, between the engine's steps or inside a LIKE, and lets go of its
// thread and its connection. Once the object is gone no search of it runs and
// nothing of them is delivered.
class BackgroundSearch : public QObject
{
    Q_OBJECT

public:
    explicit BackgroundSearch(ErrorSink *sink, QObject *parent = nullptr);
    // Drops the search under way and returns once every search has ended.
    ~BackgroundSearch() override;

    // Starts searching the file of db; the search under way is dropped. A reader
    // that cannot be opened is reported as the search's failure, with no rows.
    void Start(const Database &db, const QString &text, int segment);
    // Drops the search under way, without waiting for it.
    void Cancel();
    // Drops the search under way, and returns once it and every search dropped
    // before have let go of the file (no reader of this object holds a lock
    // then), or when bound has passed: true when they all have.
    [[nodiscard]] bool Stop(std::chrono::milliseconds bound);
    bool IsRunning() const { return m_runner.IsRunning(); }
    // The searches whose connection is still open, dropped ones included.
    int OpenReaders() const;

Q_SIGNALS:
    // The latest search has ended: its rows, in list order.
    void finished(const QList<ResultRow> &rows);

private:
    struct Job;
    void finish(const std::shared_ptr<Job> &job);

    ErrorSink *m_sink;
    JobRunner<Job> m_runner;
};
