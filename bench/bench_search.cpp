// Search figures: the time from a change of the search text to a filled result
// list (search and model), and to a painted list, per typed text and role
// segment, on a synthetic directory: the window's directory index path, and the
// SQL path it falls back on, encrypted and plain. Also the index's read + build
// time, its size, and the process's resident memory with it loaded.
//
//   bench_search [runs] [--people N] [--no-sql]
//
// Without --people the run covers 100,000 and 10,000 people; --no-sql skips the
// SQL path (slow at large counts). The last line sums up the largest count:
// its slowest text on the index path (paint p50), "a_n" against "an" (All),
// the time from asking for the index to its being ready in the window, and
// the process's resident memory with it.
#include "BenchStats.h"
#include "ProcessMemory.h"
#include "SyntheticDirectory.h"

#include "core/search/DirectoryIndex.h"
#include "core/search/ResultListModel.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseKeyStore.h"
#include "core/storage/LocalDatabase.h"
#include "ui/search/SegmentedControl.h"
#include "core/search/SearchSession.h"
#include "ui/search/Window1.h"
#include "ui/shell/App.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWindow>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

struct Figures
{
    BenchStats fill;
    BenchStats painted;
    int rows = 0;
};

std::shared_ptr<Database> makeDirectory(const QString &path, const QByteArray &key, int people)
{
    auto db = std::make_shared<Database>();
    db->create(path, key);
    db->execute(LocalDatabase::SchemaScript());
    SyntheticDirectory::fill(*db, people, 500, 2000);
    db->execute(LocalDatabase::TuningScript());
    return db;
}

// How a typed text shows in the tables: long runs by their piece and count.
QString label(const QString &typed)
{
    if (typed.size() <= 12)
        return typed;
    for (int piece = 1; piece <= 2; ++piece) {
        const QString unit = typed.left(piece);
        if (unit.repeated(typed.size() / piece) == typed)
            return QString("\"%1\" x %2").arg(unit).arg(typed.size() / piece);
    }
    return typed.left(9) + "...";
}

// The slowest text of a count, for the summary.
struct Slowest
{
    double ms = -1;
    QString segment;
    QString text;

    void take(double paint, const QString &segmentTitle, const QString &typed)
    {
        if (paint > ms) {
            ms = paint;
            segment = segmentTitle;
            text = typed.size() <= 12 ? QString("\"%1\"").arg(typed) : label(typed);
        }
    }
};

Figures measure(Window1 *w, int segment, const QString &typed, int runs)
{
    Figures figures;
    // The window's own controls, by their names.
    auto *list = w->findChild<QAbstractItemView *>(QStringLiteral("Listbox1"));
    w->findChild<SegmentedControl *>(QStringLiteral("SegmentedButtonRole"))->setSelectedIndex(segment);
    for (int i = 0; i < runs + 2; ++i) {
        w->SearchComboBox->setText(QString());
        QElapsedTimer timer;
        timer.start();
        w->SearchComboBox->setText(typed);
        const double fill = timer.nsecsElapsed() / 1e6;
        list->viewport()->repaint();
        const double painted = timer.nsecsElapsed() / 1e6;
        if (i >= 2) { // the first runs warm the page cache
            figures.fill.add(fill);
            figures.painted.add(painted);
        }
        figures.rows = list->model()->rowCount();
    }
    return figures;
}

