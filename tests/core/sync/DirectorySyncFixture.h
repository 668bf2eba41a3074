#pragma once

// What the sync engine's tests share: a small school served page by page over
// loopback HTTPS, recording fakes of the sync panel and the search window, and
// a base class that builds the sync's environment and runs it.
#include "core/sync/DirectorySync.h"
#include "core/search/RebuildListener.h"
#include "core/sync/SearchWindowLink.h"
#include "core/sync/SyncView.h"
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

struct FakeView : SyncView
{
    bool updateEnabled = true;
    QString dataCache, recordCount, hint;
    bool progressVisible = false, wheelVisible = false;
    double progress = 0;
    double progressPeak = 0;
    int maximum = 4;
    QStringList recordCountHistory;
    QString outcome;

    void SetUpdateButtonEnabled(bool enabled) override { updateEnabled = enabled; }
    void SetDataCacheText(const QString &text) override { dataCache = text; }
    void SetRecordCountText(const QString &text) override
    {
        recordCount = text;
        recordCountHistory.append(text);
    }
    void SetCancelHint(const QString &text) override { hint = text; }
    void SetProgressVisible(bool visible) override { progressVisible = visible; }
    void SetProgressValue(double value) override
    {
        progress = value;
        progressPeak = qMax(progressPeak, value);
    }
    double ProgressValue() const override { return progress; }
    void SetProgressMaximum(int m) override { maximum = m; }
    void SetWheelVisible(bool visible) override { wheelVisible = visible; }
    void SetOutcomeText(const QString &text) override { outcome = text; }
};

struct FakeSearchWindow : SearchWindowLink, RebuildListener
{
    QString dataCache, recordCount;
    bool searchEnabled = false, searchFocused = false, emptyShown = false;
    int rebuildsStarted = 0, rebuildsEnded = 0;
    QNetworkAccessManager network;

    void SetDataCacheLabel(const QString &text) override { dataCache = text; }
    void SetRecordCountLabel(const QString &text) override { recordCount = text; }
    void EnableSearchField(bool focus) override
    {
        searchEnabled = true;
        searchFocused = searchFocused || focus;
    }
    void ShowEmptyCache() override
    {
        emptyShown = true;
        searchEnabled = false;
    }
    void RebuildStarted() override { ++rebuildsStarted; }
    void RebuildEnded() override { ++rebuildsEnded; }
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
    // Runs a sync; the class name of what it threw, or empty (its message goes
    // to m_thrownMessage).
    QString run();
    // A completed earlier run: one person, one course, and its timestamp.
    void fillOldCache();

    School m_school;
    std::unique_ptr<HttpsFakeServer> m_server;
    std::unique_ptr<FakeView> m_view;
    std::unique_ptr<FakeSearchWindow> m_window;
    RecordingErrorSink m_errors;
    QStringList m_messages;
    int m_setupNext = 0;
    // Every request may take the normal time but the one that stalls on purpose.
    QString m_stalledTarget;
    // The size a page may have; 0: the program's own limit.
    qint64 m_maxPageBytes = 0;
    QString m_thrownMessage;
    QObject *m_keyTarget = nullptr;
    // The count of persons the runs keep up to date; none: each run counts for itself.
    PersonCount *m_personCount = nullptr;
};
