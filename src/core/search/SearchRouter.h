#pragma once

#include "DirectoryIndexHolder.h"
#include "ResultSet.h"

#include <QString>
#include <memory>

class DirectorySearch;
class ErrorSink;

// Which search answers a text typed in the search field, as the directory index
// stands at that moment:
// - the index, at once, whenever it is loaded and answers the text exactly
//   (LIKE wildcards included);
// - else the SQL on the calling thread, for a text without "%", which the
//   engine answers in bounded time;
// - else, while the index is being read, nothing: a text with "%" could keep
//   the engine for hours, so it waits for the index and is then routed again;
// - else (no index and none coming: never read, set aside during a sync, failed
//   to load; or a text the index leaves to the engine) the engine, off the
//   calling thread.
// The caller starts the search off the thread and searches again once the index
// has been read; the router runs the searches that answer at once.
class SearchRouter
{
public:
    enum class Route { Index, Sql, OffThread, AwaitIndex };

    // What a text is answered with: its rows now (Index, Sql), or none yet.
    struct Answer
    {
        Route route;
        ResultSet rows;
    };

    // The route of a text, given whether an index is loaded for the connection
    // in use and whether one is being read.
    static Route RouteFor(const QString &text, bool indexLoaded, bool indexLoading);

    // The index's state comes from index; the SQL runs on the connection in use
    // and reports its failures to sink.
    SearchRouter(const DirectoryIndexHolder &index, DirectoryIndexHolder::Connection connection, ErrorSink *sink);
    ~SearchRouter();
    SearchRouter(const SearchRouter &) = delete;
    SearchRouter &operator=(const SearchRouter &) = delete;

    // Routes one search and runs it when it answers at once. Without an open
    // connection the SQL throws NilObjectException.
    Answer Search(const QString &text, int segment);
    // True when the last search waits for the index.
    bool AwaitsIndex() const { return m_awaitsIndex; }

private:
    // The SQL search of the connection in use, its statements kept while the
    // connection stays.
    DirectorySearch &sql();

    const DirectoryIndexHolder &m_index;
    DirectoryIndexHolder::Connection m_connection;
    ErrorSink *m_sink;
    std::unique_ptr<DirectorySearch> m_sql;
    bool m_awaitsIndex = false;
};
