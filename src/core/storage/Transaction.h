#pragma once

class Database;

// One transaction on a connection, ended by its owner: commit() keeps what was
// written; leaving the scope any other way (an exception, an early return)
// undoes it. A transaction cannot be opened inside another on the same
// connection: the constructor then throws and leaves the open one as it was.
class Transaction
{
public:
    enum class Mode {
        Deferred, // takes its locks as statements need them
        Immediate // takes the write lock at once
    };

    // Begins the transaction; throws DatabaseException when it cannot.
    explicit Transaction(Database &db, Mode mode = Mode::Deferred);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Ends the transaction keeping its writes. Throws DatabaseException when the
    // engine refuses; the transaction is then still open, and undone at the end
    // of the scope unless committed again.
    void commit();
    // Undoes the transaction now; never throws. Does nothing once it has ended.
    void rollback() noexcept;
    bool isOpen() const { return m_open; }

private:
    Database &m_db;
    bool m_open = false;
};
