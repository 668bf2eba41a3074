/*
 * Supplies the directory sync tests with a shared test database, a fake school served over HTTPS,
 * and fake listeners that record what a sync shows. It also supplies DirectorySyncFixture, which
 * builds the sync's Environment and Tuning and runs it. openDirectory resets the database and its
 * login preferences. For each test, startSchool empties the data tables, starts the server and
 * renews the fakes, and run or sync then drive a DirectorySync against them. The server answers
 * from m_school at request time, so a test may change records or faults between runs; stopSchool
 * ends the server.
 */
#include "DirectorySyncFixture.h"

#include "core/errors/Exceptions.h"
#include "core/net/ServiceConfig.h"
#include "core/settings/SettingFlag.h"
#include "core/storage/Database.h"
#include "core/sync/PersonCountListener.h"
#include "core/sync/SyncListeners.h"
#include "core/sync/SyncStatusText.h"
#include "support/TemporaryDatabase.h"
#include "support/TestTls.h"
#include "ui/sync/CancelKeyFilter.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <optional>

// A function-local static, made on first call and shared by every test in the process.
TemporaryDatabase *data()
{
    static TemporaryDatabase database;
    return &database;
}

// A target listed in faults gets that response unchanged. Otherwise the resource is the last path
// segment up to its first dot, and page and count come from the query. Page 2 with count 2 over
// three records returns only the third record; a missing page or count reads as 0 and yields an
// empty slice.
HttpsFakeServer::Response School::serve(const QString &target) const
{
    if (faults.contains(target))
        return faults.value(target);
    const QUrl url(target);
    const QString resource = url.path().section('/', -1).section('.', 0, 0);
    const int page = QUrlQuery(url).queryItemValue("page").toInt();
    const int count = QUrlQuery(url).queryItemValue("count").toInt();
    const QJsonArray all = records.value(resource);
    QJsonArray slice;
    // The lower bound keeps page 0 with a positive count, whose start is negative, from reading
    // anything.
    for (int i = (page - 1) * count; i >= 0 && i < all.size() && i < page * count; ++i)
        slice.append(all.at(i));
    HttpsFakeServer::Response response;
    response.headers = {{"Content-Type", "application/json"}};
    // The first page may carry a resource's chosen headers in place of the total; every other page
    // reports the full record count in X-Total-Count.
    if (page == 1 && firstPageHeaders.contains(resource))
        response.headers += firstPageHeaders.value(resource);
    else
        response.headers.append({"X-Total-Count", QByteArray::number(all.size())});
    response.body = QJsonDocument(slice).toJson(QJsonDocument::Compact);
    return response;
}

// The apostrophe in the last name puts quoting into every stored person.
QJsonObject person(int i)
{
    return {{"first_name", QString("Name%1").arg(i)}, {"last_name", "O'Lee"}, {"person_pk", QString::number(i)},
            {"email_1", QString("p%1@school.example").arg(i)}, {"username", QString("u%1").arg(i)},
            {"current_grade", "Grade 5"}};
}

// Consecutive ids from from to from + count - 1, so people(2, 100) gives 100 and 101.
QJsonArray people(int count, int from)
{
    QJsonArray list;
    for (int i = from; i < from + count; ++i)
        list.append(person(i));
    return list;
}

qint64 rows(const char *table)
{
    return data()->DB->scalar(QString("SELECT count(*) FROM %1").arg(table)).toLongLong();
}

void pressCancelKey(QObject *receiver, bool period)
{
    // Posted, not sent, so the key reaches the receiver only when the event loop next runs; period
    // picks Ctrl+Period, otherwise Esc.
    QCoreApplication::postEvent(receiver, new QKeyEvent(QEvent::KeyPress, period ? Qt::Key_Period : Qt::Key_Escape,
                                                        period ? Qt::ControlModifier : Qt::NoModifier));
}

void FakeView::setRecordCount(const QString &text)
{
    recordCount = text;
    // Keeps every text shown, in order, besides the latest one.
    recordCountHistory.append(text);
}

void FakeView::SyncStarted(int steps)
{
    updateEnabled = false;
    outcome.clear();
    dataCache = SyncStatusText::InProgress();
    hint = "Press Esc to cancel";
    maximum = steps;
    // Progress returns to 0 at each start. progressPeak is never lowered, so it holds the highest
    // value of every run since the view was made.
    SyncProgress(0);
    progressVisible = wheelVisible = true;
}

void FakeView::ResourceLoading(const QString &resourceKey)
{
    setRecordCount(SyncStatusText::Loading(resourceKey));
}

void FakeView::SyncProgress(int done)
{
    progress = done;
    progressPeak = qMax(progressPeak, progress);
}

