#pragma once

#include "DirectoryIndex.h"

#include "core/jobs/JobRunner.h"

#include <QObject>
#include <QString>
#include <exception>
#include <memory>

class Database;

// Loads the directory index off the calling thread, on a read-only connection of
// its own, and delivers it back on the calling thread. Only the latest load
// delivers; a cancelled one delivers nothing. Once the loader is gone no load
// of it runs and nothing of them is delivered.
class DirectoryIndexLoader : public QObject
{
    Q_OBJECT

public:
    explicit DirectoryIndexLoader(QObject *parent = nullptr);
    // Drops a load under way and returns once every load has ended.
    ~DirectoryIndexLoader() override;

    // Starts a load from the file of db once the loads before have ended; a
    // load under way is dropped. Opening the reader happens here, so a failure
    // to open is delivered like any other.
    void Start(const Database &db);
    // Drops a load under way, without waiting for it: it stops at its next
    // step and lets go of the file.
    void Cancel();
    bool IsLoading() const { return m_runner.IsRunning(); }

    // What a failed load reports as its detail.
    static QString FailureDetail();

Q_SIGNALS:
    // ms: from Start to the index being ready.
    void loaded(std::shared_ptr<const DirectoryIndex> index, double ms);
    void failed(std::exception_ptr error);

private:
    struct Job;
    void finish(const std::shared_ptr<Job> &job);

    JobRunner<Job> m_runner;
};
