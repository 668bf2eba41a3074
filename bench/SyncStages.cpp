/*
 * Times the three stages of a sync one at a time, each result in milliseconds taken from
 * nanoseconds. Fetch pages through every resource in the resource table, keeping one request in
 * flight while the previous reply is handled. The pages it collects can feed Map, whose rows can
 * feed Store. Store writes the rows into a freshly made database in one transaction.
 */
#include "SyncStages.h"

#include "core/storage/Database.h"
#include "core/storage/DatabaseKeyStore.h"
#include "core/storage/LocalDatabase.h"
#include "core/sync/ApiClient.h"
#include "core/sync/CacheWriter.h"
#include "core/sync/JsonPage.h"
#include "core/sync/ResourceTable.h"

#include <QElapsedTimer>
#include <QFile>

namespace SyncStages {

double Fetch(const Source &source, QList<Page> *pages)
{
    QElapsedTimer timer;
    timer.start();
    ApiClient client(source.network, source.tls);
    for (const ResourceTable::Entry &resource : ResourceTable::Build(source.getPref)) {
        const QString address = source.apiBaseUrl + QLatin1Char('/') + source.getPref(QStringLiteral("short_code"))
                              + QStringLiteral("/v2/") + resource.relativeUrl + QStringLiteral("&page=");
        // The Basic authorization, "username:password" in base64, is rebuilt for each resource
        // from the current preferences.
        const QString credentials = source.getPref(QStringLiteral("api_username")) + QLatin1Char(':') + source.password;
        client.SetAuthorization("Basic " + credentials.toUtf8().toBase64());

        ApiClient::Reply reply = client.Get(address + QLatin1Char('1'));
        const qint64 total = reply.header("X-Total-Count").trimmed().toLongLong();
        // Ceiling division: were the page size 100, a total of 250 gives 249 / 100 + 1 = 3 pages.
        // A total of 0 or below, or a missing header, gives 0, and then only page 1 is kept.
        const qint64 count = total <= 0 ? 0 : (total - 1) / ResourceTable::PageSize + 1;
        ApiClient::Pending next;
        // Page 2 is requested before page 1 is stored, so its transfer overlaps that work.
        if (count >= 2)
            next = client.Start(address + QLatin1Char('2'));
        if (pages)
            pages->append({resource.key, reply.body});
        for (qint64 page = 2; page <= count; ++page) {
            reply = client.Wait(std::move(next));
            // The next page is started before this body is kept, so one request is always
            // outstanding until the last page.
            if (page < count)
                next = client.Start(address + QString::number(page + 1));
            if (pages)
                pages->append({resource.key, reply.body});
        }
    }
    return timer.nsecsElapsed() / 1e6;
}

double Map(const QList<Page> &pages, QList<RecordMapping::Row> *rows)
{
    QElapsedTimer timer;
    timer.start();
    for (const Page &page : pages) {
        const JsonPage json = JsonPage::Load(page.body);
        QList<RecordMapping::Row> mapped;
        mapped.reserve(json.Count());
        for (qsizetype i = 0; i < json.Count(); ++i)
            mapped.append(RecordMapping::Map(json.Element(i), page.resourceKey));
        if (rows)
            rows->append(std::move(mapped));
    }
    return timer.nsecsElapsed() / 1e6;
}

double Store(const QString &path, const QList<RecordMapping::Row> &rows)
{
    // The old file is removed so that create starts from an empty database. The schema and tuning
    // scripts run before the timer starts, so they are not counted.
    QFile::remove(path);
    Database db;
    db.create(path, DatabaseKeyStore::generate());
    db.execute(LocalDatabase::SchemaScript());
    db.execute(LocalDatabase::TuningScript());

    QElapsedTimer timer;
    timer.start();
    CacheWriter writer(db);
    writer.Begin();
    // This runs on the fresh database too, so its cost is part of the timing.
    writer.DeleteAll();
    for (const RecordMapping::Row &row : rows)
        writer.Insert(row);
    writer.Commit();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace SyncStages
