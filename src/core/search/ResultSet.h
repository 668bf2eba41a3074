#pragma once

#include "DirectoryIndex.h"
#include "ResultRow.h"

#include <QList>
#include <memory>

// The rows of one search in list order: positions in the directory index, whose
// cells are made when asked for, or rows the SQL search built. Cheap to move.
class ResultSet
{
public:
    ResultSet() = default;
    explicit ResultSet(QList<ResultRow> rows);
    ResultSet(std::shared_ptr<const DirectoryIndex> index, DirectoryIndex::Hits hits);

    qsizetype count() const;
    bool fromIndex() const { return m_index != nullptr; }

    // Row i, counted from 0 (below count()).
    ResultRow row(qsizetype i) const;
    QString text(qsizetype i) const;
    QString detail(qsizetype i) const;
    QString kind(qsizetype i) const;
    QString key(qsizetype i) const;

private:
    // The index table and position of row i.
    std::pair<DirectoryIndex::Table, quint32> place(qsizetype i) const;

    QList<ResultRow> m_rows;
    std::shared_ptr<const DirectoryIndex> m_index;
    DirectoryIndex::Hits m_hits;
};
