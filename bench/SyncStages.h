#pragma once

#include "core/sync/RecordMapping.h"

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <functional>

class QNetworkAccessManager;

// The three stages of a sync, each measured alone on the same work as a whole
// run: fetching every page, parsing and mapping the pages, storing the rows.
// The slowest of them is the floor a run that overlaps its stages can reach.
namespace SyncStages {

struct Page
{
    QString resourceKey;
    QByteArray body;
};

struct Source
{
    QNetworkAccessManager *network = nullptr;
    QSslConfiguration tls;
    QString apiBaseUrl;
    QString password;
    std::function<QString(const QString &key)> getPref;
};

// Requests every page of every resource over HTTPS, as a run does (page 1 for
// the total, then each next page asked for as soon as the one before has
// arrived), and throws the bodies away unless pages is given. Milliseconds.
double Fetch(const Source &source, QList<Page> *pages = nullptr);

// Parses and maps the pages in order on this thread; the rows of each page are
// dropped when it is done unless rows is given. Milliseconds.
double Map(const QList<Page> &pages, QList<RecordMapping::Row> *rows = nullptr);

// Stores the rows into a new encrypted database at path, in one transaction
// with its commit, as a run does. Milliseconds; making the empty database is
// not counted.
double Store(const QString &path, const QList<RecordMapping::Row> &rows);

} // namespace SyncStages
