#include "EULAWindow.h"

#include "core/errors/Guard.h"
#include "core/settings/SettingFlag.h"
#include "core/settings/SettingKeys.h"
#include "core/settings/Preferences.h"
#include "ui/shell/WindowServices.h"
#include "ui/desktop/Dialogs.h"
#include "ui/menus/MainMenuBar.h"
#include "ui/desktop/MainScreen.h"
#include "ui/shell/Navigator.h"

#include <QCloseEvent>
#include <QEventLoopLocker>
#include <QFile>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QTextEdit>

// Outside any namespace, as Q_INIT_RESOURCE requires: the text lives in a static
// library.
static void initAgreementResource()
{
    Q_INIT_RESOURCE(agreement);
}

QPointer<EULAWindow> EULAWindow::s_instance;

EULAWindow *EULAWindow::instance(std::shared_ptr<WindowServices> services)
{
    if (!s_instance)
        s_instance = new EULAWindow(std::move(services));
    return s_instance;
}

bool EULAWindow::exists()
{
    return !s_instance.isNull();
}

QString EULAWindow::AgreementText()
{
    initAgreementResource();
    QFile file(QStringLiteral(":/agreement/agreement.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The last line has no line end of its own.
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

EULAWindow::EULAWindow(std::shared_ptr<WindowServices> handed)
    : QMainWindow(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , HandedServices(std::move(handed))
{
    setObjectName(QStringLiteral("EULAWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Software License Agreement "));
    auto *content = new QWidget(this);
    content->setFixedSize(Width, Height);
    setCentralWidget(content);
    // The window has no menu bar of its own; it shows the program's shared one,
    // as the application's menu bar on macOS does.
    MainMenuBar::instance()->attach(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    TextArea1 = new QTextEdit(content);
    TextArea1->setObjectName(QStringLiteral("TextArea1"));
    TextArea1->setGeometry(0, 0, 634, 386);
    TextArea1->setReadOnly(true);
    // Selected with the mouse and copied; the keys scroll it, and no caret shows.
    TextArea1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    TextArea1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextArea1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TextArea1->setLineWrapMode(QTextEdit::WidgetWidth);
    TextArea1->setTabChangesFocus(true);
    TextArea1->setFrameShape(QFrame::StyledPanel);
    {
        QPalette palette = TextArea1->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        TextArea1->setPalette(palette);
    }
    TextArea1->setPlainText(AgreementText());

    CancelPushButton = new QPushButton(QStringLiteral("Cancel"), content);
    CancelPushButton->setObjectName(QStringLiteral("CancelPushButton"));
    CancelPushButton->setGeometry(444, 398, 80, 20);
    // Return on a focused Cancel presses Cancel; anywhere else it presses Accept.
    CancelPushButton->setAutoDefault(true);
    AcceptPushButton = new QPushButton(QStringLiteral("Accept"), content);
    AcceptPushButton->setObjectName(QStringLiteral("AcceptPushButton"));
    AcceptPushButton->setGeometry(536, 398, 80, 20);
    AcceptPushButton->setDefault(true);
    setTabOrder(TextArea1, AcceptPushButton);
    setTabOrder(AcceptPushButton, CancelPushButton);

    connect(AcceptPushButton, &QPushButton::clicked, this, Guard::slot([this] { AcceptPushButton_Action(); }));
    connect(CancelPushButton, &QPushButton::clicked, this, Guard::slot([this] { CancelPushButton_Action(); }));
    TextArea1->setFocus();
}

void EULAWindow::Show()
{
    Event_Open();
    show();
    raise();
    activateWindow();
}

void EULAWindow::Event_Open()
{
    MainScreen::Centre(this);
}

void EULAWindow::AcceptPushButton_Action()
{
    // The agreement may be the only window on screen: closing it must not end
    // the program before the next window is up.
    const QEventLoopLocker keepRunning;
    m_accepted = true;
    close();
    WindowServices &handed = services();
    handed.settings().SetPref(SettingKeys::EulaAccept, SettingFlag::text(true));
    handed.navigator().ShowNext(Navigator::Step::AgreementAccepted);
}

void EULAWindow::CancelPushButton_Action()
{
    Dialogs::current().message(QStringLiteral("You must accept the Software License Agreement to us this software"));
    services().quit(0);
}

void EULAWindow::keyPressEvent(QKeyEvent *event)
{
    // Return presses the default button and Escape (or Ctrl-period, as
    // Command-period on macOS) the cancel button, wherever the focus is.
    const bool period = event->key() == Qt::Key_Period && (event->modifiers() & Qt::ControlModifier);
    if (event->key() == Qt::Key_Escape || period) {
        CancelPushButton->click();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & ~Qt::KeypadModifier)) {
        AcceptPushButton->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void EULAWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    if (s_instance == this)
        s_instance.clear();
    if (m_accepted)
        return;
    // Closed without an answer: nothing is stored and the next start shows the
    // agreement again. On macOS the program stays with its menu bar until the
    // user quits; elsewhere no window would be left to quit from, so it quits.
#ifndef Q_OS_MACOS
    Guard::run([this] { services().quit(0); });
#endif
}
