/*
 * Writes the directory cache tables through a borrowed Database. DeleteAll empties them. Insert
 * binds a mapped row into that table's prepared INSERT, and Begin, Commit and Rollback frame this
 * work, with m_inTransaction recording whether a transaction is open. The prepared statements sit
 * in m_inserts, indexed by the Table value of the row.
 */
#include "CacheWriter.h"

#include "app/Database.h"

CacheWriter::CacheWriter(Database &db)
    : m_db(db)
{
}

void CacheWriter::DeleteAll()
{
    m_db.execute(QStringLiteral("delete from people"));
    m_db.execute(QStringLiteral("delete from courses"));
    m_db.execute(QStringLiteral("delete from classes"));
}

Statement &CacheWriter::insertFor(RecordMapping::Table table)
{
    Statement &insert = m_inserts[size_t(table)];
    // A statement that is not valid has not been prepared yet; each table's INSERT is built once
    // and reused for every later row.
    if (!insert.isValid()) {
        const QStringList &columns = RecordMapping::Columns(table);
        QStringList places;
        // Placeholders are numbered from 1, so the five course columns give "INSERT INTO courses
        // (course_id, internal_course_id, subject, course_name, display_string) VALUES (?1, ?2,
        // ?3, ?4, ?5)".
        for (qsizetype i = 1; i <= columns.size(); ++i)
            places.append(QLatin1Char('?') + QString::number(i));
        insert = m_db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(RecordMapping::TableName(table), columns.join(QLatin1String(", ")),
                                       places.join(QLatin1String(", "))));
    }
    return insert;
}

void CacheWriter::Insert(const RecordMapping::Row &row)
{
    Statement &insert = insertFor(row.table);
    // The reset lets the statement, last run for the previous row, run again.
    insert.reset();
    for (qsizetype i = 0; i < row.values.size(); ++i) {
        // Values bind by position in Columns order; an empty optional, such as a person's missing
        // grade, binds SQL NULL.
        if (row.values[i])
            insert.bindText(int(i + 1), *row.values[i]);
        else
            insert.bindNull(int(i + 1));
    }
    insert.execute();
}

void CacheWriter::Begin()
{
    m_db.execute(QStringLiteral("BEGIN"));
    m_inTransaction = true;
}

void CacheWriter::Commit()
{
    m_db.execute(QStringLiteral("COMMIT"));
    m_inTransaction = false;
}

void CacheWriter::Rollback() noexcept
{
    if (!m_inTransaction)
        return;
    // The flag is cleared before the attempt, so a second call, or a call after a failed ROLLBACK,
    // does nothing.
    m_inTransaction = false;
    try {
        // Statements still open would keep the transaction from ending.
        for (Statement &insert : m_inserts)
            insert.reset();
        m_db.execute(QStringLiteral("ROLLBACK"));
    } catch (...) {
        // A failed rollback leaves the engine to undo the transaction itself.
    }
}
