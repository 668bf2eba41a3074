// Sync figures: the program's own sync engine against the directory server
// over loopback HTTPS, into an encrypted database: 100,000 people in pages of
// 1,000, 500 courses and 2,000 classes. Prints the whole run's time and rows
// per second, its peak memory, and the same run with one commit per row (on a
// twentieth of the directory unless --full, since each commit waits for the
// disk) as a ratio of rows per second.
//
// Rows per second depend on the machine, so the same work is also measured in
// its three stages alone, each round right after a whole run: fetching every
// page (bodies thrown away), parsing and mapping the same bodies from memory on
// one thread, and storing the same rows from memory in one encrypted
// transaction with its commit. A run that overlaps its stages takes little more
// than the slowest of them (less when that is the mapping, which the run does
// on two threads); the summary line gives the run's time as a multiple of it.
// The run's time is the median of those rounds' runs; the peak memory is taken
// over runs made before, while the stages' data is not yet held.
//
//   bench_sync [--runs N] [--full]
#include "BenchStats.h"
#include "DirectoryServerProcess.h"
#include "ProcessMemory.h"
#include "SyncStages.h"

#include "core/settings/Preferences.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseKeyStore.h"
#include "core/storage/LocalDatabase.h"
#include "core/sync/DirectorySync.h"
#include "core/sync/SyncListener.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {

// Nothing shows the run here.
class QuietListener : public SyncListener
{
};

// Resident memory of this process in MB: now, or at its peak since the last reset.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct Run
{
    double seconds = 0;
    qint64 rows = 0;
    double baselineMb = 0;
    double peakMb = 0;
};

// Every role and option: the server then serves each person exactly once.
QHash<QString, QString> syncSettings(const DirectoryServerProcess &server)
{
    return {{"short_code", server.shortCode()}, {"api_username", server.user()}, {"fac_staff_api_roles", "0,1,2,3,4,5,6,7"},
            {"student_options", "0,1"},         {"parent_options", "0"},         {"alumni_options", "3"},
            {"alumni_grad_year", ""},           {"setup_done", "True"}};
}

