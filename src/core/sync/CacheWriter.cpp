#include "CacheWriter.h"

#include "core/storage/Database.h"

#include <algorithm>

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
    if (!insert.isValid()) {
        const QStringList &columns = RecordMapping::Columns(table);
        QStringList places;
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
    // Every placeholder is bound below, so the last row's bindings need no clearing.
    insert.rewind();

    // Every value of the row is written as UTF-8 into one buffer that outlives
    // the insert, and bound from there: no copy per value, no allocation per row
    // once the buffer has grown to the longest row.
    qsizetype space = 0;
    for (const std::optional<QString> &value : row.values) {
        if (value)
            space += m_encoder.requiredSpace(value->size());
    }
    if (m_utf8.size() < space)
        m_utf8.resize(space);
    char *const buffer = m_utf8.data();
    char *out = buffer;
    for (qsizetype i = 0; i < row.values.size(); ++i) {
        const std::optional<QString> &value = row.values[i];
        if (!value) {
            insert.bindNull(int(i + 1));
            continue;
        }
        char *const start = out;
        out = m_encoder.appendToBuffer(start, *value);
        if (m_encoder.hasError()) {
            // Text with an unpaired surrogate: stored as QString::toUtf8() writes it.
            m_encoder.resetState();
            const QByteArray exact = value->toUtf8();
            out = std::copy(exact.cbegin(), exact.cend(), start);
        }
        insert.bindUtf8InPlace(int(i + 1), QByteArrayView(start, out - start));
    }
    for (qsizetype i = row.values.size(); i < RecordMapping::Columns(row.table).size(); ++i)
        insert.bindNull(int(i + 1));
    insert.execute();
}

void CacheWriter::Begin()
{
    m_transaction.emplace(m_db);
}

void CacheWriter::Commit()
{
    m_transaction->commit();
    m_transaction.reset();
}

void CacheWriter::Rollback() noexcept
{
    if (!m_transaction)
        return;
    // Statements still open would keep the transaction from ending.
    for (Statement &insert : m_inserts)
        insert.reset();
    m_transaction.reset();
}
