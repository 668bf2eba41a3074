#pragma once

#include <QByteArrayView>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// A prepared statement on a Database: bind, step, read, reset. Every failure
// throws DatabaseException with the engine's message. Move-only; finalised on
// destruction.
class Statement
{
public:
    Statement() = default;
    Statement(sqlite3 *db, sqlite3_stmt *stmt);
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    bool isValid() const { return m_stmt != nullptr; }
    QString sql() const;

    // Placeholders are counted from 1, as the engine counts them.
    void bindText(int index, const QString &value);
    // Binds UTF-8 text without copying it: the bytes must stay where they are,
    // unchanged, until the statement has run and been reset or bound again.
    void bindUtf8InPlace(int index, QByteArrayView utf8);
    void bindInt64(int index, qint64 value);
    void bindNull(int index);

    // Advances to the next row: true while a row is available. Once the rows
    // have ended it stays false until reset().
    bool step();
    // Runs the statement to its end, ignoring any rows.
    void execute();
    // Makes the statement ready to run again and clears its bindings.
    void reset();
    // Makes the statement ready to run again, keeping its bindings: for a
    // caller that binds every placeholder again before each run.
    void rewind();

    int columnCount() const;
    // Index of the column with the given name (case-insensitive), or -1.
    int columnIndex(const QString &name) const;
    // Columns are counted from 0. A NULL reads as the empty text.
    QString text(int column) const;
    // The column's UTF-8 bytes as the engine holds them, valid until the next
    // step or reset; a null view for NULL.
    QByteArrayView utf8(int column) const;
    qint64 int64(int column) const;
    bool isNull(int column) const;

private:
    [[noreturn]] void fail(int code) const;
    void check(int code) const;

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_done = false; // the last run ended; step() stays false until reset()
};
