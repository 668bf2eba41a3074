// Search figures: the time from a change of the search text to a filled result
// list (query and model), and to a painted list, per typed text and role segment,
// on a synthetic directory, encrypted and plain.
//
//   bench_search [runs]
#include "BenchStats.h"
#include "SyntheticDirectory.h"

#include "app/App.h"
#include "app/Database.h"
#include "app/DatabaseKeyStore.h"
#include "app/LocalDatabase.h"
#include "search/ResultListModel.h"
#include "search/SegmentedControl.h"
#include "search/Window1.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTextStream>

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

Figures measure(Window1 *w, int segment, const QString &typed, int runs)
{
    Figures figures;
    w->SegmentedButtonRole->setSelectedIndex(segment);
    for (int i = 0; i < runs + 2; ++i) {
        w->SearchComboBox->setText(QString());
        QElapsedTimer timer;
        timer.start();
        w->SearchComboBox->setText(typed);
        const double fill = timer.nsecsElapsed() / 1e6;
        w->Listbox1->viewport()->repaint();
        const double painted = timer.nsecsElapsed() / 1e6;
        if (i >= 2) { // the first runs warm the page cache
            figures.fill.add(fill);
            figures.painted.add(painted);
        }
        figures.rows = w->ListModel->rowCount();
    }
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "tessorin.debug=false");
    App app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 15;
    QTextStream out(stdout);
    QTemporaryDir dir;

    const QStringList texts = {"a", "an", "ann", "smith", "o'b", "zzq"};
    const QList<QPair<int, QString>> segments = {{0, "All"}, {2, "Students"}, {6, "Classes"}};
    Window1 *w = nullptr;

    for (int people : {100000, 10000}) {
        QElapsedTimer build;
        build.start();
        auto encrypted = makeDirectory(dir.filePath(QString("enc-%1.sqlite").arg(people)),
                                       DatabaseKeyStore::generate(), people);
        auto plain = makeDirectory(dir.filePath(QString("plain-%1.sqlite").arg(people)), QByteArray(), people);
        if (!Window1::exists()) {
            // The window reads its settings from the database it opens with.
            App::instance()->DB = encrypted;
            w = Window1::instance();
            w->show();
            // Paint figures need a window the platform has exposed.
            QElapsedTimer wait;
            wait.start();
            while (!(w->windowHandle() && w->windowHandle()->isExposed()) && wait.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        out << QString("\n%1 people, 500 courses, 2,000 classes (built in %2 s); %3 runs per case, ms\n")
                   .arg(people)
                   .arg(build.elapsed() / 1000.0, 0, 'f', 1)
                   .arg(runs);
        out << QString("%1 %2 %3 | %4 %5 | %6 %7 | %8 %9 | %10\n")
                   .arg("segment", -9)
                   .arg("typed", -6)
                   .arg("rows", 6)
                   .arg("fill p50", 9)
                   .arg("p95", 7)
                   .arg("paint p50", 9)
                   .arg("p95", 7)
                   .arg("plain p50", 9)
                   .arg("paint", 7)
                   .arg("enc/plain");
        for (const auto &[segment, title] : segments) {
            for (const QString &typed : texts) {
                App::instance()->DB = encrypted;
                const Figures enc = measure(w, segment, typed, runs);
                App::instance()->DB = plain;
                const Figures pln = measure(w, segment, typed, runs);
                out << QString("%1 %2 %3 | %4 %5 | %6 %7 | %8 %9 | %10\n")
                           .arg(title, -9)
                           .arg(typed, -6)
                           .arg(enc.rows, 6)
                           .arg(enc.fill.median(), 9, 'f', 2)
                           .arg(enc.fill.p95(), 7, 'f', 2)
                           .arg(enc.painted.median(), 9, 'f', 2)
                           .arg(enc.painted.p95(), 7, 'f', 2)
                           .arg(pln.fill.median(), 9, 'f', 2)
                           .arg(pln.painted.median(), 7, 'f', 2)
                           .arg(enc.fill.median() / std::max(0.001, pln.fill.median()), 9, 'f', 2);
                out.flush();
            }
        }
        App::instance()->DB.reset();
    }
    return 0;
}
