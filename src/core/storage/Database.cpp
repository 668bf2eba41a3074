/*
 * Wraps a raw sqlite3 connection opened in serialized mode and optionally keyed for SQLCipher,
 * turning engine errors into DatabaseException. Connecting goes open, then key, then a read of
 * sqlite_master, so a wrong key surfaces at connect time; a failure in the open, key or read step
 * closes the handle before throwing. A connection remembers its key, so openReader() can open and
 * key a read-only twin that holds a count shared with its parent until it closes. The process-wide
 * busy timeout is read each time a connection opens.
 */
#include "Database.h"

#include "core/errors/Exceptions.h"

#include <QUrl>
#include <sqlite3.h>

#include <atomic>
#include <utility>

namespace {

// This value is shared by every connection in the process and read once per open().
std::atomic_int g_busyTimeout{Database::DefaultBusyTimeoutMs};

QString notConnectedMessage()
{
    return QStringLiteral("the database is not connected");
}

} // namespace

Database::~Database()
{
    close();
}

bool Database::isValidRawKey(const QByteArray &hexKey)
{
    if (hexKey.size() != 64)
        return false;
    for (char c : hexKey) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

void Database::setBusyTimeout(int milliseconds)
{
    g_busyTimeout = milliseconds;
}

int Database::busyTimeout()
{
    return g_busyTimeout;
}

void Database::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        // The key bytes are overwritten with zeros before the buffer is released.
        m_key.fill('\0');
        m_key.clear();
    }
    // std::exchange empties the member first, so a second close() releases nothing more.
    if (const std::shared_ptr<HoldCount> heldIn = std::exchange(m_heldIn, nullptr))
        heldIn->Release();
}

void Database::fail(int code)
{
    // The message is taken before close() frees the handle it comes from; without a handle, the
    // code's generic text is used.
    QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(code));
    close();
    throw DatabaseException(code, message, QString::fromUtf8(sqlite3_errstr(code)));
}

void Database::requireConnection() const
{
    if (!m_db)
        throw DatabaseException(SQLITE_MISUSE, notConnectedMessage(), QString::fromUtf8(sqlite3_errstr(SQLITE_MISUSE)));
}

void Database::open(const QString &path, int flags)
{
    close();
    m_path = path;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    // Extended result codes are off, so the codes thrown are the primary ones.
    sqlite3_extended_result_codes(m_db, 0);
    // Another connection holding a lock for a moment: wait for it.
    sqlite3_busy_timeout(m_db, g_busyTimeout);
}

void Database::applyKey(const QByteArray &key)
{
    if (key.isEmpty())
        return;
    // The engine reads a key of the form x'<64 hex digits>' as the raw key.
    const QByteArray raw = "x'" + key + "'";
    const int rc = sqlite3_key(m_db, raw.constData(), int(raw.size()));
    if (rc != SQLITE_OK)
        fail(rc);
}

void Database::verifyReadable()
{
    // A wrong key is only noticed at the first read.
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master;", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        // A failed step leaves its error code to be returned by sqlite3_reset.
        rc = (rc == SQLITE_ROW || rc == SQLITE_DONE) ? SQLITE_OK : sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK)
        fail(rc);
}

void Database::connect(const QString &path, const QByteArray &hexKey)
{
    // The key is checked before the file is opened, so a malformed key never opens anything.
    if (!hexKey.isEmpty() && !isValidRawKey(hexKey))
        throw DatabaseException(SQLITE_MISUSE, QStringLiteral("the database key is not valid"));
    open(path, SQLITE_OPEN_READWRITE);
    applyKey(hexKey);
    verifyReadable();
    // The key is stored only after the read succeeded; otherwise fail() has already closed the
    // connection and thrown.
    m_key = hexKey;
    m_keyIsPassphrase = false;
}

