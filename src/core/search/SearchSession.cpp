/*
 * Drives the search field's searches. Search stores the text and run() routes it, emitting rows at
 * once or recording in m_waiting what it waits for: the index, the background engine, or a
 * rebuild. The index holder's ready and loadFailed signals and the engine's finished signal resume
 * or complete a waiting search. A sync's start and end toggle m_rebuilding, cancel engine work,
 * and run the text again when the directory was replaced or the search waited on the rebuild.
 */
#include "SearchSession.h"

#include "BackgroundSearch.h"
#include "SearchRouter.h"

#include "core/errors/Exceptions.h"
#include "core/errors/Guard.h"
#include "core/storage/Database.h"

#include <QScopeGuard>

SearchSession::SearchSession(Connection connection, ErrorSink *sink, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_sink(sink)
    , m_index(new DirectoryIndexHolder(connection, sink, this))
    , m_router(std::make_unique<SearchRouter>(*m_index, connection, sink))
    , m_engine(new BackgroundSearch(sink, this))
{
    // A loaded and a failed index both settle the wait, so a waiting text is never left without a
    // search.
    connect(m_index, &DirectoryIndexHolder::ready, this, Guard::slot([this] { indexSettled(); }));
    connect(m_index, &DirectoryIndexHolder::loadFailed, this, Guard::slot([this] { indexSettled(); }));
    connect(m_engine, &BackgroundSearch::finished, this,
            Guard::slot([this](const QList<ResultRow> &rows) { engineFinished(rows); }));
}

SearchSession::~SearchSession()
{
    // Stops the background search so its finished signal does not arrive for a destroyed session.
    m_engine->Cancel();
}

int SearchSession::OpenEngineSearches() const
{
    return m_engine->OpenReaders();
}

void SearchSession::Search(const QString &text, int segment)
{
    m_text = text;
    m_segment = segment;
    m_active = true;
    m_again = false;
    run();
}

void SearchSession::Clear()
{
    m_engine->Cancel();
    m_active = false;
    m_again = false;
    m_waiting = Waiting::Nothing;
    m_text.clear();
}

void SearchSession::run()
{
    // The search under way is replaced by this one.
    m_engine->Cancel();
    m_waiting = Waiting::Nothing;
    ResultSet rows;
    // Whatever happens, the rows found so far are emitted once.
    const auto emitRows = qScopeGuard([this, &rows] { Q_EMIT results(rows); });
    if (m_rebuilding) {
        m_waiting = Waiting::Rebuild;
        return;
    }
    SearchRouter::Answer answer = m_router->Search(m_text, m_segment);
    switch (answer.route) {
    case SearchRouter::Route::Index:
    case SearchRouter::Route::Sql:
        rows = std::move(answer.rows);
        break;
    case SearchRouter::Route::AwaitIndex:
        // Searched again once the index has been read.
        m_waiting = Waiting::Index;
        break;
    case SearchRouter::Route::OffThread: {
        const std::shared_ptr<Database> db = m_connection();
        if (!db)
            throw NilObjectException(QStringLiteral("The local database is absent."));
        m_engine->Start(*db, m_text, m_segment);
        m_waiting = Waiting::Engine;
        break;
    }
    }
}

void SearchSession::indexSettled()
{
    // Read or failed alike: a text that waited for the index is searched now.
    if (m_active && m_waiting == Waiting::Index && !m_rebuilding)
        run();
}

void SearchSession::engineFinished(const QList<ResultRow> &rows)
{
    // Results from a search that was cleared, replaced or moved to another wait are dropped.
    if (!m_active || m_waiting != Waiting::Engine)
        return;
    m_waiting = Waiting::Nothing;
    Q_EMIT results(ResultSet(rows));
}

void SearchSession::RebuildStarted()
{
    m_rebuilding = true;
    m_index->RebuildStarted();
    m_engine->Cancel();
    // A search still under way is cancelled above and waits for the rebuild to end instead.
    if (m_active && m_waiting != Waiting::Nothing)
        m_waiting = Waiting::Rebuild;
}

void SearchSession::RebuildEnded(bool replaced)
{
    m_rebuilding = false;
    // Set aside when the sync began: read again, whatever the directory now is.
    m_index->RebuildEnded();
    if (!m_active)
        return;
    // A replaced directory makes the current rows stale, so the text is searched again even if it
    // had its answer.
    if (replaced) {
        m_again = true;
        Guard::run([this] { run(); });
    } else if (m_waiting == Waiting::Rebuild) {
        Guard::run([this] { run(); });
    }
}

void SearchSession::SyncStarted(int steps)
{
    Q_UNUSED(steps);
    RebuildStarted();
}

void SearchSession::SyncEnded(const SyncEnd &end)
{
    RebuildEnded(end.Replaced());
}
