/*
 * Implements a one-column item view in which every row has the height the delegate reports for row
 * 0, so a row's place is (row − firstRow) × height rather than a per-row layout. The vertical
 * scroll bar counts rows, not pixels: its value is the first row shown, and its range ends where
 * the last page is full. updateGeometries keeps that range in step with the row count and the
 * viewport; reset and row insertion call it at once, so painting and hit testing use the current
 * numbers. The cached row height is cleared only by reset.
 */
#include "ResultListView.h"

#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <algorithm>

ResultListView::ResultListView(QWidget *parent)
    : QAbstractItemView(parent)
{
    // Per-item scrolling makes the scroll bar's unit a row, which firstRow, verticalOffset and
    // updateGeometries all rely on.
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerPixel);
}

int ResultListView::rowCount() const
{
    // No model counts as zero rows, so callers that check rowCount first never reach a null model.
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int ResultListView::rowHeight() const
{
    if (m_rowHeight > 0)
        return m_rowHeight;
    int height = 0;
    if (model() && rowCount() > 0 && itemDelegate()) {
        QStyleOptionViewItem option;
        // initViewItemOption is not const, hence the cast; it fills the option with the view's
        // font, palette and state.
        const_cast<ResultListView *>(this)->initViewItemOption(&option);
        option.rect = QRect(0, 0, viewport()->width(), 0);
        height = itemDelegate()->sizeHint(option, model()->index(0, 0, rootIndex())).height();
    }
    // With no rows or no delegate the font's height is returned but not cached, so the delegate is
    // asked again once rows exist.
    if (height <= 0)
        return fontMetrics().height();
    m_rowHeight = height;
    return m_rowHeight;
}

int ResultListView::firstRow() const
{
    return verticalScrollBar()->value();
}

int ResultListView::wholeRowsShown() const
{
    // Integer division drops a partly shown row: a 100 pixel viewport with 22 pixel rows shows 4.
    // Never below 1, so page steps and the scroll range never use zero.
    return std::max(1, viewport()->height() / rowHeight());
}

int ResultListView::rowAtY(int y) const
{
    if (y < 0)
        return -1;
    // First row 10, y 50, height 22 gives row 12. There is no upper bound here; callers check
    // against rowCount.
    return firstRow() + y / rowHeight();
}

QRect ResultListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != 0)
        return QRect();
    const int height = rowHeight();
    // Worked in 64 bits so that a far row times the height cannot overflow int before it is
    // clamped.
    const qint64 top = qint64(index.row() - firstRow()) * height;
    // Far away rows lie outside any viewport; keep their place within int.
    const qint64 clamped = std::clamp<qint64>(top, -(qint64(1) << 30), qint64(1) << 30);
    return QRect(0, int(clamped), viewport()->width(), height);
}

void ResultListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.parent() != rootIndex())
        return;
    const int row = index.row();
    const int first = firstRow();
    const int shown = wholeRowsShown();
    // Rows already shown leave the position as it is. EnsureVisible with first 10 and 4 shown puts
    // row 15 last (to 12); PositionAtBottom for row 2 gives −1, which the scroll bar's setValue
    // bounds to its range.
    int to = first;
    switch (hint) {
    case EnsureVisible:
        if (row < first)
            to = row;
        else if (row >= first + shown)
            to = row - shown + 1;
        break;
    case PositionAtTop:
        to = row;
        break;
    case PositionAtBottom:
        to = row - shown + 1;
        break;
    case PositionAtCenter:
        to = row - shown / 2;
        break;
    }
    verticalScrollBar()->setValue(to);
}

QModelIndex ResultListView::indexAt(const QPoint &point) const
{
    // Points outside the viewport or below the last row give an invalid index, so a click on empty
    // space hits no row.
    if (!viewport()->rect().contains(point))
        return QModelIndex();
    const int row = rowAtY(point.y());
    if (row < 0 || row >= rowCount())
        return QModelIndex();
    return model()->index(row, 0, rootIndex());
}

void ResultListView::reset()
{
    QAbstractItemView::reset();
    // Cleared after the base reset, so the next rowHeight asks the delegate about the new first
    // row.
    m_rowHeight = 0;
    verticalScrollBar()->setValue(0);
    // Now, not on the next turn of the event loop: a paint that comes first
    // must see the new rows' scroll range.
    updateGeometries();
    viewport()->update();
}

