/*
 * Serves a ResultSet to Qt views as a flat list and reads each cell from the set when a role asks
 * for it. A full list of ResultRow is built only when rows() is called, and it is cached until
 * setResults replaces the set.
 */
#include "ResultListModel.h"

int ResultListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so any valid parent has no children.
    return parent.isValid() ? 0 : int(m_results.count());
}

QVariant ResultListModel::data(const QModelIndex &index, int role) const
{
    // Rows outside the set give an empty QVariant instead of reaching the set.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_results.count())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return m_results.text(index.row());
    case DetailRole:
        return m_results.detail(index.row());
    case KindRole:
        return m_results.kind(index.row());
    case KeyRole:
        return m_results.key(index.row());
    default:
        return QVariant();
    }
}

void ResultListModel::setResults(ResultSet results)
{
    beginResetModel();
    m_results = std::move(results);
    // The cache is dropped inside the reset, so the next rows() rebuilds it from the new set.
    m_made.reset();
    endResetModel();
}

const QList<ResultRow> &ResultListModel::rows() const
{
    if (!m_made) {
        QList<ResultRow> made;
        made.reserve(m_results.count());
        for (qsizetype i = 0; i < m_results.count(); ++i)
            made.append(m_results.row(i));
        m_made = std::move(made);
    }
    return *m_made;
}

int ResultListModel::rowOf(const QString &key, const QString &kind) const
{
    // A linear scan over the set, so the first row with both key and kind equal wins.
    for (qsizetype i = 0; i < m_results.count(); ++i) {
        if (m_results.key(i) == key && m_results.kind(i) == kind)
            return int(i);
    }
    return -1;
}
