// The sync through the real panel and search window, against a loopback HTTPS
// server: what the end of a run does to the search window's result list. A
// run that keeps the directory leaves the list as it was; a completed run
// lists the text again, with the current row on the record it was on.
#include "SyncPanelFixture.h"

#include "core/search/ResultListModel.h"
#include "core/search/SearchSession.h"
#include "core/storage/Database.h"
#include "support/RecordingDialogs.h"
#include "support/Window1TestAccess.h"
#include "ui/errors/ErrorReportWindow.h"
#include "ui/search/Window1.h"
#include "ui/settings/PrefWindow.h"
#include "ui/sync/APIContainerControl.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>

using namespace SyncPanelTesting;

namespace {

// The rows the list's selection holds, in order.
QList<int> selectedRows(ResultListView *list)
{
    QList<int> rows;
    for (const QModelIndex &index : list->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QStringList keys(const ResultListModel *model)
{
    QStringList listed;
    for (const ResultRow &row : model->rows())
        listed.append(row.key);
    return listed;
}

} // namespace

class SyncPanelListTest : public QObject, protected SyncPanelFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initRun(); }
    void init() { initTest(); }
    void cleanup() { cleanupTest(); }
    void syncEnd_leavesTheListOrKeepsItsPlace_data();
    void syncEnd_leavesTheListOrKeepsItsPlace();
};

void SyncPanelListTest::syncEnd_leavesTheListOrKeepsItsPlace_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("students"); // served by the second run
    QTest::addColumn<int>("rows");     // listed after it
    QTest::addColumn<int>("current");  // the current row after it; -1: none

    // The list searched before the run holds Pupil0, Pupil1, Pupil2; Pupil2 is current.
    QTest::newRow("cancelled (Esc at the second request)") << "Esc" << 3 << 3 << 2;
    QTest::newRow("refused (401 on the students' page 1)") << "401" << 3 << 3 << 2;
    QTest::newRow("failed (a reply that is not JSON)") << "broken" << 3 << 3 << 2;
    // Pupil0, Pupil1, Pupil10, Pupil11, Pupil2, ...: the record moved down.
    QTest::newRow("completed, the record listed further down") << "completed" << 12 << 12 << 4;
    QTest::newRow("completed, the record no longer listed") << "completed" << 2 << 2 << -1;
}

void SyncPanelListTest::syncEnd_leavesTheListOrKeepsItsPlace()
{
    QFETCH(QString, end);
    QFETCH(int, students);
    QFETCH(int, rows);
    QFETCH(int, current);
    Window1 *window = Window1::instance();
    ResultListView *list = Window1TestAccess::Listbox1(window);
    const ResultListModel *model = Window1TestAccess::ListModel(window);
    APIContainerControl *panel = openPanel();
    m_students = 3;
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);
    QCOMPARE(app()->DB->scalar("SELECT count(*) FROM people"), QString("4"));

    // "Student" typed, then the arrow keys down to the third row.
    window->SearchComboBox->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(window->SearchComboBox, "Student");
    QCOMPARE(model->rowCount(), 3);
    QTest::keyClick(window->SearchComboBox, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 2);
    QCOMPARE(selectedRows(list), QList<int>{2});
    QCOMPARE(model->row(2).key, QString("9002"));
    const QStringList before = keys(model);

    m_students = students;
    if (end == "Esc") {
        m_duringRequest = [&] {
            if (m_server.targets.last() == kStudents1)
                QTest::keyClick(panel->findChild<QLineEdit *>("TextField1"), Qt::Key_Escape);
        };
    } else if (end == "401") {
        HttpsFakeServer::Response refused;
        refused.status = 401;
        m_faults[kStudents1] = refused;
    } else if (end == "broken") {
        HttpsFakeServer::Response broken;
        broken.headers = {{"X-Total-Count", "1"}};
        broken.body = "<html>Bad Gateway</html>";
        m_faults[kStudents1] = broken;
    }
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);
    m_duringRequest = nullptr;
    if (reportWindowShown())
        ErrorReportWindow::instance()->close();
    QCOMPARE(app()->reports.size(), end == "broken" ? 1 : 0);
    QCOMPARE(app()->DB->scalar("SELECT count(*) FROM people"), QString::number(end == "completed" ? students + 1 : 4));

    // Whatever route the text takes, its rows have come.
    QTRY_VERIFY(!window->Search()->IsPending());
    QCOMPARE(model->rowCount(), rows);
    QCOMPARE(list->currentIndex().row(), current);
    QCOMPARE(selectedRows(list), current < 0 ? QList<int>() : QList<int>{current});
    if (current >= 0)
        QCOMPARE(model->row(current).key, QString("9002"));
    if (end != "completed")
        QCOMPARE(keys(model), before);
    // The keyboard's next Enter in the list picks the current row.
    if (current >= 0)
        QCOMPARE(window->SearchListboxSelectedRow(), current);
}

TESSORIN_APP_TEST_MAIN(SyncPanelListTest)
#include "tst_syncpanel_list.moc"
