// The main window with its search: each route a text can take (the index, the
// SQL, the engine off the main thread, waiting for the index, waiting for a
// sync's end) shown in the list. The index is loaded once the window shows,
// read again when a sync ends, set aside while a sync rewrites the tables.
// (The rules on their own: tst_searchsession; the index's life cycle:
// tst_directoryindexholder.)
#include "core/search/DirectoryIndex.h"
#include "core/search/DirectorySearch.h"
#include "core/search/ResultListModel.h"
#include "core/storage/Database.h"
#include "support/CurrentTestApp.h"
#include "support/DirectoryFixture.h"
#include "support/RecordingDialogs.h"
#include "support/WindowTesting.h"
#include "ui/search/SegmentedControl.h"
#include "core/search/SearchSession.h"
#include "ui/search/Window1.h"
#include "support/Window1TestAccess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>

namespace {

Window1 *window()
{
    return Window1::instance();
}

QList<ResultRow> sqlRows(const QString &text, int segment = DirectorySearch::All)
{
    DirectorySearch search(app()->DB.get(), nullptr);
    return search.Search(text, segment);
}

} // namespace

class Window1IndexTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void index_loadsOnceTheWindowShows();
    void search_beforeTheIndexIsReady_answersFromTheSql();
    void backtrackingText_answersAtOnceWithoutAReport();
    void textOverTheEngineLimit_findsNothingWithoutAReport();
    void rebuild_textsWaitForItsEndThenListTheNewRows();
    void loadFailure_isReportedAndTheSqlAnswers();
    void textsTheIndexLeavesToTheEngine_listTheSqlRows_data();
    void textsTheIndexLeavesToTheEngine_listTheSqlRows();
    void backgroundSearch_nextKeystrokeReplacesIt();
    void keyboardAndMouse_pickTheRowsTheListShows();

private:
    RecordingDialogs m_dialogs;
};

void Window1IndexTest::init()
{
    app()->removeData();
    app()->Event_Open();
    DirectoryFixture::addPeople(*app()->DB, "Lee", 40);
    DirectoryFixture::addCourse(*app()->DB, "c1", "ENG", "Annotated English");
    DirectoryFixture::addClass(*app()->DB, "k1", "Sec 1", "Annual Art");
    app()->reports.clear();
}

void Window1IndexTest::index_loadsOnceTheWindowShows()
{
    QVERIFY(!window()->DirectoryIndexReady());
    QVERIFY(WindowTesting::bringToFront(window()));
    QTRY_VERIFY(window()->DirectoryIndexReady());
    QCOMPARE(window()->directoryIndex()->personCount(), 40);
    window()->SearchComboBox->setText("ann");
    QVERIFY(Window1TestAccess::ListModel(window())->results().fromIndex());
    QCOMPARE(Window1TestAccess::ListModel(window())->rows(), sqlRows("ann"));
}

void Window1IndexTest::search_beforeTheIndexIsReady_answersFromTheSql()
{
    Window1 *w = window();
    QVERIFY(WindowTesting::bringToFront(w));
    DirectoryFixture::addPeople(*app()->DB, "Leeds", 5);
    w->Search()->RebuildEnded(true);
    // The index is read off the main thread; until it arrives the SQL answers.
    QVERIFY(!w->DirectoryIndexReady());
    w->SearchComboBox->setText("lee");
    QVERIFY(!Window1TestAccess::ListModel(w)->results().fromIndex());
    QCOMPARE(Window1TestAccess::ListModel(w)->rowCount(), 45);
    QCOMPARE(Window1TestAccess::ListModel(w)->rows(), sqlRows("lee"));

    QTRY_VERIFY(w->DirectoryIndexReady());
    for (int segment = 0; segment < DirectorySearch::SegmentCount; ++segment) {
        Window1TestAccess::SegmentedButtonRole(w)->setSelectedIndex(segment);
        w->SearchComboBox->clear();
        w->SearchComboBox->setText("Lee");
        QVERIFY(Window1TestAccess::ListModel(w)->results().fromIndex());
        QCOMPARE(Window1TestAccess::ListModel(w)->rows(), sqlRows("Lee", segment));
    }
    // The index answers wildcards as the engine does.
    for (const QString text : {"L_e", "a%0", "%"}) {
        w->SearchComboBox->setText(text);
        QVERIFY(Window1TestAccess::ListModel(w)->results().fromIndex());
        QCOMPARE(Window1TestAccess::ListModel(w)->rows(),
                 sqlRows(text, Window1TestAccess::SegmentedButtonRole(w)->selectedIndex()));
    }
}

