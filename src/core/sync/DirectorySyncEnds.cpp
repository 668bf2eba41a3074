// The ends of a sync run: completion, and every end that keeps the directory
// from before the run.
#include "CacheWriter.h"
#include "DirectorySync.h"
#include "SyncListener.h"
#include "SyncStatusText.h"

#include "core/errors/ErrorSink.h"
#include "core/errors/Exceptions.h"
#include "core/settings/SettingKeys.h"
#include "core/storage/Database.h"
#include "core/storage/PersonCount.h"

namespace {

const QString kPlace = QStringLiteral("APIContainerControl.CallAPItoCache");

} // namespace

DirectorySync::Outcome DirectorySync::Cancel(End end, const QString &message, const QString &kind,
                                             const QString &detail, const std::exception *error)
{
    // A fault in the pages of the resources before comes first; this
    // resource's own pages go with the run.
    StoreEarlierResources();
    // The run's transaction goes: the directory from before the run is whole again.
    DiscardPending();
    m_writer->Rollback();
    if (!m_tuning.transactionPerRun) {
        // Without a transaction the run has already replaced rows: none of them stays.
        m_writer->DeleteAll();
    }
    if (!message.isEmpty())
        ShowMessage(message);
    if (!kind.isEmpty() && m_env.errors)
        m_env.errors->HandleError(kind, detail, kPlace, error);
    EndKeepingDirectory(end);
    return Outcome::Cancelled;
}

bool DirectorySync::ReadersLetGo()
{
    // The one rule for every reader of the file, whoever opened it: a search,
    // the directory index, the count of persons. With a reader still reading,
    // the run's writes would wait for its lock, and could fail on it.
    return m_env.db->waitForReaders(m_tuning.readersLetGo);
}

void DirectorySync::EndStillRead()
{
    ShowMessage(QStringLiteral("The directory was not updated: it was still being read (by a search or the count "
                               "of records) and did not come free in time, so nothing was written. Please try "
                               "again."));
    SyncEnd ended{End::Refused, std::nullopt};
    try {
        ended = KeptDirectory(End::Refused);
    } catch (...) {
        // A directory that cannot be read now leaves the labels as they are;
        // the run is over all the same.
    }
    TellEnd(ended);
}

void DirectorySync::TellEnd(const SyncEnd &end)
{
    // Told once a run, even when a party fails on it: the others have heard it.
    m_endTold = true;
    m_listener.SyncEnded(end);
}

qint64 DirectorySync::RecountPersons()
{
    return PersonCount::CountNow(*m_env.db, m_env.errors);
}

void DirectorySync::Complete()
{
    // The run has completed: every party hears one end, completed, whatever
    // fails on the way. The failure then goes on to the caller as it is.
    std::exception_ptr failure;
    try {
        // The timestamp as stored.
        const QString timestamp = m_env.preferences.GetPref(SettingKeys::LastDataCacheTimestamp);
        const qint64 count = RecountPersons();
        m_listener.SyncCompleted(timestamp, count);
        TellEnd(SyncEnd{SyncEnd::Outcome::Completed, std::nullopt});
    } catch (...) {
        failure = std::current_exception();
    }
    if (!m_endTold) {
        // The completed event may not have reached every party: the end
        // carries the new directory.
        try {
            TellEnd(CompletedDirectory());
        } catch (...) {
            // The first failure is the one that goes on.
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

SyncEnd DirectorySync::CompletedDirectory() noexcept
{
    SyncEnd ended{SyncEnd::Outcome::Completed, std::nullopt};
    try {
        SyncEnd::Kept stored;
        stored.timestamp = m_env.preferences.GetPref(SettingKeys::LastDataCacheTimestamp);
        try {
            stored.personCount = RecountPersons();
        } catch (...) {
            // Counts 0, as a count that failed does.
        }
        ended.kept = stored;
    } catch (...) {
        // The labels keep what they show.
    }
    return ended;
}

bool DirectorySync::NothingCached()
{
    return m_env.db
               ->scalar(QStringLiteral("SELECT NOT (EXISTS (SELECT 1 FROM people) OR EXISTS (SELECT 1 FROM courses) "
                                       "OR EXISTS (SELECT 1 FROM classes))"))
               .toInt()
        != 0;
}

SyncEnd DirectorySync::KeptDirectory(End end)
{
    SyncEnd ended;
    ended.outcome = end;
    SyncEnd::Kept kept;
    kept.timestamp = m_env.preferences.GetPref(SettingKeys::LastDataCacheTimestamp);
    kept.personCount = RecountPersons();
    kept.nothingCached = kept.personCount == 0 && NothingCached();
    ended.kept = kept;
    return ended;
}

void DirectorySync::EndKeepingDirectory(End end)
{
    TellEnd(KeptDirectory(end));
}

void DirectorySync::ResetToIdle() noexcept
{
    if (m_endTold)
        return;
    try {
        SyncEnd ended{SyncEnd::Outcome::Failed, std::nullopt};
        try {
            ended = KeptDirectory(End::Failed);
        } catch (...) {
            // A directory that cannot be read now leaves the labels as they
            // are; the run is over all the same.
        }
        TellEnd(ended);
    } catch (...) {
        // The failure that brought the run here is the one reported.
    }
}

void DirectorySync::TellFailure(const std::exception_ptr &failure) noexcept
{
    try {
        QString why;
        bool reported = false;
        try {
            std::rethrow_exception(failure);
        } catch (const AppException &e) {
            why = e.message();
            reported = true;
        } catch (const std::exception &e) {
            why = QString::fromUtf8(e.what());
            reported = true;
        } catch (...) {
            why = QStringLiteral("an error of an unknown kind");
        }
        // With reporting on, the program's report of the error tells the user.
        if (reported && m_env.preferences.IsOn(SettingKeys::ErrorReporting))
            return;
        QString text = QStringLiteral("The directory was not updated. ") + m_stage + QStringLiteral(" failed: ") + why;
        if (!NothingCached()) {
            QString kept = SyncStatusText::KeptDirectory(m_env.preferences.GetPref(SettingKeys::LastDataCacheTimestamp));
            kept[0] = kept[0].toUpper();
            text += QStringLiteral("\n\n") + kept + QStringLiteral(" is still in use.");
        }
        m_env.message(text);
    } catch (...) {
        // The error goes on to the program's report all the same.
    }
}
