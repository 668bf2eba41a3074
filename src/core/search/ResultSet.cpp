/*
 * Holds one search's rows either as built ResultRows or as hits in a shared directory index. Each
 * accessor reads the stored row when no index is held. Otherwise place() maps the list position to
 * a table and position, and the index makes the cell.
 */
#include "ResultSet.h"

ResultSet::ResultSet(QList<ResultRow> rows)
    : m_rows(std::move(rows))
{
}

ResultSet::ResultSet(std::shared_ptr<const DirectoryIndex> index, DirectoryIndex::Hits hits)
    : m_index(std::move(index))
    , m_hits(std::move(hits))
{
}

qsizetype ResultSet::count() const
{
    // With an index, the row count comes from the hits and m_rows is not used.
    return m_index ? m_hits.count() : m_rows.size();
}

// Hits are listed as people, then courses, then classes. With 2 persons and 3 courses, i = 4 gives
// at = 2 after the persons, so the row is courses[2].
std::pair<DirectoryIndex::Table, quint32> ResultSet::place(qsizetype i) const
{
    size_t at = size_t(i);
    if (at < m_hits.persons.size())
        return {DirectoryIndex::People, m_hits.persons[at]};
    at -= m_hits.persons.size();
    if (at < m_hits.courses.size())
        return {DirectoryIndex::Courses, m_hits.courses[at]};
    at -= m_hits.courses.size();
    // at() throws std::out_of_range for a position past every class hit.
    return {DirectoryIndex::Classes, m_hits.classes.at(at)};
}

ResultRow ResultSet::row(qsizetype i) const
{
    if (!m_index)
        return m_rows.at(i);
    const auto [table, position] = place(i);
    return m_index->Row(table, position);
}

QString ResultSet::text(qsizetype i) const
{
    if (!m_index)
        return m_rows.at(i).text;
    const auto [table, position] = place(i);
    return m_index->RowText(table, position);
}

QString ResultSet::detail(qsizetype i) const
{
    if (!m_index)
        return m_rows.at(i).detail;
    const auto [table, position] = place(i);
    return m_index->Detail(table, position);
}

QString ResultSet::kind(qsizetype i) const
{
    if (!m_index)
        return m_rows.at(i).kind;
    const auto [table, position] = place(i);
    return m_index->Kind(table, position);
}

QString ResultSet::key(qsizetype i) const
{
    if (!m_index)
        return m_rows.at(i).key;
    const auto [table, position] = place(i);
    return m_index->Key(table, position);
}
