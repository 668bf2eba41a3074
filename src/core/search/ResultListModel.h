#pragma once

#include "ResultRow.h"
#include "ResultSet.h"

#include <QAbstractListModel>
#include <optional>

// The rows of the result list. The view shows the row text; the detail, kind and
// key travel with each row as item roles. Rows from the directory index are made
// only for the rows the view asks for.
class ResultListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        DetailRole = Qt::UserRole + 1,
        KindRole,
        KeyRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Replaces every row in one reset.
    void setResults(ResultSet results);
    void setRows(QList<ResultRow> rows) { setResults(ResultSet(std::move(rows))); }
    const ResultSet &results() const { return m_results; }
    // Every row, made at once on the first call after a change (for tests and
    // small lists); valid until the rows change.
    const QList<ResultRow> &rows() const;
    ResultRow row(int index) const { return m_results.row(index); }
    // The first row of the record with this key and kind; -1 when none is listed.
    int rowOf(const QString &key, const QString &kind) const;

private:
    ResultSet m_results;
    mutable std::optional<QList<ResultRow>> m_made;
};
