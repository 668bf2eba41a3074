/*
 * Builds the single preferences window: a fixed 600 by 400 tab panel that holds the API settings
 * control, and passes the window's open, activation and close events on to that control.
 * instance() creates a window on demand, and s_instance follows it through a QPointer, so exists()
 * turns false once the window is deleted. Each call into the control is wrapped in Guard::run and
 * is skipped when settingsAvailable() finds no database. closeEvent clears s_instance when a close
 * is accepted, so the next instance() call builds a fresh window.
 */
#include "PrefWindow.h"

#include "app/App.h"
#include "app/Guard.h"
#include "app/MainMenuBar.h"
#include "sync/APIContainerControl.h"

#include <QCloseEvent>
#include <QTabWidget>

QPointer<PrefWindow> PrefWindow::s_instance;

namespace {

// The panel's settings live in the local database; without one (a window made
// before the start-up opened it) the panel stays as created.
bool settingsAvailable()
{
    return App::instance() && App::instance()->DB;
}

} // namespace

PrefWindow *PrefWindow::instance()
{
    // The QPointer goes null when the window deletes itself on close, so a closed window is
    // replaced here and never reused.
    if (!s_instance)
        s_instance = new PrefWindow;
    return s_instance;
}

bool PrefWindow::exists()
{
    return !s_instance.isNull();
}

PrefWindow::PrefWindow()
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("PrefWindow"));
    // Closing frees the window together with its tab panel and API control.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Preferences"));
    auto *content = new QWidget(this);
    content->setFixedSize(600, 400);
    setCentralWidget(content);
    TabPanel1 = new QTabWidget(content);
    TabPanel1->setObjectName(QStringLiteral("TabPanel1"));
    TabPanel1->setGeometry(0, 0, 600, 400);
    APIContainerControl1 = new APIContainerControl;
    TabPanel1->addTab(APIContainerControl1, QStringLiteral("API"));
    // Event_Open reaches the control only here, so it runs once for each window.
    if (settingsAvailable())
        Guard::run([this] { APIContainerControl1->Event_Open(); });
    MainMenuBar::instance()->attach(this);
    AddMenuHandlers();
}

void PrefWindow::Show()
{
    show();
    raise();
    activateWindow();
}

void PrefWindow::AddMenuHandlers()
{
    MainMenuBar::instance()->AddMenuHandler(this, QStringLiteral("FileCloseWindow"),
                                            [this] { return _FileCloseWindow_Action(); });
}

bool PrefWindow::_FileCloseWindow_Action()
{
    close();
    return true;
}

void PrefWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // ActivationChange arrives both when the window gains focus and when it loses it;
    // isActiveWindow keeps only the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && settingsAvailable())
        Guard::run([this] { APIContainerControl1->Event_Activate(); });
}

void PrefWindow::closeEvent(QCloseEvent *event)
{
    // The base handler runs first, and the check that follows reads its verdict, so the control
    // hears of a close only when the close is accepted.
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && settingsAvailable())
        Guard::run([this] { APIContainerControl1->Event_Close(); });
    // A closed window is deleted once the event loop turns; the next request
    // opens a new one.
    if (event->isAccepted() && s_instance == this)
        s_instance.clear();
}
