#pragma once

#include <QAbstractItemView>

// A one-column list whose rows all have the height of the first: finding a
// row's place is arithmetic, so showing, scrolling and replacing the rows cost
// what is on screen, not what the model holds. Scrolls by whole rows. Rows are
// drawn by the item delegate; selection, keys and mouse are the item view's.
class ResultListView : public QAbstractItemView
{
    Q_OBJECT

public:
    explicit ResultListView(QWidget *parent = nullptr);

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

    void reset() override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;

    void paintEvent(QPaintEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    int rowCount() const;
    int rowHeight() const;
    // The first row shown: the scroll bar's value.
    int firstRow() const;
    // Rows that fit the viewport whole; at least one.
    int wholeRowsShown() const;
    // The row at this height in the viewport; may be out of range.
    int rowAtY(int y) const;

    mutable int m_rowHeight = 0; // from the delegate; 0 until asked
};
