// Which search answers a typed text as the directory index stands: the index,
// the SQL, the engine off the thread, or nothing until the index has been read.
// (The window acting on the answers: tst_window1_index.)
#include "core/errors/Exceptions.h"
#include "core/search/DirectoryIndexHolder.h"
#include "core/search/DirectorySearch.h"
#include "core/search/SearchRouter.h"
#include "core/storage/Database.h"
#include "core/storage/LocalDatabase.h"
#include "support/DirectoryFixture.h"
#include "support/RecordingErrorSink.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using Route = SearchRouter::Route;

namespace {

const QChar kFffd(0xFFFD);
const QChar kFffe(0xFFFE);

// A router's answer as a test compares it.
struct Routed
{
    Route route;
    bool fromIndex = false;
    QList<ResultRow> rows;

    bool operator==(const Routed &) const = default;
};

char *toString(const Routed &routed)
{
    static const char *const names[] = {"Index", "Sql", "OffThread", "AwaitIndex"};
    return QTest::toString(QString("%1: %2 rows%3")
                               .arg(names[int(routed.route)])
                               .arg(routed.rows.size())
                               .arg(routed.fromIndex ? " from the index" : ""));
}

// Nothing listed yet: the engine off the thread, or the index to come.
Routed pending(Route route)
{
    return {route, false, {}};
}

} // namespace

class SearchRouterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void routeFor_data();
    void routeFor();
    void init();
    void cleanup();
    void search_followsTheIndexThroughItsLife();
    void failedLoad_leavesTextsToTheSqlAndTheEngine();
    void sql_runsOnTheConnectionInUse();

private:
    std::shared_ptr<Database> makeDatabase(const QString &last);
    bool waitUntilReady();
    // The router's answer for the text.
    Routed routed(const QString &text, int segment = DirectorySearch::All);
    // The SQL's rows for the text on the connection in use, as the SQL or the
    // index answers them.
    QList<ResultRow> sqlRows(const QString &text, int segment = DirectorySearch::All);
    Routed bySql(const QString &text, int segment = DirectorySearch::All);
    Routed byIndex(const QString &text, int segment = DirectorySearch::All);

    QTemporaryDir m_dir;
    int m_file = 0;
    std::shared_ptr<Database> m_db; // the connection in use
    RecordingErrorSink m_sink;
    std::unique_ptr<DirectoryIndexHolder> m_holder;
    std::unique_ptr<SearchRouter> m_router;
};

void SearchRouterTest::routeFor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<Route>("route");

    // Loaded: the index answers every text it answers exactly, wildcards too.
    QTest::newRow("loaded, plain") << "ann" << true << false << Route::Index;
    QTest::newRow("loaded, empty") << "" << true << false << Route::Index;
    QTest::newRow("loaded, _") << "L_e" << true << false << Route::Index;
    QTest::newRow("loaded, % that backtracks") << QString("a%").repeated(41) << true << false << Route::Index;
    QTest::newRow("loaded and read again, %") << "a%n" << true << true << Route::Index;
    // Texts the index leaves to the engine: the SQL without "%", the engine
    // off the thread with one.
    QTest::newRow("loaded, U+FFFD _") << QString(kFffd) + "_" << true << false << Route::Sql;
    QTest::newRow("loaded, % U+FFFE") << QString("%") + kFffe << true << false << Route::OffThread;
    QTest::newRow("loaded, NUL %") << QString(QChar(0)) + "%" << true << true << Route::OffThread;
    // Being read: the SQL answers what it answers in bounded time, and a "%"
    // waits for the index, even one the index will leave to the engine.
    QTest::newRow("loading, plain") << "ann" << false << true << Route::Sql;
    QTest::newRow("loading, empty") << "" << false << true << Route::Sql;
    QTest::newRow("loading, _") << "L_e" << false << true << Route::Sql;
    QTest::newRow("loading, %") << "a%" << false << true << Route::AwaitIndex;
    QTest::newRow("loading, % U+FFFE") << QString("%") + kFffe << false << true << Route::AwaitIndex;
    // No index and none coming (not read yet, set aside during a sync, failed
    // to load): the SQL, and the engine off the thread for "%".
    QTest::newRow("none, plain") << "ann" << false << false << Route::Sql;
    QTest::newRow("none, empty") << "" << false << false << Route::Sql;
    QTest::newRow("none, U+FFFD _") << QString(kFffd) + "_" << false << false << Route::Sql;
    QTest::newRow("none, %") << "a%" << false << false << Route::OffThread;
    QTest::newRow("none, lone %") << "%" << false << false << Route::OffThread;
}

