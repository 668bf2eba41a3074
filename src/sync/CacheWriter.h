#pragma once

#include "RecordMapping.h"

#include "app/Statement.h"

#include <array>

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
    bool InTransaction() const { return m_inTransaction; }

private:
    Statement &insertFor(RecordMapping::Table table);

    Database &m_db;
    std::array<Statement, 3> m_inserts;
    bool m_inTransaction = false;
};
