// Screenshots of the program's windows, for a person to look at. Run under a
// real display server, for example:
//
//   xvfb-run -a -s "-screen 0 1440x900x24" build/tests/tessorin_shots /tmp/shots startup
//
// Each scenario starts the application in a fresh home folder, drives it to the
// state it names and saves every visible window as <outdir>/<scenario>-<window>.png.
#include "app/AboutWindow.h"
#include "settings/PrefWindow.h"
#include "support/MemorySecretStore.h"
#include "support/TestApp.h"

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <map>

namespace {

using Scenario = std::function<void(TestApp &)>;

// The preferences window in front with a text field focused, and one of its
// menus open (saved as its own picture, named after the menu).
Scenario openMenu(const QString &menuName)
{
    return [menuName](TestApp &) {
        PrefWindow *prefs = PrefWindow::instance();
        auto *field = new QLineEdit(prefs->centralWidget());
        field->setGeometry(20, 20, 200, 22);
        field->setText(QStringLiteral("some text"));
        prefs->Show();
        field->setFocus();
        QTimer::singleShot(300, prefs, [prefs, menuName] {
            if (auto *menu = prefs->menuBar()->findChild<QMenu *>(menuName))
                prefs->menuBar()->setActiveAction(menu->menuAction());
        });
    };
}

const std::map<QString, Scenario> &scenarios()
{
    static const std::map<QString, Scenario> all = {
        {"startup", [](TestApp &app) { app.Event_Open(); }},
        {"about", [](TestApp &) { AboutWindow::instance()->Show(); }},
        {"menu-file", openMenu(QStringLiteral("FileMenu"))},
        {"menu-action", openMenu(QStringLiteral("ActionMenu"))},
        {"menu-edit", openMenu(QStringLiteral("EditMenu"))},
    };
    return all;
}

void saveVisibleWindows(const QString &dir, const QString &scenario)
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!window->isVisible() || window->objectName().isEmpty())
            continue;
        const QString file = QDir(dir).filePath(scenario + "-" + window->objectName() + ".png");
        window->grab().save(file);
        std::printf("%s\n", qPrintable(file));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    TestHome home;
    TestApp app(argc, argv);
    if (argc < 3 || !scenarios().count(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "usage: tessorin_shots <outdir> <scenario>\nscenarios:");
        for (const auto &entry : scenarios())
            std::fprintf(stderr, " %s", qPrintable(entry.first));
        std::fprintf(stderr, "\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString scenario = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(dir);
    QTimer::singleShot(0, &app, [&] { scenarios().at(scenario)(app); });
    QTimer::singleShot(800, &app, [&] {
        saveVisibleWindows(dir, scenario);
        app.exit(0);
    });
    return app.exec();
}
