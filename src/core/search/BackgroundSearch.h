#pragma once

#include "ResultRow.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class Database;
class ErrorSink;

// The SQL search run off the calling thread, on a read-only connection of its
// own, for texts the engine may take long over. Each search replaces the one
// under way: a dropped search is interrupted between the engine's steps and
// delivers nothing, not even its failures. The latest one delivers its rows, and
// reports its database failures to the sink, on the calling thread.
//
// Nothing interrupts the engine inside one LIKE test: a search dropped there
// lets go of its thread and its connection only when that test ends. Such
// threads belong to a pool of their own, which the program never waits for.
class BackgroundSearch : public QObject
{
    Q_OBJECT

public:
    explicit BackgroundSearch(ErrorSink *sink, QObject *parent = nullptr);
    ~BackgroundSearch() override;

    // Starts searching the file of db; the search under way is dropped. A reader
    // that cannot be opened is reported as the search's failure, with no rows.
    void Start(const Database &db, const QString &text, int segment);
    // Drops the search under way, without waiting for it.
    void Cancel();
    bool IsRunning() const { return m_job != nullptr; }

Q_SIGNALS:
    // The latest search has ended: its rows, in list order.
    void finished(const QList<ResultRow> &rows);

private:
    struct Job;
    void finish(const std::shared_ptr<Job> &job);

    ErrorSink *m_sink;
    std::shared_ptr<Job> m_job;
};