void FakeView::SyncCompleted(const QString &timestamp, qint64 personCount)
{
    dataCache = SyncStatusText::DataCache(timestamp);
    setRecordCount(SyncStatusText::RecordCount(personCount));
}

void FakeView::SyncEnded(const SyncEnd &end)
{
    ++endings;
    progressVisible = wheelVisible = false;
    SyncProgress(0);
    updateEnabled = true;
    hint.clear();
    // Progress and controls reset on every end, but the texts change only when the end keeps data.
    if (!end.kept)
        return;
    dataCache = SyncStatusText::DataCacheAfter(end);
    setRecordCount(SyncStatusText::RecordCountAfter(end));
    outcome = SyncStatusText::Outcome(end);
}

void FailingParty::SyncStarted(int)
{
    // Throws only at the stage that failsAt names, so a test can make one listener fail at that
    // point.
    if (failsAt == "started")
        throw OutOfBoundsException("The start of the run could not be drawn.");
}

void FailingParty::SyncCompleted(const QString &, qint64)
{
    if (failsAt == "completed")
        throw OutOfBoundsException("The completed run could not be drawn.");
}

void FailingParty::SyncEnded(const SyncEnd &)
{
    if (failsAt == "ended")
        throw OutOfBoundsException("The ended run could not be drawn.");
}

void FakeSearchWindow::enableSearchField(bool focus)
{
    searchEnabled = true;
    // Focus, once asked for, stays; a later call without focus does not clear it.
    searchFocused = searchFocused || focus;
}

void FakeSearchWindow::SyncStarted(int)
{
    ++startsHeard;
    dataCache = SyncStatusText::InProgress();
}

void FakeSearchWindow::ResourceLoading(const QString &resourceKey)
{
    recordCount = SyncStatusText::Loading(resourceKey);
}

void FakeSearchWindow::SyncCompleted(const QString &timestamp, qint64 personCount)
{
    dataCache = SyncStatusText::DataCache(timestamp);
    recordCount = SyncStatusText::RecordCount(personCount);
    // A completed run with people enables the field and focuses it.
    if (personCount > 0)
        enableSearchField(true);
}

void FakeSearchWindow::SyncEnded(const SyncEnd &end)
{
    ++endsHeard;
    // Recorded for every end, before the check on kept.
    endsReplaced.append(end.Replaced());
    if (!end.kept)
        return;
    dataCache = SyncStatusText::DataCacheAfter(end);
    recordCount = SyncStatusText::RecordCountAfter(end);
    // An end that shows no data disables the search; otherwise, having people enables it without
    // taking focus.
    if (end.ShowsNoData()) {
        emptyShown = true;
        searchEnabled = false;
    } else if (end.kept->personCount > 0) {
        enableSearchField(false);
    }
}

void SyncEventLog::SyncStarted(int steps)
{
    events.append(QString("started %1").arg(steps));
}

void SyncEventLog::ResourceLoading(const QString &resourceKey)
{
    events.append("loading " + resourceKey);
}

void SyncEventLog::SyncProgress(int done)
{
    events.append(QString("progress %1").arg(done));
}

void SyncEventLog::SyncCompleted(const QString &timestamp, qint64 personCount)
{
    events.append(QString("completed %1 %2").arg(timestamp).arg(personCount));
}

void SyncEventLog::SyncEnded(const SyncEnd &end)
{
    static const char *const outcomes[] = {"completed", "canceled", "refused", "failed"};
    // The names are indexed by the outcome's integer value, so their order follows the outcome's
    // values.
    QString line = QString("ended ") + outcomes[int(end.outcome)];
    // With kept timestamp T and 5 people the line reads "ended completed T 5", and " nothing
    // cached" is appended when that flag is set.
    if (end.kept)
        line += QString(" %1 %2%3").arg(end.kept->timestamp).arg(end.kept->personCount)
                    .arg(end.kept->nothingCached ? " nothing cached" : "");
    events.append(line);
}

void DirectorySyncFixture::openDirectory()
{
    QVERIFY2(data()->reset(), qPrintable(data()->failure));
    data()->SetPref("short_code", "abc");
    data()->SetPref("api_username", "api");
    m_keyTarget = new QObject(this);
}

