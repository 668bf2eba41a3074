/*
 * Registers an SQLite auto-extension, so every connection opened afterwards gets a statement
 * trace. Its callback records each statement's SQL and thread under a global mutex while recording
 * is on.
 */
#include "StatementThreads.h"

#include <mutex>
#include <sqlite3.h>
#include <utility>

namespace {

std::mutex g_mutex;
bool g_recording = false;
std::vector<std::pair<QString, std::thread::id>> g_statements;

int record(unsigned, void *, void *, void *sql)
{
    const std::lock_guard lock(g_mutex);
    if (g_recording)
        g_statements.emplace_back(QString::fromUtf8(static_cast<const char *>(sql)), std::this_thread::get_id());
    return 0;
}

int traceConnection(sqlite3 *db, char **, const void *)
{
    // With SQLITE_TRACE_STMT, record receives the statement's SQL text as its last argument.
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, record, nullptr);
    return SQLITE_OK;
}

using Entry = void (*)();

} // namespace

StatementThreads::StatementThreads()
{
    {
        const std::lock_guard lock(g_mutex);
        g_statements.clear();
        g_recording = true;
    }
    // Recording is on before the extension is registered; connections already open get no trace.
    sqlite3_auto_extension(reinterpret_cast<Entry>(traceConnection));
}

StatementThreads::~StatementThreads()
{
    // Stops tracing new connections. Traced connections still call record, which now ignores them
    // because g_recording is false.
    sqlite3_cancel_auto_extension(reinterpret_cast<Entry>(traceConnection));
    const std::lock_guard lock(g_mutex);
    g_recording = false;
    g_statements.clear();
}

std::vector<std::thread::id> StatementThreads::Of(const QString &text)
{
    const std::lock_guard lock(g_mutex);
    std::vector<std::thread::id> threads;
    for (const auto &[sql, thread] : g_statements) {
        if (sql.contains(text))
            threads.push_back(thread);
    }
    return threads;
}
