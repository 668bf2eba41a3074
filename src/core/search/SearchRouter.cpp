/*
 * Decides per text which search answers it and runs the ones that answer at once. RouteFor decides
 * from the text and the index's state alone. Search applies that decision to the holder's current
 * index and keeps one SQL search, rebuilt when the connection's database changes.
 */
#include "SearchRouter.h"

#include "DirectoryIndex.h"
#include "DirectorySearch.h"

#include "core/storage/Database.h"

SearchRouter::SearchRouter(const DirectoryIndexHolder &index, DirectoryIndexHolder::Connection connection,
                           ErrorSink *sink)
    : m_index(index)
    , m_connection(std::move(connection))
    , m_sink(sink)
{
}

SearchRouter::~SearchRouter() = default;

SearchRouter::Route SearchRouter::RouteFor(const QString &text, bool indexLoaded, bool indexLoading)
{
    // The loaded index is preferred whenever it answers the text exactly.
    if (indexLoaded && DirectoryIndex::Answers(text))
        return Route::Index;
    if (!DirectorySearch::MayBacktrack(text))
        return Route::Sql;
    // Only texts that may backtrack get this far, so only those wait for an index that is still
    // loading.
    if (!indexLoaded && indexLoading)
        return Route::AwaitIndex;
    return Route::OffThread;
}

SearchRouter::Answer SearchRouter::Search(const QString &text, int segment)
{
    m_awaitsIndex = false;
    // The index is taken once. The ResultSet's shared_ptr keeps it alive for its rows even if the
    // holder moves on.
    const std::shared_ptr<const DirectoryIndex> index = m_index.Current();
    const Route route = RouteFor(text, index != nullptr, m_index.IsLoading());
    switch (route) {
    case Route::Index:
        return {route, ResultSet(index, index->Search(text, segment))};
    case Route::Sql:
        return {route, ResultSet(sql().Search(text, segment))};
    case Route::AwaitIndex:
        m_awaitsIndex = true;
        break;
    case Route::OffThread:
        break;
    }
    // AwaitIndex and OffThread return no rows yet.
    return {route, ResultSet()};
}

DirectorySearch &SearchRouter::sql()
{
    Database *db = m_connection().get();
    // The connection's database is compared by pointer, and a new one gets a new DirectorySearch.
    if (!m_sql || m_sql->database() != db)
        m_sql = std::make_unique<DirectorySearch>(db, m_sink);
    return *m_sql;
}
