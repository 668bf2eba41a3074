/*
 * Shows one shared license-agreement window, built on the first instance() call. Accept stores the
 * eula_accept preference and opens either the setup window or the search window, depending on
 * setup_done. Cancel tells the user and quits the program with code 0.
 */
#include "EULAWindow.h"

#include "SetupWindow.h"
#include "app/App.h"
#include "app/Dialogs.h"
#include "app/Guard.h"
#include "app/MainMenuBar.h"
#include "app/MainScreen.h"
#include "search/Window1.h"

#include <QPushButton>
#include <QTextEdit>

// QPointer resets itself to null when the window is deleted, so instance() then builds a fresh
// window.
QPointer<EULAWindow> EULAWindow::s_instance;

EULAWindow *EULAWindow::instance()
{
    if (!s_instance)
        s_instance = new EULAWindow;
    return s_instance;
}

bool EULAWindow::exists()
{
    return !s_instance.isNull();
}

EULAWindow::EULAWindow()
    : QMainWindow(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("EULAWindow"));
    // Closing deletes the window, so exists() turns false after Accept.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Software License Agreement "));
    auto *content = new QWidget(this);
    content->setFixedSize(636, 438);
    setCentralWidget(content);
    MainMenuBar::instance()->attach(this);

    TextArea1 = new QTextEdit(content);
    TextArea1->setObjectName(QStringLiteral("TextArea1"));
    // The text area fills the top 386 pixels. The buttons sit below it at y 398, inside the fixed
    // 636×438 content area.
    TextArea1->setGeometry(0, 0, 634, 386);
    TextArea1->setReadOnly(true);
    TextArea1->setPlainText(QStringLiteral("Software License Agreement"));

    CancelPushButton = new QPushButton(QStringLiteral("Cancel"), content);
    CancelPushButton->setObjectName(QStringLiteral("CancelPushButton"));
    CancelPushButton->setGeometry(444, 398, 80, 20);
    AcceptPushButton = new QPushButton(QStringLiteral("Accept"), content);
    AcceptPushButton->setObjectName(QStringLiteral("AcceptPushButton"));
    AcceptPushButton->setGeometry(536, 398, 80, 20);
    AcceptPushButton->setDefault(true);

    connect(AcceptPushButton, &QPushButton::clicked, this, Guard::slot([this] { AcceptPushButton_Action(); }));
    connect(CancelPushButton, &QPushButton::clicked, this, Guard::slot([this] { CancelPushButton_Action(); }));
}

void EULAWindow::Show()
{
    MainScreen::Centre(this);
    show();
    raise();
    activateWindow();
}

void EULAWindow::AcceptPushButton_Action()
{
    // With delete-on-close, deletion is deferred, so the rest of this method still runs after
    // close().
    close();
    App *app = App::instance();
    app->SetPref(QStringLiteral("eula_accept"), QStringLiteral("True"));
    // A missing or false setup_done sends the user through setup before reaching the search
    // window.
    if (!App::IsTrue(app->GetPref(QStringLiteral("setup_done"))))
        SetupWindow::instance()->Show();
    else
        Window1::instance()->show();
}

void EULAWindow::CancelPushButton_Action()
{
    Dialogs::current().message(QStringLiteral("You must accept the Software License Agreement to us this software"));
    App::instance()->Quit(0);
}
