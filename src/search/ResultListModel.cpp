/*
 * Serves a flat list of ResultRow values to Qt views by row count and per-role data. setRows swaps
 * every row in one model reset, so views see no smaller changes and lose their selection and
 * current index.
 */
#include "ResultListModel.h"

int ResultListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ResultListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    const ResultRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.text;
    case DetailRole:
        return row.detail;
    case KindRole:
        return row.kind;
    case KeyRole:
        return row.key;
    default:
        return QVariant();
    }
}

void ResultListModel::setRows(QList<ResultRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}
