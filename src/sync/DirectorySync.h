#pragma once

#include "ApiClient.h"
#include "RecordMapping.h"
#include "ResourceTable.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <memory>

class CacheWriter;
class CancelKeyFilter;
class Database;
class ErrorSink;
class QNetworkAccessManager;
class SearchWindowLink;
class SyncView;

// One directory sync: empties the cache tables and fills them again from the
// REST API, resource by resource and page by page, showing its progress in the
// panel's view and the search window. Runs on the main thread and returns when
// the sync has ended in one of three ways:
// - completed: one transaction commits the new cache and a new timestamp;
// - cancelled (cancel key, a refused API user, a first request that failed):
//   the cache is emptied and the panel shows "Canceled";
// - failed (any other error): the transaction is rolled back, so the previous
//   cache and its timestamp stay together, the panel and the search window are
//   back to idle, and the error is thrown on to the caller.
class DirectorySync
{
public:
    struct Environment
    {
        Database *db = nullptr;
        ErrorSink *errors = nullptr;
        std::function<QString(const QString &key)> getPref;
        std::function<void(const QString &key, const QString &value)> setPref;
        std::function<QString()> apiToken;
        // A modal message box.
        std::function<void(const QString &text)> message;
        // The setup assistant's "Next" button.
        std::function<void()> enableSetupNext;
        // The local date and time as the status labels show it.
        std::function<QString()> timestamp;
        // May be absent (a benchmark); the labels and fields are then skipped.
        SearchWindowLink *searchWindow = nullptr;
        QNetworkAccessManager *network = nullptr;
        QString apiBaseUrl; // "https://" + host, no closing "/"
        QSslConfiguration tls;
        int requestTimeoutMs = 30000;
        // One transaction per run; false commits every statement alone.
        bool transactionPerRun = true;
        // Take no input but the cancel keys while the run is on.
        bool filterInput = true;
        // The hint that names the cancel keys.
        QString cancelHint;
    };

    DirectorySync(SyncView &view, Environment environment);
    ~DirectorySync();

    // The whole run: the check, the busy state, every resource, one end.
    void Run();
    // The cancel routine: empties the cache and shows the state without data.
    void UserCancels();

    // "Error conecting to <host>. Please contact your school information system's support."
    QString ConnectionFailedText() const;

private:
    enum class Outcome { Loaded, Cancelled };

    Outcome LoadResource(const ResourceTable::Entry &resource);
    // Ends the run through the cancel routine, after an optional message and report.
    Outcome Cancel(const QString &message = {}, const QString &kind = {}, const QString &detail = {},
                   const std::exception *error = nullptr);
    // The rows of one page, mapped away from the main thread; the error that
    // stopped the mapping comes after the rows made before it.
    struct MappedPage
    {
        QList<RecordMapping::Row> rows;
        std::exception_ptr error;
    };
    static MappedPage MapRows(const QByteArray &body, const QString &resourceKey);
    // Has the page mapped while the page before it is stored.
    void MapPage(const QByteArray &body, const QString &resourceKey);
    // Stores the rows of the page in mapping, then throws its error if it had one.
    void StorePending();
    void DiscardPending() noexcept;
    void Complete();
    void ResetToIdle() noexcept;
    bool CancelPressed();
    void Yield();
    void ShowMessage(const QString &text);
    bool HasAllRequiredPrefs();
    qint64 CachedRecordCount();
    void SetDataCacheLabels(const QString &text);
    void SetRecordCountLabels(const QString &text);
    QString pref(const char *key) const;

    SyncView &m_view;
    Environment m_env;
    std::unique_ptr<ApiClient> m_client;
    std::unique_ptr<CacheWriter> m_writer;
    std::unique_ptr<CancelKeyFilter> m_filter;
    QString m_password;
    QString m_statusText;
    QElapsedTimer m_sinceYield;
    QFuture<MappedPage> m_pending;
};