void SearchRouterTest::routeFor()
{
    QFETCH(QString, text);
    QFETCH(bool, loaded);
    QFETCH(bool, loading);
    QFETCH(Route, route);
    QCOMPARE(SearchRouter::RouteFor(text, loaded, loading), route);
}

std::shared_ptr<Database> SearchRouterTest::makeDatabase(const QString &last)
{
    auto db = std::make_shared<Database>();
    db->create(m_dir.filePath(QString("router-%1.sqlite").arg(++m_file)), QByteArray(64, 'e'));
    db->execute(LocalDatabase::SchemaScript());
    const QStringList firsts = {"Ann", "Anna", "Bo", "Lee", "Aan"};
    for (int i = 0; i < firsts.size(); ++i) {
        DirectoryFixture::addPerson(*db, {.first = firsts[i], .last = last, .email = QString("p%1@x.org").arg(i),
                                          .role = i % 2 ? "students" : "facstaff", .key = last + QString::number(i)});
    }
    DirectoryFixture::addPerson(*db, {.first = "Bo", .last = QString("L") + kFffe, .key = "fffe"});
    DirectoryFixture::addCourse(*db, "c1", "ENG", "Annotated English");
    DirectoryFixture::addClass(*db, "k1", "Sec 1", "Annual Art");
    return db;
}

void SearchRouterTest::init()
{
    m_db = makeDatabase("Lee");
    m_sink.reports.clear();
    m_holder = std::make_unique<DirectoryIndexHolder>([this] { return m_db; }, &m_sink);
    m_router = std::make_unique<SearchRouter>(*m_holder, [this] { return m_db; }, &m_sink);
}

void SearchRouterTest::cleanup()
{
    m_router.reset();
    m_holder.reset();
    m_db.reset();
}

bool SearchRouterTest::waitUntilReady()
{
    QSignalSpy ready(m_holder.get(), &DirectoryIndexHolder::ready);
    return ready.wait(10000);
}

Routed SearchRouterTest::routed(const QString &text, int segment)
{
    const SearchRouter::Answer answer = m_router->Search(text, segment);
    Routed routed{answer.route, answer.rows.fromIndex(), {}};
    for (qsizetype i = 0; i < answer.rows.count(); ++i)
        routed.rows.append(answer.rows.row(i));
    return routed;
}

QList<ResultRow> SearchRouterTest::sqlRows(const QString &text, int segment)
{
    DirectorySearch search(m_db.get(), nullptr);
    return search.Search(text, segment);
}

Routed SearchRouterTest::bySql(const QString &text, int segment)
{
    return {Route::Sql, false, sqlRows(text, segment)};
}

Routed SearchRouterTest::byIndex(const QString &text, int segment)
{
    return {Route::Index, true, sqlRows(text, segment)};
}

