#pragma once

#include "DirectoryIndex.h"

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

class Database;
class DirectoryIndexLoader;
class ErrorSink;

// The directory index over its life: read off the calling thread from the
// connection in use, set aside while a sync rewrites the tables, read again when
// the rewrite ends. Whenever it has no index for the connection in use (not read
// yet, set aside, failed to load, or read from a connection since replaced) it
// answers null, and the SQL search answers instead.
class DirectoryIndexHolder : public QObject
{
    Q_OBJECT

public:
    // The connection the program works on now; null when none is open.
    using Connection = std::function<std::shared_ptr<Database>()>;

    // A failed load is reported to sink (none: not reported).
    DirectoryIndexHolder(Connection connection, ErrorSink *sink, QObject *parent = nullptr);
    ~DirectoryIndexHolder() override;

    // The index, while it is loaded and was read from the connection in use;
    // null otherwise.
    std::shared_ptr<const DirectoryIndex> Current() const;
    bool IsReady() const { return Current() != nullptr; }
    bool IsLoading() const;
    // True once a load has been asked for.
    bool WasRequested() const { return m_requested; }

    // Starts reading the index from the connection in use; a load under way is
    // dropped. Without an open connection nothing is read.
    void Load();
    // The first load, on the next turn of the event loop, unless one was asked
    // for already.
    void LoadSoon();
    // The tables are about to be emptied: the index is set aside, and a load
    // under way is dropped; its reader lets go of the file at its next step.
    void RebuildStarted();
    // The rewrite has ended (completed, cancelled or failed alike): the index is
    // read again.
    void RebuildEnded();

    // The place a failed load is reported under.
    static QString FailurePlace();

Q_SIGNALS:
    // A load has delivered: Current() holds the new index.
    void ready();
    // A load has failed (and been reported): no index until the next load.
    void loadFailed();

private:
    void loaded(std::shared_ptr<const DirectoryIndex> index);
    void failed(std::exception_ptr error);
    void setAside();

    Connection m_connection;
    ErrorSink *m_sink;
    DirectoryIndexLoader *m_loader;
    std::shared_ptr<const DirectoryIndex> m_index;
    // The connection the index was read from; another one makes it useless.
    std::weak_ptr<Database> m_source;
    std::weak_ptr<Database> m_loadingFrom;
    bool m_requested = false;
};
