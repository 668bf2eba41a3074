#include "PrefWindow.h"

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
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("PrefWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Preferences"));
    setFixedSize(600, 400);
}

void PrefWindow::Show()
{
    show();
    raise();
    activateWindow();
}
