// The search session's rules, without a window, against the real sync: a sync
// never fails or waits because of an engine search; a replaced search stops and
// the latest text never waits behind it; rows from before the directory changed
// are never shown; during a sync no text reads a directory. (Each route shown in
// the window: tst_window1_index.)
#include "core/sync/DirectorySyncFixture.h"

#include "core/errors/AppException.h"
#include "core/search/DirectorySearch.h"
#include "core/search/ResultListModel.h"
#include "core/search/SearchSession.h"
#include "core/storage/Database.h"
#include "support/CoreTestMain.h"
#include "support/DirectoryFixture.h"
#include "support/TemporaryDatabase.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

namespace {

const QChar kFffd(0xFFFD);
// Five groups of persons, each with a long display text of one letter.
const QString kLetters = "qvwjk";
constexpr int kPerGroup = 200;
constexpr int kLength = 600;
constexpr int kRuns = 300;
// And in each group one person whose display text is far longer.
constexpr int kMegaLength = 100000;
constexpr int kMegaRuns = 10000;

// A text that only the engine answers (it holds U+FFFD) and that takes the
// search's LIKE (kRuns x kLength) steps on each person of its group: the
// engine's own would find those rows at once, and hours would not do for it on
// a row it must reject after trying every way.
QString slowText(int group)
{
    return QString(kLetters[group] + QString("%")).repeated(kRuns) + kFffd;
}

// A text whose one LIKE over its group's long display text takes the search's
// LIKE (kMegaRuns x kMegaLength) steps, seconds unless it is stopped inside it.
QString megaText(int group)
{
    return QString(kLetters[group] + QString("%")).repeated(kMegaRuns) + kFffd;
}

// "%" and U+0080: the engine answers it, and quickly.
const QString kFast = QString("%") + QChar(0x80);

QList<ResultRow> sqlRows(const QString &text, int segment = DirectorySearch::All)
{
    DirectorySearch search(data()->DB.get(), nullptr);
    return search.Search(text, segment);
}

// The session as the sync tells it, with how long the sync waited from its
// start to its first request (it writes before that) and the engine searches
// still open then.
struct TimedRebuild : SyncListener
{
    SearchSession *session = nullptr;
    QElapsedTimer sinceStart;
    qint64 startMs = -1;
    int openAfterStart = -1;

    void SyncStarted(int steps) override
    {
        sinceStart.start();
        session->SyncStarted(steps);
    }
    void ResourceLoading(const QString &) override
    {
        if (startMs >= 0)
            return;
        startMs = sinceStart.elapsed();
        openAfterStart = session->OpenEngineSearches();
    }
    void SyncEnded(const SyncEnd &end) override { session->SyncEnded(end); }
};

} // namespace

class SearchSessionTest : public DirectorySyncFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void syncWithSlowSearch_endsAsWithout_data();
    void syncWithSlowSearch_endsAsWithout();
    void burstOfReplacedSlowTexts_fastOneNeverWaits();
    void textTypedBeforeASync_listsTheNewDirectory();
    void duringASync_noTextReadsADirectory();
    void syncEnd_searchesAgainOnlyANewDirectory_data();
    void syncEnd_searchesAgainOnlyANewDirectory();

private:
    // Runs a sync that tells the session; the class of what it threw, or empty.
    QString sync();
    bool waitForAnswer(int timeoutMs = 60000);

    std::unique_ptr<SearchSession> m_session;
    std::unique_ptr<ResultListModel> m_model;
    TimedRebuild m_rebuild;
    QList<QList<ResultRow>> m_emitted;
};

void SearchSessionTest::initTestCase()
{
    openDirectory();
}

