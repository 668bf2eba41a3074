#pragma once

#include "ResultRow.h"

#include <QAbstractListModel>

// The rows of the result list. The view shows the row text; the detail, kind and
// key travel with each row as item roles.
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
    void setRows(QList<ResultRow> rows);
    const QList<ResultRow> &rows() const { return m_rows; }
    const ResultRow &row(int index) const { return m_rows.at(index); }

private:
    QList<ResultRow> m_rows;
};
