// The pages of a sync run: mapped on helper threads while the main thread
// stores the oldest and the next one travels.
#include "CacheWriter.h"
#include "DirectorySync.h"
#include "JsonPage.h"
#include "RecordMapping.h"

#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// One line per stored person, with names and addresses: off unless asked for
// (QT_LOGGING_RULES="tessorin.sync.rows.debug=true").
Q_LOGGING_CATEGORY(lcSyncRows, "tessorin.sync.rows", QtWarningMsg)

DirectorySync::MappedPage DirectorySync::MapRows(const QByteArray &body, const QString &resourceKey)
{
    MappedPage mapped;
    try {
        const JsonPage page = JsonPage::Load(body);
        mapped.rows.reserve(page.Count());
        for (qsizetype i = 0; i < page.Count(); ++i)
            mapped.rows.append(RecordMapping::Map(page.Element(i), resourceKey));
    } catch (...) {
        mapped.error = std::current_exception();
    }
    return mapped;
}

void DirectorySync::MapPage(const QByteArray &body, const QString &resourceKey)
{
    // Nothing after a page that failed is mapped: its resource's later pages
    // are still fetched only for a fault of their own.
    if (m_heldFault)
        return;
    // Pages are mapped on helper threads, in order of arrival, while the main
    // thread stores the oldest one mapped and the next page travels; a page's
    // rows hold about as much as its text did.
    constexpr std::size_t MappedAhead = 2;
    m_pending.push_back({QtConcurrent::run(&DirectorySync::MapRows, body, resourceKey), m_stage, m_turn});
    while (m_pending.size() > MappedAhead) {
        try {
            StoreOldest();
        } catch (...) {
            // The page belongs to the resource still being fetched. Faults are
            // told as if all of a resource's pages came before any is stored:
            // a later page that fails to come is told first, so this fault
            // waits until all have come.
            m_heldFault = std::current_exception();
            m_heldStage = m_stage;
            DiscardPending();
        }
    }
}

void DirectorySync::ThrowHeldFault()
{
    if (!m_heldFault)
        return;
    m_stage = m_heldStage;
    std::rethrow_exception(std::exchange(m_heldFault, nullptr));
}

void DirectorySync::StoreOldest()
{
    PendingPage oldest = std::move(m_pending.front());
    m_pending.pop_front();
    const MappedPage mapped = oldest.rows.takeResult();
    // A fault while storing or in the mapping belongs to the page's own resource.
    const QString stage = std::exchange(m_stage, oldest.stage);
    const bool logRows = lcSyncRows().isDebugEnabled();
    for (const RecordMapping::Row &row : mapped.rows) {
        if (logRows && row.table == RecordMapping::Table::People)
            qCDebug(lcSyncRows).noquote() << RecordMapping::DebugLine(row);
        m_writer->Insert(row);
        Yield();
    }
    Yield();
    if (mapped.error)
        std::rethrow_exception(mapped.error);
    m_stage = stage;
}

void DirectorySync::StoreEarlierResources()
{
    while (!m_pending.empty() && m_pending.front().turn < m_turn)
        StoreOldest();
}

void DirectorySync::StorePending()
{
    while (!m_pending.empty())
        StoreOldest();
}

void DirectorySync::DiscardPending() noexcept
{
    for (PendingPage &page : m_pending)
        page.rows.waitForFinished();
    m_pending.clear();
}