void SearchSessionTest::init()
{
    startSchool();
    // The new directory: the school's five persons, one of whom the slow text
    // of the first group finds.
    QJsonObject found = person(999);
    found["first_name"] = "Qa";
    found["last_name"] = QString(kRuns + 5, 'q') + kFffd;
    found["person_pk"] = "q-new";
    m_school.records["facstaff"].append(found);
    // The old directory: the five groups, two persons named Nat, and one whom
    // the fast text finds.
    Database &db = *data()->DB;
    db.execute("BEGIN");
    for (int group = 0; group < kLetters.size(); ++group) {
        // The long one first: a search of its group's long text is inside that
        // one LIKE a moment after it starts.
        DirectoryFixture::addPerson(db, {.first = "Hy", .last = "Ru", .key = QString("mega-%1").arg(group),
                                         .display = QString(kMegaLength, kLetters[group]) + kFffd});
        for (int i = 0; i < kPerGroup; ++i) {
            DirectoryFixture::addPerson(db, {.first = "Hy", .last = "Ru", .key = QString("%1-%2").arg(group).arg(i),
                                             .display = QString(kLength, kLetters[group]) + kFffd});
        }
    }
    DirectoryFixture::addPerson(db, {.first = "Nat", .last = "Old", .key = "old-1"});
    DirectoryFixture::addPerson(db, {.first = "Nat", .last = "Older", .key = "old-2"});
    DirectoryFixture::addPerson(db, {.first = QString("Fa") + QChar(0x80), .last = "St", .key = "fast"});
    db.execute("COMMIT");
    data()->SetPref("last_data_cache_timestamp", "old time");
    // A lock met anywhere fails at once: waiting for one is never needed.
    sqlite3_busy_timeout(db.handle(), 0);

    m_session = std::make_unique<SearchSession>([] { return data()->DB; }, &m_errors);
    m_model = std::make_unique<ResultListModel>();
    m_emitted.clear();
    connect(m_session.get(), &SearchSession::results, this, [this](const ResultSet &rows) {
        m_model->setResults(rows);
        m_emitted.append(m_model->rows());
    });
    m_rebuild.session = m_session.get();
    m_rebuild.startMs = -1;
    m_rebuild.openAfterStart = -1;
}

void SearchSessionTest::cleanup()
{
    // Nothing of this test reads the file while the next one writes.
    m_session->RebuildStarted();
    m_session.reset();
    sqlite3_busy_timeout(data()->DB->handle(), Database::DefaultBusyTimeoutMs);
    stopSchool();
}

QString SearchSessionTest::sync()
{
    m_lastParty = &m_rebuild;
    const auto forget = qScopeGuard([this] { m_lastParty = nullptr; });
    m_thrownMessage.clear();
    try {
        DirectorySyncFixture::sync(environment(), tuning());
    } catch (const AppException &e) {
        m_thrownMessage = e.message();
        return e.className();
    }
    return QString();
}

bool SearchSessionTest::waitForAnswer(int timeoutMs)
{
    return QTest::qWaitFor([this] { return !m_session->IsPending(); }, timeoutMs);
}

void SearchSessionTest::syncWithSlowSearch_endsAsWithout_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("end");
    for (const char *search : {"running", "replaced", "typed during the sync"}) {
        for (const char *end : {"completes", "fails", "cancelled"})
            QTest::newRow(qPrintable(QString("%1, %2").arg(search, end))) << QString(search) << QString(end);
    }
}

void SearchSessionTest::syncWithSlowSearch_endsAsWithout()
{
    QFETCH(QString, search);
    QFETCH(QString, end);
    const QString slow = slowText(0);
    QCOMPARE(sqlRows(slow).size(), kPerGroup + 1);

    QString shown = slow;
    if (search == "running") {
        m_session->Search(slow, DirectorySearch::All);
    } else if (search == "replaced") {
        m_session->Search(slow, DirectorySearch::All);
        shown = "Na";
        m_session->Search(shown, DirectorySearch::All);
        QCOMPARE(m_model->rows(), sqlRows(shown));
        QCOMPARE(m_model->rowCount(), 2);
    } else {
        connect(m_server.get(), &HttpsFakeServer::requestReceived, this, [this, slow] {
            if (m_server->targets.size() == 1)
                m_session->Search(slow, DirectorySearch::All);
        });
    }
    if (search == "running")
        QVERIFY(m_session->IsPending());

    if (end == "fails") {
        HttpsFakeServer::Response broken;
        broken.headers = {{"X-Total-Count", "1"}};
        broken.body = "not a directory";
        m_school.faults["/abc/v2/students.json?option=2&count=1000&page=1"] = broken;
    } else if (end == "cancelled") {
        connect(m_server.get(), &HttpsFakeServer::requestReceived, this, [this] {
            if (m_server->targets.last().contains("courses.json"))
                pressCancelKey(m_keyTarget);
        });
    }

    const QString thrown = sync();
    // The sync ends as it would without the search.
    if (end == "completes") {
        QCOMPARE(thrown, QString());
        QCOMPARE(rows("people"), 6);
        QCOMPARE(m_view->outcome, QString());
    } else if (end == "fails") {
        QVERIFY(!thrown.isEmpty());
        QVERIFY2(thrown != "DatabaseException", qPrintable(m_thrownMessage));
        QCOMPARE(rows("people"), kLetters.size() * (kPerGroup + 1) + 3);
        QCOMPARE(m_view->outcome, QString("Update failed: the directory of old time is still in use."));
    } else {
        QCOMPARE(thrown, QString());
        QCOMPARE(rows("people"), kLetters.size() * (kPerGroup + 1) + 3);
        QCOMPARE(m_view->outcome, QString("Update canceled: the directory of old time is still in use."));
    }
    for (const RecordingErrorSink::Report &report : m_errors.reports)
        QVERIFY2(!report.message.contains("locked"), qPrintable(report.message));
    QVERIFY2(!m_thrownMessage.contains("locked"), qPrintable(m_thrownMessage));
    // No engine search was left to hold the file while the sync wrote; the
    // sync waited only for them to stop (not for a lock's time-out).
    QCOMPARE(m_rebuild.openAfterStart, 0);
    QVERIFY2(m_rebuild.startMs < Database::DefaultBusyTimeoutMs, qPrintable(QString::number(m_rebuild.startMs)));
    qInfo("the sync waited %lld ms for the engine's searches to stop", m_rebuild.startMs);

    // The list then shows the text's rows on the directory as it now stands.
    QVERIFY(waitForAnswer());
    QCOMPARE(m_model->rows(), sqlRows(shown));
    if (end == "completes")
        QCOMPARE(m_model->rowCount(), shown == slow ? 1 : 5);
    else
        QCOMPARE(m_model->rowCount(), shown == slow ? kPerGroup + 1 : 2);
    QVERIFY(!m_session->IsRebuilding());
}