void SearchRouterTest::search_followsTheIndexThroughItsLife()
{
    for (const QString &text : QStringList{"lee", "ann", "L_e", "a%n", "%", QString("L") + kFffe})
        QVERIFY2(!sqlRows(text).isEmpty(), qPrintable(text));

    // Not read yet: the SQL, and the engine off the thread for "%".
    QCOMPARE(routed("lee"), bySql("lee"));
    QCOMPARE(routed("a%n"), pending(Route::OffThread));
    QVERIFY(!m_router->AwaitsIndex());

    // Being read: "%" waits for it; the next text without one does not.
    m_holder->Load();
    QVERIFY(m_holder->IsLoading());
    QCOMPARE(routed("ann"), bySql("ann"));
    QCOMPARE(routed("a%n"), pending(Route::AwaitIndex));
    QVERIFY(m_router->AwaitsIndex());
    QCOMPARE(routed("L_e"), bySql("L_e"));
    QVERIFY(!m_router->AwaitsIndex());
    QCOMPARE(routed("%"), pending(Route::AwaitIndex));
    QVERIFY(m_router->AwaitsIndex());

    // Read: the index answers as the SQL does, in every segment.
    QVERIFY(waitUntilReady());
    for (int segment = 0; segment < DirectorySearch::SegmentCount; ++segment) {
        for (const QString text : {"ann", "Lee", "a%n", "%", "", "L_e"})
            QCOMPARE(routed(text, segment), byIndex(text, segment));
    }
    QVERIFY(!m_router->AwaitsIndex());
    // What it leaves to the engine.
    QCOMPARE(routed(QString("L") + kFffe), bySql(QString("L") + kFffe));
    QCOMPARE(routed(QString("%") + kFffe), pending(Route::OffThread));

    // Set aside (the search session asks nothing of the router while a sync
    // rewrites the tables): the SQL reads the rows as they stand, and "%" goes
    // to the engine, no index being on its way.
    m_holder->RebuildStarted();
    QVERIFY(!m_holder->IsLoading());
    const qsizetype before = sqlRows("lee").size();
    m_db->execute("DELETE FROM people WHERE first_name = 'Bo';");
    QCOMPARE(sqlRows("lee").size(), before - 1);
    QCOMPARE(routed("lee"), bySql("lee"));
    QCOMPARE(routed("a%n"), pending(Route::OffThread));
    QVERIFY(!m_router->AwaitsIndex());

    // Read again when the sync ends: "%" waits, then the index answers it.
    m_holder->RebuildEnded();
    QCOMPARE(routed("a%n"), pending(Route::AwaitIndex));
    QVERIFY(waitUntilReady());
    QCOMPARE(routed("a%n"), byIndex("a%n"));
    QCOMPARE(m_sink.reports.size(), 0);
}

void SearchRouterTest::failedLoad_leavesTextsToTheSqlAndTheEngine()
{
    m_db->execute("INSERT INTO people (first_name, last_name, person_pk) VALUES (CAST(x'c0' AS TEXT), 'Lee', 'bad');");
    m_holder->Load();
    QCOMPARE(routed("L%e"), pending(Route::AwaitIndex));
    QTRY_VERIFY(!m_holder->IsLoading());
    QCOMPARE(m_sink.reports.size(), 1); // the load's own report

    // The SQL lists the row the index could not read.
    const QList<ResultRow> lee = sqlRows("lee");
    QVERIFY(std::any_of(lee.cbegin(), lee.cend(), [](const ResultRow &row) { return row.key == "bad"; }));
    QCOMPARE(routed("lee"), bySql("lee"));
    QCOMPARE(routed("L%e"), pending(Route::OffThread));
    QVERIFY(!m_router->AwaitsIndex());
    QCOMPARE(m_sink.reports.size(), 1);
}

void SearchRouterTest::sql_runsOnTheConnectionInUse()
{
    QCOMPARE(routed("lee"), bySql("lee"));
    // Another connection: the SQL's statements follow it.
    const std::shared_ptr<Database> first = m_db;
    m_db = makeDatabase("Leary");
    QVERIFY(!sqlRows("lea").isEmpty());
    QCOMPARE(routed("lea"), bySql("lea"));
    m_db = first;
    QVERIFY(sqlRows("lea").isEmpty());
    QCOMPARE(routed("lea"), bySql("lea"));

    // None open: the SQL cannot answer, and says so; "%" is left to the caller.
    m_db.reset();
    QVERIFY_THROWS_EXCEPTION(NilObjectException, m_router->Search("lee", DirectorySearch::All));
    QCOMPARE(routed("a%"), pending(Route::OffThread));
    QCOMPARE(m_sink.reports.size(), 0);
}

QTEST_GUILESS_MAIN(SearchRouterTest)
#include "tst_searchrouter.moc"
