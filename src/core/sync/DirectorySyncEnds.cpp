// The ends of a sync run: completion, and every end that keeps the directory
// from before the run.
#include "CacheWriter.h"
#include "DataCacheText.h"
#include "DirectorySync.h"
#include "SearchWindowLink.h"
#include "SyncView.h"

#include "core/errors/ErrorSink.h"
#include "core/errors/Exceptions.h"
#include "core/search/RebuildListener.h"
#include "core/settings/SettingKeys.h"
#include "core/storage/Database.h"

namespace {

const QString kPlace = QStringLiteral("APIContainerControl.CallAPItoCache");
const QString kPersonRecords = QStringLiteral("Person Records: ");

// "the directory of <timestamp>", as the end of a run names the one kept.
QString keptDirectory(const QString &timestamp)
{
    if (timestamp.isEmpty() || timestamp.compare(QLatin1String("Never"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("the directory cached before");
    return QStringLiteral("the directory of ") + timestamp;
}

} // namespace

QString DirectorySync::DataCacheText(const QString &state)
{
    return ::DataCacheText(state);
}

DirectorySync::Outcome DirectorySync::Cancel(End end, const QString &message, const QString &kind,
                                             const QString &detail, const std::exception *error)
{
    // A fault in the pages of the resources before comes first; this
    // resource's own pages go with the run.
    StoreEarlierResources();
    // The run's transaction goes: the directory from before the run is whole again.
    DiscardPending();
    m_writer->Rollback();
    if (!m_env.transactionPerRun) {
        // Without a transaction the run has already replaced rows: none of them stays.
        m_writer->DeleteAll();
    }
    if (!message.isEmpty())
        ShowMessage(message);
    if (!kind.isEmpty() && m_env.errors)
        m_env.errors->HandleError(kind, detail, kPlace, error);
    ShowKeptDirectory(end);
    if (m_env.search)
        m_env.search->RebuildEnded();
    return Outcome::Cancelled;
}

void DirectorySync::UserCancels()
{
    ShowKeptDirectory(End::Canceled);
}

void DirectorySync::Complete()
{
    m_view.SetProgressVisible(false);
    m_view.SetProgressValue(0);
    m_view.SetWheelVisible(false);
    m_env.preferences.SetPref(SettingKeys::LastDataCacheTimestamp, m_env.timestamp());
    m_view.SetDataCacheText(DataCacheText(m_env.preferences.GetPref(SettingKeys::LastDataCacheTimestamp)));
    if (m_env.searchWindow)
        m_env.searchWindow->SetDataCacheLabel(
            DataCacheText(m_env.preferences.GetPref(SettingKeys::LastDataCacheTimestamp)));
    const qint64 count = RecountPersons();
    SetRecordCountLabels(kPersonRecords + QString::number(count));
    if (count > 0) {
        if (!m_env.preferences.IsOn(SettingKeys::SetupDone) && m_env.enableSetupNext)
            m_env.enableSetupNext();
        if (m_env.searchWindow)
            m_env.searchWindow->EnableSearchField(true);
    }
    m_view.SetUpdateButtonEnabled(true);
    m_view.SetCancelHint(QString());
}

bool DirectorySync::NothingCached()
{
    return m_env.db
               ->scalar(QStringLiteral("SELECT NOT (EXISTS (SELECT 1 FROM people) OR EXISTS (SELECT 1 FROM courses) "
                                       "OR EXISTS (SELECT 1 FROM classes))"))
               .toInt()
        != 0;
}

void DirectorySync::ShowKeptDirectory(End end)
{
    m_view.SetProgressVisible(false);
    m_view.SetProgressValue(0);
    m_view.SetWheelVisible(false);
    m_view.SetUpdateButtonEnabled(true);
    m_view.SetCancelHint(QString());

    const QString timestamp = m_env.preferences.GetPref(SettingKeys::LastDataCacheTimestamp);
    const qint64 count = RecountPersons();
    if (count == 0 && NothingCached()) {
        // Nothing cached yet: no directory to speak of.
        m_view.SetOutcomeText(QString());
        if (end == End::Failed) {
            SetDataCacheLabels(DataCacheText(timestamp));
            SetRecordCountLabels(kPersonRecords + QStringLiteral("0"));
            return;
        }
        // The state without data.
        SetDataCacheLabels(DataCacheText(QStringLiteral("Canceled")));
        SetRecordCountLabels(kPersonRecords + QStringLiteral("0"));
        if (m_env.searchWindow)
            m_env.searchWindow->ShowEmptyCache();
        return;
    }
    SetDataCacheLabels(DataCacheText(timestamp));
    SetRecordCountLabels(kPersonRecords + QString::number(count));
    // The search window goes on with the rows it had; its selection and
    // record actions stay as they were.
    if (count > 0 && m_env.searchWindow)
        m_env.searchWindow->EnableSearchField(false);
    m_view.SetOutcomeText((end == End::Canceled ? QStringLiteral("Update canceled: ") : QStringLiteral("Update failed: "))
                          + keptDirectory(timestamp) + QStringLiteral(" is still in use."));
}

void DirectorySync::ResetToIdle() noexcept
{
    try {
        ShowKeptDirectory(End::Failed);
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
            QString kept = keptDirectory(m_env.preferences.GetPref(SettingKeys::LastDataCacheTimestamp));
            kept[0] = kept[0].toUpper();
            text += QStringLiteral("\n\n") + kept + QStringLiteral(" is still in use.");
        }
        m_env.message(text);
    } catch (...) {
        // The error goes on to the program's report all the same.
    }
}
