// Start-up figures: process start to the first window shown (first start, a
// later start with an empty directory, and a later start with a directory of N
// people, where the time until the directory index is ready, what an activation
// of the search window costs and the resident memory with the index loaded are
// measured too), and opening the database with the raw key against a
// passphrase.
//
//   bench_startup [runs] [--people N]      (N: 100,000 unless given)
//
// The last line sums up:
//   bench_startup: <N> people, first window <ms> ms (<k>x the empty directory),
//   activation <ms> ms, index ready <ms> ms
//
// Each start runs this program again as a child in a fresh home folder; the child
// starts the application as the program does and reports when a window is first
// exposed.
#include "BenchStats.h"
#include "ProcessMemory.h"
#include "SyntheticDirectory.h"

#include "app/WindowFlow.h"
#include "core/secrets/KeychainSecretStore.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseKeyStore.h"
#include "ui/search/Window1.h"
#include "ui/shell/App.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>

namespace {

QElapsedTimer g_sinceMain;
bool g_waitForIndex = false;

// The median time the search window's activation handler takes, in ms: what
// each return to the window costs.
double timeActivation()
{
    BenchStats activation;
    for (int i = 0; i < 25; ++i) {
        QElapsedTimer t;
        t.start();
        Window1::instance()->Event_Activate();
        activation.add(t.nsecsElapsed() / 1e6);
    }
    return activation.median();
}

// Reports when the main window's directory index is ready, and the memory then;
// then what an activation costs.
void reportIndexWhenReady()
{
    auto *poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(2);
    QObject::connect(poll, &QTimer::timeout, [poll] {
        if (!Window1::exists() || !Window1::instance()->DirectoryIndexReady())
            return;
        poll->stop();
        const double ready = g_sinceMain.nsecsElapsed() / 1e6;
        const double resident = processMemoryMiB();
        std::printf("index %.3f rss %.1f activation %.4f\n", ready, resident, timeActivation());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    poll->start();
}

class FirstExposure : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose) {
            auto *window = qobject_cast<QWindow *>(watched);
            if (window && window->isExposed()) {
                std::printf("shown %s %.3f\n", qPrintable(window->objectName()), g_sinceMain.nsecsElapsed() / 1e6);
                std::fflush(stdout);
                QCoreApplication::instance()->removeEventFilter(this);
                if (g_waitForIndex)
                    reportIndexWhenReady();
                else
                    QCoreApplication::exit(0);
            }
        }
        return false;
    }
};

int runChild(int argc, char **argv)
{
    App app(argc, argv);
    app.setSecretStore(std::make_shared<KeychainSecretStore>());
    WindowFlow::Install(app);
    FirstExposure watcher;
    app.installEventFilter(&watcher);
    app.StartUp();
    return app.exec();
}

struct StartFigures
{
    double shown = -1; // process start to the first exposed window, ms
    double index = -1; // child's start to its directory index ready, ms
    double resident = -1; // MiB with the index loaded
    double activation = -1; // median of the activation handler, ms
};

// Runs one child start in the given home folder.
StartFigures timeStartWaiting(const QString &home, const QString &self, bool waitForIndex)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_RUNTIME_DIR", home);
    if (!env.contains("DISPLAY") || env.value("DISPLAY").isEmpty())
        env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bench-bus");
    child.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    child.start(self, waitForIndex ? QStringList{"--child", "--wait-index"} : QStringList{"--child"});
    StartFigures figures;
    while (child.waitForReadyRead(120000)) {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("shown"))
                figures.shown = timer.nsecsElapsed() / 1e6;
            if (line.startsWith("index")) {
                const QList<QByteArray> words = line.split(' ');
                figures.index = words.value(1).toDouble();
                figures.resident = words.value(3).toDouble();
                figures.activation = words.value(5).toDouble();
            }
        }
        if (figures.shown >= 0 && (!waitForIndex || figures.index >= 0)) {
            child.waitForFinished(10000);
            return figures;
        }
    }
    child.kill();
    child.waitForFinished();
    return figures;
}

// Milliseconds from the process start to the first exposed window, or -1.
double timeStart(const QString &home, const QString &self)
{
    return timeStartWaiting(home, self, false).shown;
}

void acceptAgreementAndSetup(const QString &home)
{
    const QString path = home + "/.local/share/Tessorin/TessorinV1.sqlite";
    const DatabaseKeyStore::Loaded key = DatabaseKeyStore(nullptr).load(path);
    Database db;
    db.connect(path, key.key);
    db.execute("UPDATE preferences SET value = 'True' WHERE key IN ('eula_accept', 'setup_done');");
}

