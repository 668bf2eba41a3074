// The result list's view: rows of one height placed by arithmetic. Keys, mouse
// and scrolling reach every row of a long list, and showing or replacing the
// rows asks the model only for the rows on screen.
#include "ui/search/ResultListView.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QScrollBar>
#include <QSet>
#include <QTest>

namespace {

// Rows "row 0", "row 1", ...; remembers which rows were asked for their text.
class CountingModel : public QAbstractListModel
{
public:
    // Valid parents get no rows, so the model is a flat list.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        // Only display-role requests are recorded, because those are the ones that fetch a row's
        // text.
        asked.insert(index.row());
        return QString("row %1").arg(index.row());
    }
    // The model is reset rather than having rows inserted, so each call replaces the whole list;
    // the test expects the view to return to the top after every reset.
    void setRows(int rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }

    // Mutable, because data() is const. The test clears it before each repaint it measures.
    mutable QSet<int> asked;

private:
    int m_rows = 0;
};

} // namespace

class ResultListViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void showingAndReplacingRows_asksOnlyForTheRowsShown();
    void keys_reachEveryRowAndKeepTheCurrentRowInView();
    void mouse_picksTheRowUnderIt();

private:
    // Whole rows that fit the viewport.
    int rowsShown() const { return m_view->viewport()->height() / m_rowHeight; }

    CountingModel *m_model = nullptr;
    ResultListView *m_view = nullptr;
    // Measured in init from row 0 rather than assumed.
    int m_rowHeight = 0;
};

void ResultListViewTest::init()
{
    m_model = new CountingModel;
    m_view = new ResultListView;
    m_view->setModel(m_model);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // With the scroll bar always shown, the viewport's width does not change as lists grow and
    // shrink.
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->resize(479, 192);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    // One row is needed so that visualRect of row 0 is valid and its height can be read.
    m_model->setRows(1);
    m_rowHeight = m_view->visualRect(m_model->index(0, 0)).height();
    QVERIFY(m_rowHeight > 0);
}

void ResultListViewTest::cleanup()
{
    delete m_view;
    delete m_model;
}

void ResultListViewTest::showingAndReplacingRows_asksOnlyForTheRowsShown()
{
    // The sequence includes an empty list and a repeated million rows, so each reset is checked
    // both from a fresh view and from one scrolled to its end.
    for (const int rows : {1000000, 3, 250000, 0, 1000000}) {
        m_model->setRows(rows);
        m_model->asked.clear();
        m_view->viewport()->repaint();
        // At most the rows that fit plus one partly shown at the bottom, and never more rows than
        // the list has.
        QVERIFY2(m_model->asked.size() <= std::min(rows, rowsShown() + 1), qPrintable(QString::number(rows)));
        // An empty list asks for nothing; any other list asks for at least one row.
        QCOMPARE(m_model->asked.isEmpty(), rows == 0);
        // A new list starts at its top; the scroll bar spans it.
        QCOMPARE(m_view->verticalScrollBar()->value(), 0);
        // The bar's maximum is the number of rows left below one screen. For example, 1000000 rows
        // with 9 shown gives 999991, and 3 rows gives max(0, -6) = 0.
        QCOMPARE(m_view->verticalScrollBar()->maximum(), std::max(0, rows - rowsShown()));
        if (rows > 0)
            QCOMPARE(m_view->indexAt(QPoint(5, 2)).row(), 0);
        // Scrolls to the end before the next reset, so the next pass checks that replacing the
        // rows brings the view back to the top.
        m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
    }
    // Scrolled to the end: the last rows are the ones asked for and shown.
    m_model->asked.clear();
    m_view->viewport()->repaint();
    QVERIFY(m_model->asked.contains(999999));
    QVERIFY(m_model->asked.size() <= rowsShown() + 1);
    const QRect last = m_view->visualRect(m_model->index(999999, 0));
    QVERIFY(m_view->viewport()->rect().contains(last));
}

void ResultListViewTest::keys_reachEveryRowAndKeepTheCurrentRowInView()
{
    m_model->setRows(100000);
    m_view->setFocus();
    const auto current = [this] { return m_view->currentIndex().row(); };
    const auto inView = [this] {
        return m_view->viewport()->rect().contains(m_view->visualRect(m_view->currentIndex()));
    };
    // With no current row, the first Down makes row 0 current rather than moving to row 1.
    QTest::keyClick(m_view, Qt::Key_Down);
    QCOMPARE(current(), 0);
    QTest::keyClick(m_view, Qt::Key_Down);
    QCOMPARE(current(), 1);
    QTest::keyClick(m_view, Qt::Key_Up);
    QTest::keyClick(m_view, Qt::Key_Up);
    QCOMPARE(current(), 0);
    QTest::keyClick(m_view, Qt::Key_PageDown);
    // Page Down moves by the number of whole rows the viewport holds.
    QCOMPARE(current(), rowsShown());
    QVERIFY(inView());
    QTest::keyClick(m_view, Qt::Key_End);
    QCOMPARE(current(), 99999);
    QVERIFY(inView());
    // Down on the last row leaves it current.
    QTest::keyClick(m_view, Qt::Key_Down);
    QCOMPARE(current(), 99999);
    QTest::keyClick(m_view, Qt::Key_PageUp);
    QCOMPARE(current(), 99999 - rowsShown());
    QVERIFY(inView());
    QTest::keyClick(m_view, Qt::Key_Home);
    QCOMPARE(current(), 0);
    QVERIFY(inView());
    // After all these moves, single selection leaves exactly one row selected.
    QCOMPARE(m_view->selectionModel()->selectedRows().size(), 1);
}

void ResultListViewTest::mouse_picksTheRowUnderIt()
{
    m_model->setRows(100000);
    // With row 54321 at the top, row 54323 is the third row shown.
    m_view->scrollTo(m_model->index(54321, 0), QAbstractItemView::PositionAtTop);
    const QModelIndex target = m_model->index(54323, 0);
    const QRect rect = m_view->visualRect(target);
    QVERIFY(m_view->viewport()->rect().contains(rect));
    QCOMPARE(m_view->indexAt(rect.center()), target);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(m_view->currentIndex(), target);
    QVERIFY(m_view->selectionModel()->isSelected(target));
    // Below the last row there is none.
    m_model->setRows(2);
    // With two rows, a point 2 pixels above the viewport's bottom lies below the last row, so no
    // index is found there.
    QVERIFY(!m_view->indexAt(QPoint(5, m_view->viewport()->height() - 2)).isValid());
}

QTEST_MAIN(ResultListViewTest)
#include "tst_resultlistview.moc"