void DirectorySyncFixture::startSchool()
{
    // Preferences go back to a never-synced state with setup done.
    data()->DB->execute("delete from people; delete from courses; delete from classes;");
    data()->SetPref("last_data_cache_timestamp", "Never");
    data()->SetPref("setup_done", "True");
    m_school = School();
    m_school.records["facstaff"] = people(3);
    m_school.records["students"] = people(2, 100);
    m_school.records["courses"] = QJsonArray{
        QJsonObject{{"course_id", "ENG"}, {"id", 1}, {"subject", "English"}, {"course_name", "Literature"}}};
    m_server = std::make_unique<HttpsFakeServer>();
    QVERIFY(m_server->listen(TestTls::serverConfiguration(TestTls::Identity::Good)));
    // The route reads m_school on each request, so later changes to records or faults take effect.
    m_server->route = [this](const QString &target) { return m_school.serve(target); };
    m_view = std::make_unique<FakeView>();
    m_window = std::make_unique<FakeSearchWindow>();
    // Every recorder and option a test may set is reset, so nothing carries over from the previous
    // test.
    m_log = SyncEventLog();
    m_errors.reports.clear();
    m_messages.clear();
    m_setupNext = 0;
    m_stalledTarget.clear();
    m_maxPageBytes = 0;
    m_thrownMessage.clear();
    m_party = nullptr;
}

void DirectorySyncFixture::stopSchool()
{
    m_server.reset();
}

DirectorySync::Environment DirectorySyncFixture::environment()
{
    DirectorySync::Environment env;
    env.db = data()->DB.get();
    env.errors = &m_errors;
    env.preferences = data()->preferences();
    env.password = "pw";
    env.message = [this](const QString &text) { m_messages.append(text); };
    env.timestamp = [] { return QString("12/12/26, 9:30 PM"); };
    env.network = &m_window->network;
    env.apiBaseUrl = m_server->baseUrl();
    ServiceConfig config;
    // Trusting the test CA lets the sync accept the server's Good identity.
    config.extraCaFile = TestTls::trustedCaFile();
    env.tls = config.sslConfiguration();
    env.cancelInput = CancelKeyFilter::Start;
    return env;
}

DirectorySync::Tuning DirectorySyncFixture::tuning()
{
    DirectorySync::Tuning tuning;
    tuning.requestTimeoutFor = [this](const QString &address) {
        // An address ending in the stalled target gets 500 instead of 30000, so a request to it
        // times out quickly.
        return !m_stalledTarget.isEmpty() && address.endsWith(m_stalledTarget) ? 500 : 30000;
    };
    if (m_maxPageBytes > 0)
        tuning.maxPageBytes = m_maxPageBytes;
    return tuning;
}

// The setup assistant's side: its "Next" opens on a completed run with people,
// while setup is not done.
struct FakeSetupAssistant : SyncListener
{
    // Points at the fixture's counter; sync sets it before the run.
    int *opened = nullptr;
    void SyncCompleted(const QString &, qint64 personCount) override
    {
        if (personCount > 0 && !SettingFlag::isTrue(data()->GetPref("setup_done")))
            ++*opened;
    }
};

void DirectorySyncFixture::sync(DirectorySync::Environment env, DirectorySync::Tuning tuning, bool withSearchWindow)
{
    FakeSetupAssistant setup;
    setup.opened = &m_setupNext;
    std::optional<PersonCountListener> personCount;
    // The person-count listener is built only when a test supplied m_personCount; otherwise it is
    // passed as null, as is a left-out search window.
    if (m_personCount)
        personCount.emplace(*m_personCount);
    SyncListeners listeners{personCount ? &*personCount : nullptr, m_view.get(), m_party,
                            withSearchWindow ? m_window.get() : nullptr, &setup, &m_log, m_lastParty};
    DirectorySync(listeners, std::move(env), std::move(tuning)).Run();
}

QString DirectorySyncFixture::run()
{
    // Returns an empty string on success; otherwise it returns the thrown AppException's class
    // name and keeps its message in m_thrownMessage. Other exceptions pass through.
    m_thrownMessage.clear();
    try {
        sync(environment(), tuning());
    } catch (const AppException &e) {
        m_thrownMessage = e.message();
        return e.className();
    }
    return QString();
}

// Runs one sync with a single staff member, id 900, and no students, leaving a one-person cache
// stamped "old time". It then restores the school's records and clears the server's target list
// and the fakes, so the next run is observed on its own.
void DirectorySyncFixture::fillOldCache()
{
    const QJsonArray courses = m_school.records["courses"];
    const QJsonArray facstaff = m_school.records["facstaff"];
    const QJsonArray students = m_school.records["students"];
    m_school.records["facstaff"] = people(1, 900);
    m_school.records["students"] = {};
    QCOMPARE(run(), QString());
    QCOMPARE(rows("people"), 1);
    data()->SetPref("last_data_cache_timestamp", "old time");
    m_school.records["facstaff"] = facstaff;
    m_school.records["students"] = students;
    m_server->targets.clear();
    m_view = std::make_unique<FakeView>();
    m_window = std::make_unique<FakeSearchWindow>();
    m_messages.clear();
}
