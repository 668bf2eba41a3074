// Start-up figures: process start to the first window shown (first start and a
// later start), and opening the database with the raw key against a passphrase.
//
//   bench_startup [runs]
//
// Each start runs this program again as a child in a fresh home folder; the child
// starts the application as the program does and reports when a window is first
// exposed.
#include "BenchStats.h"

#include "app/App.h"
#include "app/Database.h"
#include "app/DatabaseKeyStore.h"
#include "app/KeychainSecretStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWindow>

#include <cstdio>

namespace {

QElapsedTimer g_sinceMain;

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
    FirstExposure watcher;
    app.installEventFilter(&watcher);
    app.StartUp();
    return app.exec();
}

// Runs one child start in the given home folder; returns milliseconds from the
// process start to the first exposed window, or -1.
double timeStart(const QString &home, const QString &self)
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
    child.start(self, {"--child"});
    while (child.waitForReadyRead(10000)) {
        const QByteArray line = child.readLine();
        if (line.startsWith("shown")) {
            const double ms = timer.nsecsElapsed() / 1e6;
            child.waitForFinished(10000);
            return ms;
        }
    }
    child.kill();
    child.waitForFinished();
    return -1;
}

void acceptAgreementAndSetup(const QString &home)
{
    const QString path = home + "/.local/share/Tessorin/TessorinV1.sqlite";
    const DatabaseKeyStore::Loaded key = DatabaseKeyStore(nullptr).load(path);
    Database db;
    db.connect(path, key.key);
    db.execute("UPDATE preferences SET value = 'True' WHERE key IN ('eula_accept', 'setup_done');");
}

} // namespace

int main(int argc, char **argv)
{
    g_sinceMain.start();
    if (argc > 1 && QByteArray(argv[1]) == "--child")
        return runChild(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 15;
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
    return 0;
}
