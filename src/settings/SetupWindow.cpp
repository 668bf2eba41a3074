/*
 * Shows the first-run assistant, a 600 by 400 window with a single Done button. Pressing Done
 * stores the setup_done preference as "True", hides the assistant, and brings up the search window
 * centred, with its search combo box enabled. The assistant does not set WA_DeleteOnClose, so
 * after it is hidden instance() keeps returning the same object.
 */
#include "SetupWindow.h"

#include "app/App.h"
#include "app/Guard.h"
#include "app/MainMenuBar.h"
#include "app/MainScreen.h"
#include "search/Window1.h"

#include <QLineEdit>
#include <QPushButton>

QPointer<SetupWindow> SetupWindow::s_instance;

SetupWindow *SetupWindow::instance()
{
    if (!s_instance)
        s_instance = new SetupWindow;
    return s_instance;
}

bool SetupWindow::exists()
{
    return !s_instance.isNull();
}

SetupWindow::SetupWindow()
{
    setObjectName(QStringLiteral("SetupWindow"));
    setWindowTitle(QStringLiteral("Tessorin Setup"));
    auto *content = new QWidget(this);
    content->setFixedSize(600, 400);
    setCentralWidget(content);
    // The shared menu bar, with no handlers: no command of the program acts here.
    MainMenuBar::instance()->attach(this);

    DoneButton = new QPushButton(QStringLiteral("Done!"), content);
    DoneButton->setObjectName(QStringLiteral("DoneButton"));
    DoneButton->setGeometry(500, 360, 80, 20);
    // As the default button, Done is pressed by Return.
    DoneButton->setDefault(true);
    connect(DoneButton, &QPushButton::clicked, this, Guard::slot([this] { DoneButton_Action(); }));
}

void SetupWindow::Show()
{
    MainScreen::Centre(this);
    show();
    raise();
    activateWindow();
}

void SetupWindow::DoneButton_Action()
{
    App::instance()->SetPref(QStringLiteral("setup_done"), QStringLiteral("True"));
    // The window is hidden, not closed or deleted, so exists() stays true after setup.
    hide();
    Window1 *window = Window1::instance();
    MainScreen::Centre(window);
    window->show();
    window->SearchComboBox->setEnabled(true);
    window->SearchComboBox->deselect();
}