// Fills the cache tables of the database in that home folder.
void fillDirectory(const QString &home, int people)
{
    const QString path = home + "/.local/share/Tessorin/TessorinV1.sqlite";
    const DatabaseKeyStore::Loaded key = DatabaseKeyStore(nullptr).load(path);
    Database db;
    db.connect(path, key.key);
    SyntheticDirectory::fill(db, people, 500, 2000);
}

} // namespace

int main(int argc, char **argv)
{
    g_sinceMain.start();
    if (argc > 1 && QByteArray(argv[1]) == "--child") {
        g_waitForIndex = argc > 2 && QByteArray(argv[2]) == "--wait-index";
        return runChild(argc, argv);
    }

    QCoreApplication app(argc, argv);
    int runs = 15;
    int people = 100000;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == "--people" && i + 1 < args.size())
            people = std::max(1, args[++i].toInt());
        else if (args[i].toInt() > 0)
            runs = args[i].toInt();
    }
    const QString self = QCoreApplication::applicationFilePath();
    QTextStream out(stdout);

    BenchStats first, later;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir home;
        first.add(timeStart(home.path(), self));
        acceptAgreementAndSetup(home.path());
        later.add(timeStart(home.path(), self));
    }
    out << "Start-up, process start to first window shown (" << runs << " runs each)\n";
    out << QString("  first start (creates the database, agreement): median %1 ms, p95 %2 ms\n")
               .arg(first.median(), 0, 'f', 1)
               .arg(first.p95(), 0, 'f', 1);
    out << QString("  later start (opens the database, main window): median %1 ms, p95 %2 ms\n")
               .arg(later.median(), 0, 'f', 1)
               .arg(later.p95(), 0, 'f', 1);

    BenchStats shown, index, resident, activation;
    {
        QTemporaryDir home;
        timeStart(home.path(), self);
        acceptAgreementAndSetup(home.path());
        fillDirectory(home.path(), people);
        for (int i = 0; i < runs; ++i) {
            const StartFigures figures = timeStartWaiting(home.path(), self, true);
            shown.add(figures.shown);
            index.add(figures.index);
            resident.add(figures.resident);
            activation.add(figures.activation);
        }
        out << "Later start with " << people << " people, 500 courses, 2,000 classes (" << runs << " runs)\n";
        out << QString("  first window shown: median %1 ms, p95 %2 ms\n")
                   .arg(shown.median(), 0, 'f', 1)
                   .arg(shown.p95(), 0, 'f', 1);
        out << QString("  directory index ready (from the program's start): median %1 ms, p95 %2 ms\n")
                   .arg(index.median(), 0, 'f', 1)
                   .arg(index.p95(), 0, 'f', 1);
        out << QString("  resident memory with the index loaded: median %1 MiB, highest %2 MiB\n")
                   .arg(resident.median(), 0, 'f', 1)
                   .arg(resident.percentile(100), 0, 'f', 1);
        out << QString("  activation of the search window: median %1 ms\n").arg(activation.median(), 0, 'f', 3);
        out.flush();
    }

    QTemporaryDir dir;
    const QByteArray rawKey = DatabaseKeyStore::generate();
    {
        Database db;
        db.create(dir.filePath("raw.sqlite"), rawKey);
        db.execute("CREATE TABLE t (v TEXT);");
        Database pass;
        pass.connectWithPassphrase(dir.filePath("pass.sqlite"), "a passphrase of the old kind");
        pass.execute("CREATE TABLE t (v TEXT);");
    }
    BenchStats raw, passphrase;
    for (int i = 0; i < 25; ++i) {
        QElapsedTimer t;
        t.start();
        Database db;
        db.connect(dir.filePath("raw.sqlite"), rawKey);
        raw.add(t.nsecsElapsed() / 1e6);
        t.restart();
        Database pass;
        pass.connectWithPassphrase(dir.filePath("pass.sqlite"), "a passphrase of the old kind");
        passphrase.add(t.nsecsElapsed() / 1e6);
    }
    out << "Database open and first read (25 runs each)\n";
    out << QString("  raw key: median %1 ms\n").arg(raw.median(), 0, 'f', 2);
    out << QString("  passphrase key: median %1 ms\n").arg(passphrase.median(), 0, 'f', 2);
    out << QString("  passphrase / raw: %1x\n").arg(passphrase.median() / raw.median(), 0, 'f', 1);
    out << QString("bench_startup: %1 people, first window %2 ms (%3x the empty directory), activation %4 ms, "
                   "index ready %5 ms\n")
               .arg(people)
               .arg(shown.median(), 0, 'f', 1)
               .arg(shown.median() / later.median(), 0, 'f', 2)
               .arg(activation.median(), 0, 'f', 3)
               .arg(index.median(), 0, 'f', 1);
    return 0;
}