void Window1IndexTest::backtrackingText_answersAtOnceWithoutAReport()
{
    // With a name of forty "a", the engine's LIKE tries every way of placing
    // the "a" of "a%" typed forty-one times, which takes hours; the index
    // answers at once, and until it is read the text waits for it.
    Window1 *w = window();
    QVERIFY(WindowTesting::bringToFront(w));
    QTRY_VERIFY(w->DirectoryIndexReady());
    DirectoryFixture::addPerson(*app()->DB, {.first = QString(40, 'a'), .last = "Bo", .key = "forty"});
    w->Search()->RebuildEnded(true);
    QVERIFY(!w->DirectoryIndexReady());
    QElapsedTimer timer;
    timer.start();
    w->SearchComboBox->setText(QString("a%").repeated(40));
    QVERIFY(timer.elapsed() < 1000);
    QVERIFY(Window1TestAccess::Listbox1(w)->isVisible());
    QCOMPARE(Window1TestAccess::ListModel(w)->rowCount(), 0);
    // Once read, the index answers the text still in the field.
    QTRY_VERIFY(w->DirectoryIndexReady());
    QTRY_COMPARE(Window1TestAccess::ListModel(w)->rowCount(), 1);
    QVERIFY(Window1TestAccess::ListModel(w)->results().fromIndex());
    QCOMPARE(Window1TestAccess::ListModel(w)->row(0).key, QString("forty"));

    for (int typed = 0; typed < 2; ++typed) {
        timer.restart();
        w->SearchComboBox->setText(QString("a%").repeated(41) + QString("%").repeated(typed));
        QVERIFY(timer.elapsed() < 1000);
        QVERIFY(Window1TestAccess::ListModel(w)->results().fromIndex());
        QCOMPARE(Window1TestAccess::ListModel(w)->rowCount(), 0);
    }
    QCOMPARE(app()->reports.size(), 0);
}

void Window1IndexTest::textOverTheEngineLimit_findsNothingWithoutAReport()
{
    // A long paste: a LIKE pattern over the engine's limit, which the engine
    // refuses. Before and after the index is read alike: no rows, no report.
    Window1 *w = window();
    QVERIFY(WindowTesting::bringToFront(w));
    QTRY_VERIFY(w->DirectoryIndexReady());
    const QString pasted = QString("ann ").repeated(12500);
    w->Search()->RebuildEnded(true);
    QVERIFY(!w->DirectoryIndexReady());
    w->SearchComboBox->setText(pasted);
    QCOMPARE(w->SearchComboBox->text(), pasted); // the field takes it whole
    QVERIFY(!Window1TestAccess::ListModel(w)->results().fromIndex());
    QCOMPARE(Window1TestAccess::ListModel(w)->rowCount(), 0);
    QTRY_VERIFY(w->DirectoryIndexReady());
    w->SearchComboBox->setText(pasted.left(pasted.size() - 1));
    QVERIFY(Window1TestAccess::ListModel(w)->results().fromIndex());
    QCOMPARE(Window1TestAccess::ListModel(w)->rowCount(), 0);
    QCOMPARE(app()->reports.size(), 0);
}

void Window1IndexTest::rebuild_textsWaitForItsEndThenListTheNewRows()
{
    Window1 *w = window();
    QVERIFY(WindowTesting::bringToFront(w));
    QTRY_VERIFY(w->DirectoryIndexReady());
    w->SearchComboBox->setText("lee");
    QCOMPARE(Window1TestAccess::ListModel(w)->rowCount(), 40);

    // A sync empties the tables and fills them page by page: a text typed
    // meanwhile lists nothing, neither the rows written so far nor the old ones.
    w->Search()->RebuildStarted();
    QVERIFY(!w->DirectoryIndexReady());
    app()->DB->execute("DELETE FROM people; DELETE FROM courses; DELETE FROM classes;");
    DirectoryFixture::addPeople(*app()->DB, "Leary", 3);
    for (const QString text : {"le", "lea", "L%a"}) {
        w->SearchComboBox->setText(text);
        QVERIFY(Window1TestAccess::Listbox1(w)->isVisible());
        QCOMPARE(Window1TestAccess::ListModel(w)->rowCount(), 0);
    }

    // It ends (completed, cancelled or failed alike): the text in the field
    // lists the rows as they now stand, once the index has been read again.
    w->Search()->RebuildEnded(true);
    QTRY_VERIFY(w->DirectoryIndexReady());
    QTRY_COMPARE(Window1TestAccess::ListModel(w)->rowCount(), 3);
    QVERIFY(Window1TestAccess::ListModel(w)->results().fromIndex());
    QCOMPARE(Window1TestAccess::ListModel(w)->rows(), sqlRows("L%a"));
    w->SearchComboBox->setText("le");
    QVERIFY(Window1TestAccess::ListModel(w)->results().fromIndex());
    QCOMPARE(Window1TestAccess::ListModel(w)->rows(), sqlRows("le"));
    QCOMPARE(Window1TestAccess::ListModel(w)->row(0).key, QString("Leary0"));
    QCOMPARE(app()->reports.size(), 0);
}