Run runSync(const QString &dbPath, const DirectoryServerProcess &server, QNetworkAccessManager &network,
            bool transactionPerRun)
{
    QFile::remove(dbPath);
    Database db;
    db.create(dbPath, DatabaseKeyStore::generate());
    db.execute(LocalDatabase::SchemaScript());
    db.execute(LocalDatabase::TuningScript());

    const Preferences prefs(&db, nullptr);
    const QHash<QString, QString> settings = syncSettings(server);
    for (auto setting = settings.begin(); setting != settings.end(); ++setting)
        prefs.SetPref(setting.key(), setting.value());
    QString failure;
    DirectorySync::Environment environment;
    environment.db = &db;
    environment.preferences = prefs;
    environment.password = server.password();
    environment.message = [&](const QString &text) { failure = text; };
    environment.timestamp = [] { return QDateTime::currentDateTime().toString(); };
    environment.network = &network;
    environment.apiBaseUrl = server.baseUrl();
    environment.tls = server.clientConfiguration();
    DirectorySync::Tuning tuning;
    tuning.transactionPerRun = transactionPerRun;

    QuietListener listener;
    Run run;
    resetPeakMemory();
    run.baselineMb = processMemoryMiB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    DirectorySync(listener, environment, tuning).Run();
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.peakMb = processMemoryMiB("VmHWM:");
    if (!failure.isEmpty()) {
        QTextStream(stderr) << "bench_sync: the run failed: " << failure << "\n";
        std::exit(1);
    }
    run.rows = db.scalar(QStringLiteral("SELECT (SELECT count(*) FROM people) + (SELECT count(*) FROM courses) + "
                                        "(SELECT count(*) FROM classes)"))
                   .toLongLong();
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int runs = qMax(1, arguments.value(arguments.indexOf("--runs") + 1).toInt());
    const bool full = arguments.contains("--full");
    QTextStream out(stdout);
    QTemporaryDir dir;

    DirectoryServerProcess server;
    if (!server.start({"--people", "100000", "--courses", "500", "--classes", "2000", "--quiet"})) {
        QTextStream(stderr) << "bench_sync: " << server.error() << "\n";
        return 1;
    }
    QNetworkAccessManager network;
    const QString dbPath = dir.filePath(QStringLiteral("bench.sqlite"));

    // The first run also warms the server's JSON and the TLS session. The
    // runs' peak memory, each run on its own.
    runSync(dbPath, server, network, true);
    Run last;
    double peakGrowth = 0;
    for (int i = 0; i < runs; ++i) {
        last = runSync(dbPath, server, network, true);
        peakGrowth = qMax(peakGrowth, last.peakMb - last.baselineMb);
    }

    // The same work in its stages: the pages a run fetches, and the rows it
    // stores, kept in memory for the stages (so, after the runs above, not
    // counted in a run's peak). Each round measures a whole run and then each
    // stage, so that a change in the machine's load weighs on all of them.
    const QHash<QString, QString> settings = syncSettings(server);
    SyncStages::Source source;
    source.network = &network;
    source.tls = server.clientConfiguration();
    source.apiBaseUrl = server.baseUrl();
    source.password = server.password();
    source.getPref = [&settings](const QString &key) { return settings.value(key); };
    QList<SyncStages::Page> pages;
    SyncStages::Fetch(source, &pages);
    QList<RecordMapping::Row> rows;
    SyncStages::Map(pages, &rows);
    if (rows.size() != last.rows) {
        QTextStream(stderr) << "bench_sync: the stages map " << rows.size() << " rows, the run stored " << last.rows
                            << "\n";
        return 1;
    }
    BenchStats runMs, fetchMs, mapMs, storeMs;
    for (int i = 0; i < runs; ++i) {
        runMs.add(runSync(dbPath, server, network, true).seconds * 1000);
        fetchMs.add(SyncStages::Fetch(source));
        mapMs.add(SyncStages::Map(pages));
        storeMs.add(SyncStages::Store(dbPath, rows));
    }
    pages.clear();
    rows.clear();

    const double rowsPerSecond = last.rows / (runMs.median() / 1000);
    const double slowestMs = qMax(fetchMs.median(), qMax(mapMs.median(), storeMs.median()));
    const double stageMultiple = runMs.median() / slowestMs;
    out << QString("Whole run, one transaction: %1 rows (100,000 people, 500 courses, 2,000 classes) in %2 ms "
                   "(median of %3), %4 rows/s\n")
               .arg(last.rows)
               .arg(runMs.median(), 0, 'f', 0)
               .arg(runs)
               .arg(rowsPerSecond, 0, 'f', 0);
    out << QString("Peak memory of a run: %1 MB resident, %2 MB above the %3 MB before it\n")
               .arg(last.peakMb, 0, 'f', 1)
               .arg(peakGrowth, 0, 'f', 1)
               .arg(last.baselineMb, 0, 'f', 1);
    out << QString("Stages alone (median of %1, each round after its run): fetch %2 ms, map %3 ms, store %4 ms; "
                   "the whole run takes %5x the slowest\n")
               .arg(runs)
               .arg(fetchMs.median(), 0, 'f', 0)
               .arg(mapMs.median(), 0, 'f', 0)
               .arg(storeMs.median(), 0, 'f', 0)
               .arg(stageMultiple, 0, 'f', 2);
    out.flush();

    DirectoryServerProcess smaller;
    DirectoryServerProcess *perRowServer = &server;
    if (!full) {
        if (!smaller.start({"--people", "5000", "--courses", "25", "--classes", "100", "--quiet"})) {
            QTextStream(stderr) << "bench_sync: " << smaller.error() << "\n";
            return 1;
        }
        perRowServer = &smaller;
    }
    const Run perRow = runSync(dbPath, *perRowServer, network, false);
    const double perRowRate = perRow.rows / perRow.seconds;
    const double ratio = rowsPerSecond / perRowRate;
    out << QString("One commit per row: %1 rows%2 in %3 s, %4 rows/s\n")
               .arg(perRow.rows)
               .arg(full ? QString() : QStringLiteral(" (a twentieth of the directory)"))
               .arg(perRow.seconds, 0, 'f', 1)
               .arg(perRowRate, 0, 'f', 0);
    out << QString("bench_sync: %1 rows/s, %2x commit-per-row, %3 MB peak, %4x the slowest stage (fetch %5, map %6, "
                   "store %7 ms)\n")
               .arg(rowsPerSecond, 0, 'f', 0)
               .arg(ratio, 0, 'f', 0)
               .arg(peakGrowth, 0, 'f', 1)
               .arg(stageMultiple, 0, 'f', 2)
               .arg(fetchMs.median(), 0, 'f', 0)
               .arg(mapMs.median(), 0, 'f', 0)
               .arg(storeMs.median(), 0, 'f', 0);
    return 0;
}
