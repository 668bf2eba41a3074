#pragma once

#include "ApiClient.h"
#include "RecordMapping.h"
#include "ResourceTable.h"
#include "SyncListener.h"

#include "core/net/RequestTimeout.h"
#include "core/settings/Preferences.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QSslConfiguration>
#include <QString>

#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <memory>

class CacheWriter;
class CancelInput;
class Database;
class ErrorSink;
class QNetworkAccessManager;
class SettingKey;

// One directory sync: empties the cache tables and fills them again from the
// REST API, resource by resource and page by page, telling its listener how it
// goes. Every party that acts on a sync hears it there, once at its start and
// once at its end: the panel, the search window and the setup assistant draw
// from it, the search and the count of persons drop what they read at the
// start and take up the directory as it stands at the end.
//
// Before it writes, every reader of the file opened from the program's
// connection has let go: the run waits for that, within a bound, and when a
// reader still holds the file at the bound it writes nothing and ends as a
// refused run ends.
//
// Runs on the main thread and returns when the sync has ended in one of three
// ways; the listener hears exactly one ended event per run:
// - completed: one transaction commits the new cache together with its
//   timestamp. From the commit on the run has completed: a failure in the
//   steps after it (the recount, a party drawing the completed event) ends it
//   as completed all the same, never rolls anything back, and is thrown on to
//   the caller as it is;
// - cancelled (the cancel key, a refused API user, a first request that
//   failed): the transaction is rolled back, so the directory of the last
//   completed run stays in use with its timestamp, and the listener hears so;
// - failed (any other error before the commit): the same, and the error is
//   thrown on to the caller, after a message box saying the directory was not
//   updated when error reports are switched off (the report tells the user
//   otherwise).
// A run that ends without completing before anything was ever cached leaves the
// state without data.
class DirectorySync
{
public:
    struct Environment
    {
        // The program's connection: the run writes through it, and its readers
        // are those that let go before the run writes.
        Database *db = nullptr;
        ErrorSink *errors = nullptr;
        // The settings the run reads and writes (its own failures reported where the store reports them).
        Preferences preferences{nullptr, nullptr};
        // The API password, as the caller read it for this run (ApiPassword):
        // the secret store is asked once per run.
        QString password;
        // A modal message box.
        std::function<void(const QString &text)> message;
        // The local date and time as the status labels show it.
        std::function<QString()> timestamp;
        // The connection the directory requests go through.
        QNetworkAccessManager *network = nullptr;
        QString apiBaseUrl; // "https://" + host, no closing "/"
        QSslConfiguration tls;
        // Why the build's extra certificate authorities are missing from tls
        // (ServiceConfig::extraCaProblem); a failed connection's report says it.
        QString extraCaProblem;
        int requestTimeoutMs = RequestTimeout::Milliseconds;
        // Made as the run begins, to take no input but the cancel keys while it
        // is on; calls back at once when one comes, to end a wait for a reply.
        // Absent: the run takes input as usual and is not cancelled (a benchmark).
        std::function<std::unique_ptr<CancelInput>(std::function<void()> cancelled)> cancelInput;
    };

    // What only tests and benchmarks change; the program runs with these values.
    struct Tuning
    {
        // When set, the limit of each request by its address, in place of
        // the environment's requestTimeoutMs.
        std::function<int(const QString &address)> requestTimeoutFor;
        // The size a page may have, as received and as decoded.
        qint64 maxPageBytes = ApiClient::DefaultMaxBodyBytes;
        // One transaction per run; false commits every statement alone.
        bool transactionPerRun = true;
        // How long the run waits, before it writes, for the readers of the file
        // to let go once every party has heard it start. A reader stops within
        // milliseconds; the bound only keeps a machine that has stalled from
        // holding the program for good.
        std::chrono::milliseconds readersLetGo{10000};
    };

    // With the program's tuning.
    DirectorySync(SyncListener &listener, Environment environment);
    DirectorySync(SyncListener &listener, Environment environment, Tuning tuning);
    ~DirectorySync();