// Waits until the window's directory index has been read from the current database.
bool waitForIndex(Window1 *w)
{
    QElapsedTimer wait;
    wait.start();
    while (!w->DirectoryIndexReady() && wait.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return w->DirectoryIndexReady();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "tessorin.debug=false");
    App app(argc, argv);
    int runs = 15;
    QList<int> counts = {100000, 10000};
    bool withSql = true;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == "--people" && i + 1 < args.size())
            counts = {std::max(1, args[++i].toInt())};
        else if (args[i] == "--no-sql")
            withSql = false;
        else if (args[i].toInt() > 0)
            runs = args[i].toInt();
    }
    // The SQL path is slow by nature: fewer runs give its median.
    const int sqlRuns = std::max(3, runs / 3);
    QTextStream out(stdout);
    QTemporaryDir dir;

    const QStringList texts = {"a", "an", "ann", "smith", "o'b", "zzq", "a_n"};
    // Texts with "%" that only the index answers: the window keeps them from
    // the engine, which could take hours over some ("a%" forty-one times).
    const QStringList indexOnly = {"a%n", "%_%", "s%h%t", QString("a%").repeated(41)};
    // Runs of "_" must cost no more than "_" alone.
    const QStringList underscores = {"_", QString(16, '_'), QString(200, '_'), "%_"};
    const QList<QPair<int, QString>> segments = {{0, "All"},     {1, "Fac/Staff"}, {2, "Students"}, {3, "Parents"},
                                                 {4, "Alumni"},  {5, "Courses"},   {6, "Classes"}};
    Window1 *w = nullptr;

    QString summary;
    for (int people : counts) {
        Slowest slowest;
        double aNan = 0;
        double aN = 0;
        QElapsedTimer build;
        build.start();
        auto encrypted = makeDirectory(dir.filePath(QString("enc-%1.sqlite").arg(people)),
                                       DatabaseKeyStore::generate(), people);
        auto plain = withSql ? makeDirectory(dir.filePath(QString("plain-%1.sqlite").arg(people)), QByteArray(), people)
                             : nullptr;
        const double built = build.elapsed() / 1000.0;
#if defined(__GLIBC__)
        // What making the synthetic directory freed goes back, as in a program
        // that never made one.
        malloc_trim(0);
#endif

        App::instance()->DB = encrypted;
        QElapsedTimer ready;
        ready.start();
        double shownMs = -1;
        double firstReadyMs = -1;
        if (!Window1::exists()) {
            // The window reads its settings from the database it opens with,
            // and reads the index once it shows.
            w = Window1::instance();
            w->show();
            // Paint figures need a window the platform has exposed.
            QElapsedTimer wait;
            wait.start();
            while (!(w->windowHandle() && w->windowHandle()->isExposed()) && wait.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            shownMs = ready.nsecsElapsed() / 1e6;
            if (!waitForIndex(w)) {
                out << "The directory index did not load.\n";
                return 1;
            }
            firstReadyMs = ready.nsecsElapsed() / 1e6;
        }
        // Ready as the window sees it: from asking for the index (as a sync's
        // end does) to its answering.
        ready.restart();
        w->Search()->RebuildEnded(true);
        if (!waitForIndex(w)) {
            out << "The directory index did not load.\n";
            return 1;
        }
        const double readyMs = ready.nsecsElapsed() / 1e6;
        const double resident = processMemoryMiB();

        // Reading the index as the window does: a connection of its own.
        BenchStats load;
        std::shared_ptr<const DirectoryIndex> index;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            std::unique_ptr<Database> reader = encrypted->openReader();
            index = DirectoryIndex::Load(*reader);
            load.add(t.nsecsElapsed() / 1e6);
        }
        const size_t indexBytes = index->memoryBytes();
        index.reset();


        out << QString("\n%1 people, 500 courses, 2,000 classes (built in %2 s); %3 runs per case (SQL %4), ms\n")
                   .arg(people)
                   .arg(built, 0, 'f', 1)
                   .arg(runs)
                   .arg(sqlRuns);
        out << QString("index read + build (own connection, encrypted): median %1 ms, p95 %2 ms; index %3 MiB; "
                       "in the window ready after %4 ms, process resident %5 MiB\n")
                   .arg(load.median(), 0, 'f', 1)
                   .arg(load.p95(), 0, 'f', 1)
                   .arg(indexBytes / 1048576.0, 0, 'f', 1)
                   .arg(readyMs, 0, 'f', 1)
                   .arg(resident, 0, 'f', 1);
        if (shownMs >= 0) {
            out << QString("the window first shown after %1 ms, its index ready after %2 ms\n")
                       .arg(shownMs, 0, 'f', 1)
                       .arg(firstReadyMs, 0, 'f', 1);
        }
        out << "fill: keystroke to filled list; paint: to painted list. Index path (what the window does) first,\n"
               "then the SQL path (index set aside) on the encrypted and the plain file, and SQL / index.\n";
        out << QString("%1 %2 %3 | %4 %5 | %6 %7 | %8 %9 | %10 | %11\n")
                   .arg("segment", -9)
                   .arg("typed", -6)
                   .arg("rows", 6)
                   .arg("fill p50", 9)
                   .arg("p95", 7)
                   .arg("paint p50", 9)
                   .arg("p95", 7)
                   .arg("sql p50", 9)
                   .arg("paint", 7)
                   .arg("plain sql", 9)
                   .arg("sql/index");

        QList<Figures> indexed;
        for (const auto &[segment, title] : segments) {
            for (const QString &typed : texts)
                indexed.append(measure(w, segment, typed, runs));
        }
        // The SQL path: the window with its index set aside, as when it cannot be read.
        w->Search()->Index().RebuildStarted();
        QList<Figures> sql;
        QList<Figures> sqlPlain;
        for (const auto &[segment, title] : segments) {
            for (const QString &typed : texts) {
                if (!withSql) {
                    sql.append(Figures{});
                    sqlPlain.append(Figures{});
                    continue;
                }
                App::instance()->DB = encrypted;
                sql.append(measure(w, segment, typed, sqlRuns));
                App::instance()->DB = plain;
                sqlPlain.append(measure(w, segment, typed, sqlRuns));
            }
        }
        App::instance()->DB = encrypted;
        qsizetype i = 0;
        for (const auto &[segment, title] : segments) {
            for (const QString &typed : texts) {
                const Figures &x = indexed[i];
                const Figures &s = sql[i];
                const Figures &p = sqlPlain[i];
                ++i;
                slowest.take(x.painted.median(), title, typed);
                if (segment == 0 && typed == "a_n")
                    aNan = x.painted.median();
                if (segment == 0 && typed == "an")
                    aN = x.painted.median();
                if (withSql && x.rows != s.rows)
                    out << "ROW COUNTS DIFFER: ";
                out << QString("%1 %2 %3 | %4 %5 | %6 %7 | %8 %9 | %10 | %11\n")
                           .arg(title, -9)
                           .arg(typed, -6)
                           .arg(x.rows, 6)
                           .arg(x.fill.median(), 9, 'f', 2)
                           .arg(x.fill.p95(), 7, 'f', 2)
                           .arg(x.painted.median(), 9, 'f', 2)
                           .arg(x.painted.p95(), 7, 'f', 2)
                           .arg(s.fill.median(), 9, 'f', 2)
                           .arg(s.painted.median(), 7, 'f', 2)
                           .arg(p.fill.median(), 9, 'f', 2)
                           .arg(s.fill.median() / std::max(0.001, x.fill.median()), 9, 'f', 1);
            }
        }
        w->Search()->RebuildEnded(true);
        if (!waitForIndex(w)) {
            out << "The directory index did not load.\n";
            return 1;
        }
        out << "texts with \"%\", index only, and runs of \"_\" (All):\n";
        for (const QString &typed : indexOnly + underscores) {
            const Figures x = measure(w, 0, typed, runs);
            slowest.take(x.painted.median(), "All", typed);
            out << QString("%1 %2 | %3 %4 | %5 %6\n")
                       .arg(label(typed), -12)
                       .arg(x.rows, 6)
                       .arg(x.fill.median(), 9, 'f', 2)
                       .arg(x.fill.p95(), 7, 'f', 2)
                       .arg(x.painted.median(), 9, 'f', 2)
                       .arg(x.painted.p95(), 7, 'f', 2);
        }
        if (summary.isEmpty()) {
            summary = QString("bench_search: %1 people, slowest %2 ms (%3 %4), \"a_n\"/\"an\" %5x, index ready %6 ms, "
                              "resident %7 MiB\n")
                          .arg(people)
                          .arg(slowest.ms, 0, 'f', 1)
                          .arg(slowest.segment, slowest.text)
                          .arg(aNan / std::max(0.001, aN), 0, 'f', 2)
                          .arg(readyMs, 0, 'f', 0)
                          .arg(resident, 0, 'f', 0);
        }
        out.flush();
        w->Search()->RebuildStarted();
        App::instance()->DB.reset();
    }
    out << summary;
    return 0;
}