QModelIndex ResultListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int rows = rowCount();
    // An empty list has no cursor; with no current row, every action lands on row 0.
    if (rows == 0)
        return QModelIndex();
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, 0, rootIndex());
    int row = current.row();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        row = std::max(0, row - 1);
        break;
    case MoveDown:
    case MoveNext:
        row = std::min(rows - 1, row + 1);
        break;
    case MovePageUp:
        row = std::max(0, row - wholeRowsShown());
        break;
    case MovePageDown:
        row = std::min(rows - 1, row + wholeRowsShown());
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    // One column, so left and right keep the row.
    case MoveLeft:
    case MoveRight:
        break;
    }
    return model()->index(row, 0, rootIndex());
}

int ResultListView::horizontalOffset() const
{
    // Nothing scrolls sideways; updateGeometries sets the horizontal range to 0.
    return 0;
}

int ResultListView::verticalOffset() const
{
    // The row-based scroll position in pixels: first row 3 with height 22 is 66.
    return firstRow() * rowHeight();
}

bool ResultListView::isIndexHidden(const QModelIndex &) const
{
    return false;
}

void ResultListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const int rows = rowCount();
    const QRect r = rect.normalized();
    // A y above the viewport is taken as 0, so a drag that leaves the top starts at the first row
    // shown; the bottom is capped at the last row.
    const int top = std::max(0, rowAtY(std::max(0, r.top())));
    const int bottom = std::min(rows - 1, rowAtY(std::max(0, r.bottom())));
    // An empty selection is still passed with the command, so a clearing flag removes the old
    // selection even when the rectangle misses every row.
    if (rows == 0 || top > bottom || r.bottom() < 0) {
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    const QItemSelection selection(model()->index(top, 0, rootIndex()), model()->index(bottom, 0, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion ResultListView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const int first = firstRow();
    // Only rows on screen, plus one partly shown, are added: first 10, viewport 100, height 22
    // gives rows up to 15, so a large selection yields a small region.
    const int last = first + viewport()->height() / rowHeight() + 1;
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex() || range.left() > 0)
            continue;
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top > bottom)
            continue;
        const QRect a = visualRect(model()->index(top, 0, rootIndex()));
        const QRect b = visualRect(model()->index(bottom, 0, rootIndex()));
        region += a.united(b);
    }
    return region;
}

void ResultListView::paintEvent(QPaintEvent *event)
{
    const int rows = rowCount();
    if (rows == 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int height = rowHeight();
    const QRect area = event->rect();
    // Only rows meeting the exposed rectangle are drawn: y 0 to 99 with first row 10 and height 22
    // paints rows 10 to 14.
    const int from = std::max(0, rowAtY(area.top()));
    const int to = std::min(rows - 1, rowAtY(area.bottom()));
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus();
    QItemSelectionModel *selection = selectionModel();
    for (int row = from; row <= to; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        QStyleOptionViewItem cell = option;
        // Each cell starts from a copy of the view's option; the selected and focus flags added
        // here are what the delegate reads for the highlight.
        cell.rect = QRect(0, (row - firstRow()) * height, viewport()->width(), height);
        if (selection && selection->isSelected(index))
            cell.state |= QStyle::State_Selected;
        if (focused && index == current)
            cell.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, cell, index);
    }
}

void ResultListView::updateGeometries()
{
    const int rows = rowCount();
    QScrollBar *bar = verticalScrollBar();
    const int shown = wholeRowsShown();
    bar->setSingleStep(1);
    bar->setPageStep(shown);
    // The top ends at rows − shown so the last page is full: 50 rows with 4 shown gives 0 to 46, a
    // page being 4 rows and a step one row.
    bar->setRange(0, std::max(0, rows - shown));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void ResultListView::scrollContentsBy(int, int)
{
    // dx and dy are ignored: positions come from firstRow, so the whole viewport is repainted
    // rather than its pixels moved.
    viewport()->update();
}

void ResultListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    // The scroll range must grow with the new rows before the next paint.
    updateGeometries();
    viewport()->update();
}

void ResultListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    // Called while the rows are still in the model, so the count includes them; only a repaint is
    // queued here.
    viewport()->update();
}
