#pragma once

#include "DirectoryIndexHolder.h"
#include "ResultSet.h"

#include "core/sync/SyncListener.h"

#include <QObject>
#include <QString>
#include <memory>

class BackgroundSearch;
class ErrorSink;
class SearchRouter;

// The search from a typed text to its rows: the directory index over its life,
// the choice of what answers a text (SearchRouter), the engine's search off the
// calling thread, and the connection they all read. The window hands it the
// text and the segment and shows the rows it emits; it hears a sync's start
// and end as the sync's listener.
//
// Its rules:
// - Each text replaces the one before: only the latest text's rows are ever
//   emitted, and a replaced engine search stops within milliseconds.
// - While a sync rewrites the directory no text is searched: every text waits
//   for the sync's end, as a text with "%" waits for the index, so that no two
//   texts ever show two directories. When the sync begins, every engine search
//   and the index's load are dropped: they let go of the file within
//   milliseconds, and the sync writes once they have.
// - When the sync has replaced the directory, the latest text is searched
//   again on the new one: rows from before the directory changed are not left
//   standing, and a search started before the sync never delivers. When the
//   sync ends keeping the directory (cancelled, refused, failed), the rows
//   emitted stand as they are: only a text still waiting is searched.
class SearchSession : public QObject, public SyncListener
{
    Q_OBJECT

public:
    using Connection = DirectoryIndexHolder::Connection;

    // connection: the connection the program works on now (null when none is
    // open). Failures are reported to sink.
    SearchSession(Connection connection, ErrorSink *sink, QObject *parent = nullptr);
    ~SearchSession() override;

    // Searches text in a role segment (DirectorySearch::Segment) and emits its
    // rows: at once when the index or the SQL answers, else no rows at once and
    // the rows when they come. Without an open connection the SQL throws
    // NilObjectException, after an empty emission.
    void Search(const QString &text, int segment);
    // Forgets the latest text: nothing it waits for is emitted, and it is not
    // searched again.
    void Clear();

    // The sync is about to empty the tables: every engine search is dropped,
    // the index set aside and its load dropped; their readers let go of the
    // file at their next steps.
    void RebuildStarted();
    // The sync has ended, however: the index is read again. The latest text is
    // searched again when the directory was replaced or when it still waits
    // for its rows; otherwise nothing is emitted. Never throws: a failure is
    // reported.
    void RebuildEnded(bool replaced);
    void SyncStarted(int steps) override;
    void SyncEnded(const SyncEnd &end) override;
    bool IsRebuilding() const { return m_rebuilding; }
    // True while the rows emitted are those of the text already emitted,
    // searched again because the sync replaced the directory (a list then keeps
    // its place on the same record); false from the next Search() on.
    bool IsSearchingAgain() const { return m_again; }

    DirectoryIndexHolder &Index() { return *m_index; }
    const DirectoryIndexHolder &Index() const { return *m_index; }
    // True while the latest text's rows are still to come (the engine, the
    // index or the sync's end).
    bool IsPending() const { return m_waiting != Waiting::Nothing; }
    // The engine's searches whose connection is still open, dropped ones included.
    int OpenEngineSearches() const;

Q_SIGNALS:
    // The rows of the latest text, in list order.
    void results(const ResultSet &rows);

private:
    enum class Waiting { Nothing, Index, Engine, Rebuild };

    // Searches the latest text.
    void run();
    void indexSettled();
    void engineFinished(const QList<ResultRow> &rows);

    Connection m_connection;
    ErrorSink *m_sink;
    DirectoryIndexHolder *m_index;
    std::unique_ptr<SearchRouter> m_router;
    BackgroundSearch *m_engine;
    QString m_text;
    int m_segment = 0;
    // A text is in hand (searched and not cleared).
    bool m_active = false;
    bool m_rebuilding = false;
    bool m_again = false;
    Waiting m_waiting = Waiting::Nothing;
};