bool Database::keyOpens(const QString &path, const QByteArray &hexKey)
{
    if (!isValidRawKey(hexKey))
        return false;
    // "immutable": the engine reads the file as it lies, and never writes it.
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded() + "?immutable=1";
    // A local connection, closed by its destructor on either path.
    Database probe;
    try {
        probe.open(QString::fromUtf8(uri), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        probe.applyKey(hexKey);
        probe.verifyReadable();
        return true;
    } catch (const DatabaseException &e) {
        // A wrong key fails on the first page; damage further on is met by the
        // right key only.
        return (e.code() & 0xff) == SQLITE_CORRUPT;
    }
}

void Database::connectWithPassphrase(const QString &path, const QByteArray &passphrase)
{
    // CREATE is included, so a missing path gives a new file keyed with the passphrase.
    open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const int rc = sqlite3_key(m_db, passphrase.constData(), int(passphrase.size()));
    if (rc != SQLITE_OK)
        fail(rc);
    verifyReadable();
    m_key = passphrase;
    m_keyIsPassphrase = true;
}

void Database::create(const QString &path, const QByteArray &hexKey)
{
    if (!hexKey.isEmpty() && !isValidRawKey(hexKey))
        throw DatabaseException(SQLITE_MISUSE, QStringLiteral("the database key is not valid"));
    // Unlike connect(), this does not prove the key with a read.
    open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    applyKey(hexKey);
    m_key = hexKey;
    m_keyIsPassphrase = false;
}

std::unique_ptr<Database> Database::openReader() const
{
    requireConnection();
    auto reader = std::make_unique<Database>();
    reader->open(m_path, SQLITE_OPEN_READONLY);
    // A passphrase is handed to the engine as it is; a raw key goes through the same x'…' wrapping
    // as the parent's.
    if (m_keyIsPassphrase) {
        const int rc = sqlite3_key(reader->m_db, m_key.constData(), int(m_key.size()));
        if (rc != SQLITE_OK)
            reader->fail(rc);
    } else {
        reader->applyKey(m_key);
    }
    reader->verifyReadable();
    reader->m_key = m_key;
    reader->m_keyIsPassphrase = m_keyIsPassphrase;
    // The reader is counted only after it opened and read successfully; a failure above has
    // already thrown before any count was taken.
    m_readers->Take();
    reader->m_heldIn = m_readers;
    return reader;
}

void Database::execute(const QString &script)
{
    requireConnection();
    char *error = nullptr;
    // sqlite3_exec runs each statement of the script in turn and stops at the first error.
    const int rc = sqlite3_exec(m_db, script.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_free(error);
        throw DatabaseException(rc, message, QString::fromUtf8(sqlite3_errstr(rc)));
    }
}

Statement Database::prepare(const QString &sql)
{
    requireConnection();
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, &tail);
    if (rc != SQLITE_OK)
        throw DatabaseException(rc, QString::fromUtf8(sqlite3_errmsg(m_db)), QString::fromUtf8(sqlite3_errstr(rc)));
    Statement statement(m_db, stmt);
    // Anything but whitespace after the first statement is refused, for example the second
    // statement in "SELECT 1; SELECT 2".
    if (tail && !QByteArray(tail).trimmed().isEmpty())
        throw DatabaseException(SQLITE_MISUSE, QStringLiteral("only one statement may be prepared at a time"),
                                QString::fromUtf8(sqlite3_errstr(SQLITE_MISUSE)));
    // Whitespace-only or comment-only SQL prepares to no statement.
    if (!stmt)
        throw DatabaseException(SQLITE_MISUSE, QStringLiteral("the statement is empty"),
                                QString::fromUtf8(sqlite3_errstr(SQLITE_MISUSE)));
    return statement;
}

QString Database::scalar(const QString &sql)
{
    Statement statement = prepare(sql);
    // No row gives the null text, the same result as GetPref gives for a missing key.
    return statement.step() ? statement.text(0) : QString();
}

qint64 Database::lastInsertRowId() const
{
    // Gives 0 when the connection is closed.
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}