void SearchSessionTest::burstOfReplacedSlowTexts_fastOneNeverWaits()
{
    // Each slow text finds its group's long row (and no other), which the
    // engine would also find at once; the fast one finds one other row.
    const QList<ResultRow> fastRows = sqlRows(kFast);
    QCOMPARE(fastRows.size(), 1);
    const auto showsReplaced = [this] {
        for (const ResultRow &row : m_model->rows()) {
            if (row.key.startsWith("mega-"))
                return true;
        }
        return false;
    };

    // No replaced search's rows are ever shown: the model is looked at on every
    // turn of the event loop, and at every emission.
    bool replacedShown = false;
    const auto look = [&] { replacedShown = replacedShown || showsReplaced(); };
    QTimer everyTurn;
    everyTurn.setInterval(0);
    connect(&everyTurn, &QTimer::timeout, this, look);
    connect(m_session.get(), &SearchSession::results, this, look);
    everyTurn.start();

    // The fast text's own time, alone.
    const auto searchFast = [&] {
        QElapsedTimer timer;
        timer.start();
        m_session->Search(kFast, DirectorySearch::All);
        if (!waitForAnswer())
            return qint64(-1);
        return timer.elapsed();
    };
    qint64 alone = 0;
    for (int i = 0; i < 3; ++i)
        alone = std::max(alone, searchFast());
    QCOMPARE(m_model->rows(), fastRows);

    // A burst of slow texts, more than the searches' threads, each replacing
    // the one before once it is inside its long LIKE; then the fast one. A
    // loaded machine may stall any one burst: the best of three counts. The
    // fast text waits far less than the second it is allowed over its own time
    // (tens of milliseconds here); a replaced LIKE that ran on would hold it up
    // for many seconds, so a loaded machine does not blur the two.
    constexpr qint64 slack = 1000;
    qint64 best = std::numeric_limits<qint64>::max();
    for (int burst = 0; burst < 3 && best > alone + slack; ++burst) {
        for (int group = 0; group < kLetters.size(); ++group) {
            m_session->Search(megaText(group), DirectorySearch::All);
            QTest::qWait(50);
        }
        const qint64 took = searchFast();
        QVERIFY(took >= 0);
        QCOMPARE(m_model->rows(), fastRows);
        best = std::min(best, took);
        // The replaced ones have let go of their threads and the file.
        QTRY_COMPARE(m_session->OpenEngineSearches(), 0);
    }
    qInfo("the fast text alone: %lld ms; after a burst of replaced slow texts: %lld ms", alone, best);
    QVERIFY2(best <= alone + slack, qPrintable(QString("%1 ms, alone %2 ms").arg(best).arg(alone)));
    everyTurn.stop();
    QVERIFY(!replacedShown);
    QVERIFY(m_errors.reports.isEmpty());
}

