#pragma once

#include "RecordMapping.h"

#include "core/storage/Statement.h"
#include "core/storage/Transaction.h"

#include <QByteArray>
#include <QStringEncoder>
#include <array>
#include <optional>

class Database;

// Writes the directory cache tables: empties them, and inserts mapped rows
// through one prepared statement per table, made on first use and reused.
// Failures throw DatabaseException.
class CacheWriter
{
public:
    explicit CacheWriter(Database &db);

    // "delete from people", "delete from courses", "delete from classes", each
    // a statement of its own.
    void DeleteAll();
    void Insert(const RecordMapping::Row &row);

    void Begin();
    void Commit();
    // Undoes the open transaction, if any; never throws.
    void Rollback() noexcept;
    bool InTransaction() const { return m_transaction.has_value(); }

private:
    Statement &insertFor(RecordMapping::Table table);

    Database &m_db;
    // The UTF-8 text of the row being inserted, bound in place; kept for the next row.
    QByteArray m_utf8;
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    std::array<Statement, 3> m_inserts;
    std::optional<Transaction> m_transaction;
};
