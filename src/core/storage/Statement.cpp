/*
 * Wraps one SQLite prepared statement together with its connection handle. Bind calls fill
 * placeholders, step walks the rows and latches m_done at the end, and reset or rewind make the
 * statement runnable again; the column readers read the current row. Every nonzero engine result
 * goes through check and fail, which throw DatabaseException. The statement's ownership moves with
 * the object, and whoever holds it last finalises it.
 */
#include "Statement.h"

#include "core/errors/Exceptions.h"

#include <sqlite3.h>

Statement::Statement(sqlite3 *db, sqlite3_stmt *stmt)
    : m_db(db)
    , m_stmt(stmt)
{
}

Statement::Statement(Statement &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_stmt(std::exchange(other.m_stmt, nullptr))
    , m_done(other.m_done)
{
}

// Finalises the statement held so far before taking the other's; the moved-from object is left
// with null handles and finalises nothing.
Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_done = other.m_done;
    }
    return *this;
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

QString Statement::sql() const
{
    return m_stmt ? QString::fromUtf8(sqlite3_sql(m_stmt)) : QString();
}

void Statement::fail(int code) const
{
    // The connection's message names the actual problem, while the code's generic text goes in as
    // the third argument either way.
    const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(code));
    throw DatabaseException(code, message, QString::fromUtf8(sqlite3_errstr(code)));
}

void Statement::check(int code) const
{
    if (code != SQLITE_OK)
        fail(code);
}

void Statement::bindText(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes the engine copy the bytes, since utf8 is destroyed when this function
    // returns.
    check(sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
}

void Statement::bindUtf8InPlace(int index, QByteArrayView utf8)
{
    // A null pointer would bind NULL; empty text stays empty text.
    const char *data = utf8.data() ? utf8.data() : "";
    // SQLITE_STATIC tells the engine not to copy, which is why the caller must keep the bytes
    // alive and unchanged.
    check(sqlite3_bind_text(m_stmt, index, data, int(utf8.size()), SQLITE_STATIC));
}

void Statement::bindInt64(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_stmt, index, value));
}

void Statement::bindNull(int index)
{
    check(sqlite3_bind_null(m_stmt, index));
}

bool Statement::step()
{
    if (!m_stmt)
        throw DatabaseException(SQLITE_MISUSE, QStringLiteral("statement is not prepared"));
    // After SQLITE_DONE, another sqlite3_step would start the statement over; the latch keeps step
    // returning false until reset or rewind.
    if (m_done)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        m_done = true;
        return false;
    }
    // The error code of the step is in the statement; reset gives it back and
    // leaves the statement usable for another run.
    sqlite3_reset(m_stmt);
    fail(rc);
}

void Statement::execute()
{
    while (step()) {
    }
}

void Statement::reset()
{
    if (!m_stmt)
        return;
    sqlite3_reset(m_stmt);
    // sqlite3_reset keeps the bound values, so they are cleared separately to make every
    // placeholder NULL again.
    sqlite3_clear_bindings(m_stmt);
    m_done = false;
}

void Statement::rewind()
{
    if (!m_stmt)
        return;
    sqlite3_reset(m_stmt);
    m_done = false;
}

int Statement::columnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

int Statement::columnIndex(const QString &name) const
{
    const int count = columnCount();
    for (int i = 0; i < count; ++i) {
        // A linear scan over the column names on each call; a loop that reads many rows should
        // look the index up once.
        if (name.compare(QString::fromUtf8(sqlite3_column_name(m_stmt, i)), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString Statement::text(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    if (!data)
        return QString();
    // The byte count is taken after sqlite3_column_text so that it measures the UTF-8 form, and
    // passing it keeps any embedded NUL bytes.
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

QByteArrayView Statement::utf8(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    if (!data)
        return QByteArrayView();
    return QByteArrayView(data, sqlite3_column_bytes(m_stmt, column));
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}
