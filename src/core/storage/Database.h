#pragma once

#include "Statement.h"

#include "core/jobs/HoldCount.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>

struct sqlite3;

// One connection to an SQLCipher database file. Not copyable; closed on
// destruction. Until connect() or create() has succeeded the connection is not
// connected, and every statement on it throws DatabaseException.
class Database
{
public:
    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // A raw key is 64 hexadecimal digits (256 bits) used as the cipher key as it
    // is, without key derivation. An empty key leaves the file unencrypted.
    static bool isValidRawKey(const QByteArray &hexKey);

    // How long a statement waits for another connection's lock before it fails
    // with "database is locked" (SQLITE_BUSY): another copy of the program
    // starting or writing, or the directory index's reader holding its brief
    // read lock. Applies to every connection opened later, readers included.
    static constexpr int DefaultBusyTimeoutMs = 5000;
    static void setBusyTimeout(int milliseconds);
    static int busyTimeout();

    // Opens an existing file with the given key and proves the key by reading
    // the schema: a wrong key or a file that is not a database throws here.
    void connect(const QString &path, const QByteArray &hexKey);
    // Whether the key reads the file's first page: it is the file's key, even
    // when the rest of the file is damaged. The file is only read: no lock is
    // taken, and a journal or WAL beside it is neither read nor rolled back.
    static bool keyOpens(const QString &path, const QByteArray &hexKey);
    // Opens with a passphrase that the engine derives a key from (slow on purpose).
    void connectWithPassphrase(const QString &path, const QByteArray &passphrase);
    // Creates a new file encrypted with the given key; the connection stays open.
    void create(const QString &path, const QByteArray &hexKey);
    void close();
    // A second, read-only connection to the same file with the same key, for
    // reading on another thread while this one stays in use. It counts among
    // this connection's readers until it is closed.
    std::unique_ptr<Database> openReader() const;
    // The readers opened from this connection that are still open.
    int openReaders() const { return m_readers->Count(); }
    // Returns once every reader opened from this connection has been closed,
    // or when bound has passed: true when none is open.
    [[nodiscard]] bool waitForReaders(std::chrono::milliseconds bound) const
    {
        return m_readers->WaitForNone(bound);
    }

    bool isConnected() const { return m_db != nullptr; }
    // The raw key the connection was opened with; empty when it is closed, or
    // was opened with a passphrase or without a key.
    QByteArray rawKey() const { return m_keyIsPassphrase ? QByteArray() : m_key; }
    QString path() const { return m_path; }

    // Runs a script of one or more statements; rows are discarded.
    void execute(const QString &script);
    // Prepares exactly one statement; trailing statements are refused.
    Statement prepare(const QString &sql);
    // Runs a one-row, one-column query and returns its value as text.
    QString scalar(const QString &sql);

    qint64 lastInsertRowId() const;
    sqlite3 *handle() const { return m_db; }

private:
    void open(const QString &path, int flags);
    void applyKey(const QByteArray &key);
    void verifyReadable();
    [[noreturn]] void fail(int code);
    void requireConnection() const;

    sqlite3 *m_db = nullptr;
    QString m_path;
    // What the connection was keyed with, so that a reader can be keyed alike.
    QByteArray m_key;
    bool m_keyIsPassphrase = false;
    // The readers opened from this connection and still open.
    std::shared_ptr<HoldCount> m_readers = std::make_shared<HoldCount>();
    // For a reader: the count of the connection it was opened from.
    std::shared_ptr<HoldCount> m_heldIn;
};