void Window1IndexTest::loadFailure_isReportedAndTheSqlAnswers()
{
    Window1 *w = window();
    QVERIFY(WindowTesting::bringToFront(w));
    QTRY_VERIFY(w->DirectoryIndexReady());
    app()->DB->execute("INSERT INTO people (first_name, last_name, person_pk) VALUES (CAST(x'c0' AS TEXT), 'Lee', 'bad');");
    w->Search()->RebuildEnded(true);
    // The report itself: tst_directoryindexholder.
    QTRY_COMPARE(app()->reports.size(), 1);
    QCOMPARE(app()->reports[0].place, QString("Window1.LoadDirectoryIndex"));
    QVERIFY(!w->DirectoryIndexReady());
    w->SearchComboBox->setText("lee");
    QVERIFY(!Window1TestAccess::ListModel(w)->results().fromIndex());
    QCOMPARE(Window1TestAccess::ListModel(w)->rowCount(), 41);
    // Texts with "%" too: the engine answers them off the main thread.
    for (const QString text : {"L%e", "%", "a%0_"}) {
        const QList<ResultRow> expected = sqlRows(text);
        QVERIFY(!expected.isEmpty());
        w->SearchComboBox->setText(text);
        QTRY_COMPARE(Window1TestAccess::ListModel(w)->rows(), expected);
    }
    QCOMPARE(app()->reports.size(), 1);
}

void Window1IndexTest::textsTheIndexLeavesToTheEngine_listTheSqlRows_data()
{
    // Characters the engine reads in ways of its own (NUL ends a text, U+0080,
    // and U+FFFD to U+FFFF all read alike), with wildcards around them.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("segment");
    const QChar nul(0);
    const QChar c80(0x80);
    const QChar fffe(0xFFFE);
    QTest::newRow("%U+0080") << QString("%") + c80 << 0;
    QTest::newRow("_U+0080 students") << QString("_") + c80 << 2;
    QTest::newRow("%U+FFFE%") << QString("%") + fffe + "%" << 0;
    QTest::newRow("U+FFFD_ courses") << QString(QChar(0xFFFD)) + "_" << 5;
    QTest::newRow("L%e NUL") << QString("L%e") + nul << 0;
    QTest::newRow("NUL%") << QString(nul) + "%" << 0;
    QTest::newRow("a% U+FFFF classes") << QString("a%") + QChar(0xFFFF) << 6;
}

void Window1IndexTest::textsTheIndexLeavesToTheEngine_listTheSqlRows()
{
    QFETCH(QString, text);
    QFETCH(int, segment);
    Window1 *w = window();
    Database &db = *app()->DB;
    const QChar c80(0x80);
    DirectoryFixture::addPerson(db, {.first = QString("Ann") + c80, .last = "Lee", .role = "students", .key = "c80"});
    DirectoryFixture::addPerson(db, {.first = "Bo", .last = QString("L") + QChar(0xFFFE) + "e", .key = "fffe"});
    DirectoryFixture::addPerson(db, {.first = "Cy", .last = QString("L") + QChar(0xFFFF), .key = "ffff"});
    DirectoryFixture::addPerson(db, {.first = "Di", .last = "Lee", .key = "nul",
                                     .display = QString("Le") + QChar(0) + "x"});
    DirectoryFixture::addCourse(db, "c2", "X", QString(QChar(0xFFFD)) + "Latin" + c80);
    DirectoryFixture::addClass(db, "k2", "Y", QString("Art") + QChar(0xFFFE));
    QVERIFY(WindowTesting::bringToFront(w));
    QTRY_VERIFY(w->DirectoryIndexReady());
    QVERIFY(!DirectoryIndex::Answers(text));

    const QList<ResultRow> expected = sqlRows(text, segment);
    QVERIFY(!expected.isEmpty());
    Window1TestAccess::SegmentedButtonRole(w)->setSelectedIndex(segment);
    w->SearchComboBox->setText(text);
    QVERIFY(Window1TestAccess::Listbox1(w)->isVisible());
    QTRY_COMPARE(Window1TestAccess::ListModel(w)->rows(), expected);
    QCOMPARE(app()->reports.size(), 0);
}

