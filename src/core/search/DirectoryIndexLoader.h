#pragma once

#include "DirectoryIndex.h"

#include "core/jobs/LatestJob.h"

#include <QObject>
#include <QString>
#include <exception>
#include <memory>

class Database;

// Loads the directory index off the calling thread, on a read-only connection of
// its own, and delivers it back on the calling thread. Only the latest load
// delivers; a cancelled one delivers nothing.
class DirectoryIndexLoader : public QObject
{
    Q_OBJECT

public:
    explicit DirectoryIndexLoader(QObject *parent = nullptr);
    ~DirectoryIndexLoader() override;

    // Starts a load from the file of db; a load under way is dropped. Opening the
    // reader happens here, so a failure to open is delivered like any other.
    void Start(const Database &db);
    // Drops a load under way and waits until its reader has let go of the file.
    void Cancel();
    bool IsLoading() const { return m_latest.IsRunning(); }

    // What a failed load reports as its detail.
    static QString FailureDetail();

Q_SIGNALS:
    // ms: from Start to the index being ready.
    void loaded(std::shared_ptr<const DirectoryIndex> index, double ms);
    void failed(std::exception_ptr error);

private:
    struct Job;
    void finish(const std::shared_ptr<Job> &job);

    LatestJob<Job> m_latest;
};
