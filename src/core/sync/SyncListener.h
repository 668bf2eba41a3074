#pragma once

#include <QString>

#include <optional>

// How a sync run that was started ended.
struct SyncEnd
{
    enum class Outcome {
        Completed, // the new directory is stored with its timestamp (a step after that may have failed)
        Canceled,  // the cancel key
        Refused,   // a refused API user, or a resource's first request that failed
        Failed,    // an error the run does not handle
    };
    // The directory in use when the run ended: after a run that did not
    // complete, the one from before the run; after a completed run whose
    // completed event may not have reached every party, the new one.
    struct Kept
    {
        // The time of the last completed run, as stored ("Never" before the first).
        QString timestamp;
        qint64 personCount = 0;
        // No row in any of the cache tables: there is no directory to speak of
        // (told only by the ends that keep the directory).
        bool nothingCached = false;
    };

    Outcome outcome = Outcome::Completed;
    // Absent after a completion whose completed event reached every party, and
    // when the directory could not be read: the status labels then keep what
    // they show.
    std::optional<Kept> kept;

    // The tables hold the directory this run stored. Parties treat the
    // directory as new from here on, also when a step after the store failed.
    bool Replaced() const { return outcome == Outcome::Completed; }
    // The state without data: nothing was ever cached and the run was
    // cancelled (a failure leaves the labels as they were before it began).
    bool ShowsNoData() const
    {
        return kept && kept->nothingCached && outcome != Outcome::Failed && outcome != Outcome::Completed;
    }
};

// What a directory sync tells those that show it, in this order: started, then
// for each resource "loading" and progress, then completed (only when it did),
// then ended. Notifications only; each one has nothing to do by default.
class SyncListener
{
public:
    virtual ~SyncListener() = default;

    // The run is busy; steps is the number of progress steps of a whole run.
    virtual void SyncStarted(int steps) { Q_UNUSED(steps); }
    // A resource's requests are about to go out.
    virtual void ResourceLoading(const QString &resourceKey) { Q_UNUSED(resourceKey); }
    // The steps done so far; may pass the run's steps (a bar then shows itself full).
    virtual void SyncProgress(int done) { Q_UNUSED(done); }
    // The new directory is stored, with the timestamp the run wrote, and holds
    // personCount person records.
    virtual void SyncCompleted(const QString &timestamp, qint64 personCount)
    {
        Q_UNUSED(timestamp);
        Q_UNUSED(personCount);
    }
    // The run is over: nothing is busy any more.
    virtual void SyncEnded(const SyncEnd &end) { Q_UNUSED(end); }
};
