#include "Transaction.h"

#include "Database.h"

#include <sqlite3.h>

Transaction::Transaction(Database &db, Mode mode)
    : m_db(db)
{
    m_db.execute(mode == Mode::Immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    m_open = true;
}

Transaction::~Transaction()
{
    rollback();
}

void Transaction::commit()
{
    if (!m_open)
        return;
    m_db.execute(QStringLiteral("COMMIT"));
    m_open = false;
}

void Transaction::rollback() noexcept
{
    if (!m_open)
        return;
    m_open = false;
    // Some failures (a full disk, an I/O error) end the transaction in the
    // engine already; a closed connection has none left to end.
    sqlite3 *handle = m_db.handle();
    if (!handle || sqlite3_get_autocommit(handle))
        return;
    try {
        m_db.execute(QStringLiteral("ROLLBACK"));
    } catch (...) {
        // A rollback that fails leaves the engine to undo the transaction when
        // the connection closes.
    }
}
