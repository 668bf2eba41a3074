#pragma once

// What the sync engine's tests share: a small school served page by page over
// loopback HTTPS, fakes of the sync panel and the search window that draw the
// run's events as they do, and a base class that builds the sync's environment
// and runs it.
#include "core/sync/DirectorySync.h"
#include "core/sync/SyncListener.h"
#include "support/Compression.h"
#include "support/HttpsFakeServer.h"
#include "support/RecordingErrorSink.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QStringList>
#include <memory>

class PersonCount;
class TemporaryDatabase;

using TestCompression::compressed;

// The program's database of the sync tests, without any window.
TemporaryDatabase *data();

// The sync panel's status controls, drawn from the run's events with the
// program's texts.
struct FakeView : SyncListener
{
    bool updateEnabled = true;
    QString dataCache, recordCount, hint;
    bool progressVisible = false, wheelVisible = false;
    double progress = 0;
    double progressPeak = 0;
    int maximum = 4;
    QStringList recordCountHistory;
    QString outcome;
    // The ended events heard.
    int endings = 0;

    void SyncStarted(int steps) override;
    void ResourceLoading(const QString &resourceKey) override;
    void SyncProgress(int done) override;
    void SyncCompleted(const QString &timestamp, qint64 personCount) override;
    void SyncEnded(const SyncEnd &end) override;

private:
    void setRecordCount(const QString &text);
};

// The search window's side: its labels, its search field and its state
// without data; and how often it heard a run start and end.
struct FakeSearchWindow : SyncListener
{
    QString dataCache, recordCount;
    bool searchEnabled = false, searchFocused = false, emptyShown = false;
    int startsHeard = 0, endsHeard = 0;
    // How each end was heard: true when the directory was replaced.
    QList<bool> endsReplaced;
    QNetworkAccessManager network;

    void SyncStarted(int steps) override;
    void ResourceLoading(const QString &resourceKey) override;
    void SyncCompleted(const QString &timestamp, qint64 personCount) override;
    void SyncEnded(const SyncEnd &end) override;

private:
    void enableSearchField(bool focus);
};

// The events of a run, one line each: "started 6", "loading facstaff",
// "progress 1", "completed <timestamp> 5", "ended canceled <timestamp> 1".
struct SyncEventLog : SyncListener
{
    QStringList events;

    void SyncStarted(int steps) override;
    void ResourceLoading(const QString &resourceKey) override;
    void SyncProgress(int done) override;
    void SyncCompleted(const QString &timestamp, qint64 personCount) override;
    void SyncEnded(const SyncEnd &end) override;
};

// A party of the run that fails while it draws one of its events: "started",
// "completed" or "ended".
struct FailingParty : SyncListener
{
    QString failsAt;

    void SyncStarted(int steps) override;
    void SyncCompleted(const QString &timestamp, qint64 personCount) override;
    void SyncEnded(const SyncEnd &end) override;
};

// A small school served page by page, with "X-Total-Count" on every reply.
struct School
{
    QHash<QString, QJsonArray> records; // by resource key
    // Per target (path and query), a reply that replaces the served page.
    QHash<QString, HttpsFakeServer::Response> faults;
    // Headers of page 1 of a resource, in place of the usual "X-Total-Count".
    QHash<QString, QList<QPair<QByteArray, QByteArray>>> firstPageHeaders;

    HttpsFakeServer::Response serve(const QString &target) const;
};

QJsonObject person(int i);
QJsonArray people(int count, int from = 0);
qint64 rows(const char *table);
// Posts a cancel key as the keyboard would send it.
void pressCancelKey(QObject *receiver, bool period = false);

Q_DECLARE_METATYPE(HttpsFakeServer::Response)

// The base of each sync test class: its initTestCase, init and cleanup call
// openDirectory, startSchool and stopSchool.
class DirectorySyncFixture : public QObject
{
    Q_OBJECT

protected:
    // Makes the program's database with the settings a sync needs.
    void openDirectory();
    // Empties the cache and serves a fresh school on a new server.
    void startSchool();
    void stopSchool();

    DirectorySync::Environment environment();
    DirectorySync::Tuning tuning();
    // Runs a sync with the fake panel, the fake search window (unless left
    // out) and the event log listening; what it throws goes on.
    void sync(DirectorySync::Environment env, DirectorySync::Tuning tuning, bool withSearchWindow = true);
    // Runs a sync; the class name of what it threw, or empty (its message goes
    // to m_thrownMessage).
    QString run();
    // A completed earlier run: one person, one course, and its timestamp.
    void fillOldCache();

    School m_school;
    std::unique_ptr<HttpsFakeServer> m_server;
    std::unique_ptr<FakeView> m_view;
    std::unique_ptr<FakeSearchWindow> m_window;
    SyncEventLog m_log;
    RecordingErrorSink m_errors;
    QStringList m_messages;
    int m_setupNext = 0;
    // Every request may take the normal time but the one that stalls on purpose.
    QString m_stalledTarget;
    // The size a page may have; 0: the program's own limit.
    qint64 m_maxPageBytes = 0;
    QString m_thrownMessage;
    QObject *m_keyTarget = nullptr;
    // The count of persons the runs keep up to date, told first of each run; none: each run counts for itself.
    PersonCount *m_personCount = nullptr;
    // A party told of the run between the fake panel and the fake search
    // window (none: left out).
    SyncListener *m_party = nullptr;
    // A party told of each run after all the others (the search), if any.
    SyncListener *m_lastParty = nullptr;
};