    // The whole run: the check, the busy state, every resource, one end.
    void Run();
    // What a run says in a build without the school's API address, and names
    // the build setting that gives it.
    static QString NoApiAddressMessage();

    // "Error conecting to <host>. Please contact your school information system's support."
    QString ConnectionFailedText() const;

private:
    enum class Outcome { Loaded, Cancelled };
    // How a run that did not complete ended: Canceled, Refused or Failed.
    using End = SyncEnd::Outcome;

    Outcome LoadResource(const ResourceTable::Entry &resource);
    // Sends a request with the time-out it may take; stores the pages still in
    // mapping of the resources before.
    ApiClient::Pending Send(const QString &address);
    // Ends the run through the cancel routine, after an optional message and report.
    Outcome Cancel(End end, const QString &message = {}, const QString &kind = {}, const QString &detail = {},
                   const std::exception *error = nullptr);
    // The rows of one page, mapped away from the main thread; the error that
    // stopped the mapping comes after the rows made before it.
    struct MappedPage
    {
        QList<RecordMapping::Row> rows;
        std::exception_ptr error;
    };
    static MappedPage MapRows(const QByteArray &body, const QString &resourceKey);
    // Has the page mapped on a helper thread while the pages before it are
    // mapped and stored; stores the oldest once too many are on their way. A
    // fault in storing it is held until the resource's last page has come.
    void MapPage(const QByteArray &body, const QString &resourceKey);
    // Throws the fault held by MapPage, if any.
    void ThrowHeldFault();
    // Stores the rows of the oldest page in mapping, then throws its error if it had one.
    void StoreOldest();
    // Stores every page in mapping, in order.
    void StorePending();
    // Stores the pages in mapping of the resources before the one in loading:
    // whatever becomes of its requests, their faults come first.
    void StoreEarlierResources();
    void DiscardPending() noexcept;
    // Waits until every reader of the file has let go; false when one still
    // holds it once the bound has passed.
    bool ReadersLetGo();
    // Ends a run that found the file still read: nothing was written.
    void EndStillRead();
    // The steps after the commit: the new directory counted and told.
    void Complete();
    // The completed end, carrying the new directory, for when the completed
    // event may not have reached every party.
    SyncEnd CompletedDirectory() noexcept;
    // Tells the listener of the run's one end.
    void TellEnd(const SyncEnd &end);
    // Every end but completion: tells the listener of the end, with the
    // directory kept in use (or none cached).
    void EndKeepingDirectory(End end);
    // The directory in use after a run that did not complete.
    SyncEnd KeptDirectory(End end);
    void ResetToIdle() noexcept;
    // After a failure: a message box says why, unless the error report does.
    void TellFailure(const std::exception_ptr &failure) noexcept;
    // No row in any of the cache tables.
    bool NothingCached();
    bool CancelPressed();
    void Yield();
    void ShowMessage(const QString &text);
    // One more progress step done.
    void Step();
    // The directory has changed: the number of person records in the cache,
    // counted again; 0 after a failure it reported.
    qint64 RecountPersons();

    SyncListener &m_listener;
    Environment m_env;
    Tuning m_tuning;
    std::unique_ptr<ApiClient> m_client;
    std::unique_ptr<CacheWriter> m_writer;
    std::unique_ptr<CancelInput> m_filter;
    // The progress steps done.
    int m_steps = 0;
    // The run's end has been told: a run tells its parties of one end.
    bool m_endTold = false;
    // From page 1 of the latest resource that told it; kept for a resource that does not.
    qint64 m_recordTotal = 0;
    QString m_statusText;
    // What the run does, for the message of a failure ("Loading students").
    QString m_stage;
    QElapsedTimer m_sinceYield;
    // The resource in loading, counted from 1.
    int m_turn = 0;
    // Pages in mapping, oldest first, with the stage and the resource each belongs to.
    struct PendingPage
    {
        QFuture<MappedPage> rows;
        QString stage;
        int turn = 0;
    };
    std::deque<PendingPage> m_pending;
    // The fault of a page stored while later pages of its resource were still
    // to come, with the stage it belongs to.
    std::exception_ptr m_heldFault;
    QString m_heldStage;
};