void Window1IndexTest::backgroundSearch_nextKeystrokeReplacesIt()
{
    Window1 *w = window();
    QVERIFY(WindowTesting::bringToFront(w));
    QTRY_VERIFY(w->DirectoryIndexReady());
    const QString first = QString("%") + QChar(0xFFFE);
    const QString second = QString("Ann%") + QChar(0x80);
    DirectoryFixture::addPerson(*app()->DB, {.first = "Bo", .last = QString("L") + QChar(0xFFFE), .key = "fffe"});
    DirectoryFixture::addPerson(*app()->DB, {.first = QString("Ann%") + QChar(0x80), .last = "Ma", .key = "c80"});
    const QList<ResultRow> firstRows = sqlRows(first);
    const QList<ResultRow> secondRows = sqlRows(second);
    QVERIFY(!firstRows.isEmpty());
    QVERIFY(!secondRows.isEmpty());
    QVERIFY(firstRows != secondRows);

    // Each keystroke drops the search before it: only the text in the field
    // lists its rows, whichever search ends first; a dropped one never shows.
    bool droppedShown = false;
    ResultListModel *model = Window1TestAccess::ListModel(w);
    const QMetaObject::Connection watch = connect(model, &QAbstractItemModel::modelReset, this, [&] {
        if (model->rowCount() > 0 && model->rows() == firstRows)
            droppedShown = true;
    });
    for (int round = 0; round < 20; ++round) {
        w->SearchComboBox->setText(first);
        w->SearchComboBox->setText(second);
        QTRY_COMPARE(Window1TestAccess::ListModel(w)->rows(), secondRows);
        // A search the index answers replaces one under way as well.
        w->SearchComboBox->setText(first);
        w->SearchComboBox->setText("Lee");
        QVERIFY(Window1TestAccess::ListModel(w)->results().fromIndex());
        const QList<ResultRow> lee = Window1TestAccess::ListModel(w)->rows();
        QCOMPARE(lee, sqlRows("Lee"));
        // Clearing drops it too.
        w->SearchComboBox->setText(first);
        w->ClearSearch();
        w->SearchComboBox->setText(second);
        QTRY_COMPARE(Window1TestAccess::ListModel(w)->rows(), secondRows);
    }
    // The searches dropped above were started before this one.
    w->SearchComboBox->setText(second + "%");
    QTRY_COMPARE(Window1TestAccess::ListModel(w)->rows(), secondRows);
    disconnect(watch);
    QVERIFY(!droppedShown);
    QCOMPARE(app()->reports.size(), 0);
}

void Window1IndexTest::keyboardAndMouse_pickTheRowsTheListShows()
{
    Window1 *w = window();
    QVERIFY(WindowTesting::bringToFront(w));
    QTRY_VERIFY(w->DirectoryIndexReady());
    Window1TestAccess::Listbox1VisibleTimer(w)->stop();
    w->SearchComboBox->setFocus();
    QTest::keyClicks(w->SearchComboBox, "ann");
    QVERIFY(Window1TestAccess::ListModel(w)->results().fromIndex());
    const QList<ResultRow> expected = sqlRows("ann");
    QCOMPARE(expected.size(), 42);

    // Down into the list, then far down: the rows made on demand are the rows picked.
    QTest::keyClick(w->SearchComboBox, Qt::Key_Down);
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(Window1TestAccess::Listbox1(w), Qt::Key_Down);
    QTest::keyClick(Window1TestAccess::Listbox1(w), Qt::Key_Return);
    QCOMPARE(w->SelectedPK(), expected[30].key);
    QCOMPARE(w->SelectedRole(), expected[30].kind);
    QCOMPARE(w->SearchComboBox->text(), expected[30].text);

    w->SearchComboBox->setText("ann");
    Window1TestAccess::Listbox1(w)->scrollToBottom();
    const QModelIndex last = Window1TestAccess::ListModel(w)->index(int(expected.size()) - 1, 0);
    QTest::mouseClick(Window1TestAccess::Listbox1(w)->viewport(), Qt::LeftButton, {},
                      Window1TestAccess::Listbox1(w)->visualRect(last).center());
    QCOMPARE(w->SelectedPK(), expected.last().key);
    QCOMPARE(w->SelectedRole(), expected.last().kind);
    QCOMPARE(w->SearchComboBox->text(), expected.last().text);
}

TESSORIN_APP_TEST_MAIN(Window1IndexTest)
#include "tst_window1_index.moc"