void SearchSessionTest::textTypedBeforeASync_listsTheNewDirectory()
{
    // The slow text's rows of the old directory would be shown had its search
    // delivered after the sync's commit.
    const QString slow = slowText(0);
    const QList<ResultRow> oldRows = sqlRows(slow);
    m_session->Search(slow, DirectorySearch::All);
    QVERIFY(m_session->IsPending());
    QCOMPARE(sync(), QString());
    QVERIFY(waitForAnswer());
    const QList<ResultRow> newRows = sqlRows(slow);
    QCOMPARE(newRows.size(), 1);
    QCOMPARE(m_model->rows(), newRows);
    // Nothing from the old directory was ever emitted.
    for (const QList<ResultRow> &emitted : std::as_const(m_emitted))
        QVERIFY(emitted != oldRows);
    QVERIFY(m_errors.reports.isEmpty());
}

void SearchSessionTest::duringASync_noTextReadsADirectory()
{
    // A text answered before the sync: the old directory, as committed.
    m_session->Search("Na", DirectorySearch::All);
    QCOMPARE(m_model->rowCount(), 2);
    // During the sync: texts of every route list nothing, whatever rows the
    // sync has written so far and whatever the file still holds; they wait.
    QStringList typed;
    connect(m_server.get(), &HttpsFakeServer::requestReceived, this, [&] {
        const QString text = QStringList{"Na", "%", "N_", kFast, slowText(1)}.value(int(m_server->targets.size()) - 1);
        if (text.isEmpty())
            return;
        m_session->Search(text, DirectorySearch::All);
        QVERIFY(m_session->IsRebuilding());
        QVERIFY(m_session->IsPending());
        QCOMPARE(m_model->rowCount(), 0);
        typed.append(text);
    });
    QCOMPARE(sync(), QString());
    QCOMPARE(typed.size(), 5);
    // At its end the latest text lists the new directory's rows.
    QVERIFY(waitForAnswer());
    QCOMPARE(m_model->rows(), sqlRows(typed.last()));
    m_session->Search("Na", DirectorySearch::All);
    QVERIFY(waitForAnswer());
    QCOMPARE(m_model->rows(), sqlRows("Na"));
    QCOMPARE(m_model->rowCount(), 5);
    QVERIFY(m_errors.reports.isEmpty());
}

void SearchSessionTest::syncEnd_searchesAgainOnlyANewDirectory_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("emitted");
    QTest::addColumn<bool>("again");
    QTest::newRow("completed") << "completes" << 1 << true;
    QTest::newRow("cancelled") << "cancel key" << 0 << false;
    QTest::newRow("refused") << "401" << 0 << false;
    QTest::newRow("failed") << "fails" << 0 << false;
}

// Rows answered before the sync: a sync that keeps the directory emits
// nothing, one that replaces it emits the text's rows on the new one.
void SearchSessionTest::syncEnd_searchesAgainOnlyANewDirectory()
{
    QFETCH(QString, end);
    m_session->Search("Na", DirectorySearch::All);
    QCOMPARE(m_model->rowCount(), 2);
    QVERIFY(!m_session->IsSearchingAgain());
    m_emitted.clear();
    const QString studentsPage = "/abc/v2/students.json?option=2&count=1000&page=1";
    HttpsFakeServer::Response fault;
    if (end == "cancel key") {
        connect(m_server.get(), &HttpsFakeServer::requestReceived, this, [this] {
            if (m_server->targets.last().contains("courses.json"))
                pressCancelKey(m_keyTarget);
        });
    } else if (end == "401") {
        fault.status = 401;
        m_school.faults[studentsPage] = fault;
    } else if (end == "fails") {
        fault.headers = {{"X-Total-Count", "1"}};
        fault.body = "not a directory";
        m_school.faults[studentsPage] = fault;
    }
    sync();
    // The index, read again at the end, has settled: whatever the end emits
    // has been emitted by then.
    QTRY_VERIFY(!m_session->Index().IsLoading());
    QTEST(int(m_emitted.size()), "emitted");
    QTEST(m_session->IsSearchingAgain(), "again");
    QCOMPARE(m_model->rows(), sqlRows("Na"));
    QCOMPARE(m_model->rowCount(), end == "completes" ? 5 : 2);
    // The next text is a new one.
    m_session->Search("Nat", DirectorySearch::All);
    QVERIFY(!m_session->IsSearchingAgain());
}

TESSORIN_CORE_GUI_TEST_MAIN(SearchSessionTest)
#include "tst_searchsession.moc"
