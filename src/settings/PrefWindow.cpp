#include "PrefWindow.h"

#include "app/MainMenuBar.h"

#include <QCloseEvent>

QPointer<PrefWindow> PrefWindow::s_instance;

PrefWindow *PrefWindow::instance()
{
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
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Preferences"));
    auto *content = new QWidget(this);
    content->setFixedSize(600, 400);
    setCentralWidget(content);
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

void PrefWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    // A closed window is deleted once the event loop turns; the next request
    // opens a new one.
    if (event->isAccepted() && s_instance == this)
        s_instance.clear();
}
