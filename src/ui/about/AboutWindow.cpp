#include "AboutWindow.h"

#include "AboutContainerControl.h"

#include "core/errors/Guard.h"
#include "core/net/ServiceConfig.h"
#include "ui/menus/MainMenuBar.h"
#include "ui/desktop/MainScreen.h"
#include "ui/desktop/UrlOpener.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>

QPointer<AboutWindow> AboutWindow::s_instance;

namespace {

constexpr int Margin = 20;

// A single-line label centred in the window at the given top, as wide as its
// text needs but never narrower than the panel above it.
QLabel *lineLabel(QWidget *parent, const QString &name, const QString &text, int top)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    // The width is at least the panel's 252 and at most the window width less both margins; a text
    // needing 180 pixels gets 252 and is centred on the window's width.
    const int width = qBound(AboutContainerControl::Width, label->sizeHint().width(), AboutWindow::Width - 2 * Margin);
    label->setGeometry(AboutContainerControl::CentredLeft(AboutWindow::Width, width), top, width, 20);
    return label;
}

} // namespace

AboutWindow *AboutWindow::instance()
{
    if (!s_instance)
        s_instance = new AboutWindow;
    return s_instance;
}

bool AboutWindow::exists()
{
    return !s_instance.isNull();
}

AboutWindow::AboutWindow()
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                               | Qt::WindowMaximizeButtonHint)
{
    setObjectName(QStringLiteral("AboutWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About"));
    m_content = new QWidget(this);
    // Children are placed at absolute positions inside this fixed area, so their geometry is in
    // its coordinates.
    m_content->setFixedSize(Width, Height);
    setCentralWidget(m_content);
    // The window keeps the size of its contents (and of its menu bar, where the
    // platform puts one in the window): it cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    const ServiceConfig &config = ServiceConfig::current();
    // The addresses are copied once, so a later change to the configuration shows only in a newly
    // created window.
    m_iconsCreditUrl = config.iconsCreditUrl;
    m_appIconCreditUrl = config.appIconCreditUrl;

    PushButton1 = new QPushButton(QStringLiteral("OK"), m_content);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setGeometry(260, 264, 80, 20);
    PushButton1->setDefault(true);
    connect(PushButton1, &QPushButton::clicked, this, Guard::slot([this] { PushButton1_Action(); }));

    Label5 = lineLabel(m_content, QStringLiteral("Label5"), QStringLiteral("Icons Credit: ") + m_iconsCreditUrl, 296);
    // Without an address of its own the application icon is the project's.
    const QString appIconCredit = m_appIconCreditUrl.isEmpty() ? QStringLiteral("The Tessorin authors")
                                                               : m_appIconCreditUrl;
    Label4 = lineLabel(m_content, QStringLiteral("Label4"), QStringLiteral("App Icon Credit: ") + appIconCredit, 328);
    for (QLabel *link : {Label4, Label5}) {
        // Label4 becomes a link only when there is an app icon address, so the fallback project
        // credit stays plain text; Label5 is always linked.
        if (link == Label4 && m_appIconCreditUrl.isEmpty())
            continue;
        link->setCursor(Qt::PointingHandCursor);
        // The window filters these labels' mouse events itself; see eventFilter.
        link->installEventFilter(this);
    }
    // The label is created empty at top 360 and sized by Label3_Open once its text is known.
    Label3 = lineLabel(m_content, QStringLiteral("Label3"), QString(), 360);
    Label3_Open();

    Event_Open();
    MainMenuBar::instance()->attach(this);
    AddMenuHandlers();
    // OK takes the focus, so keyboard input reaches it first.
    PushButton1->setFocus();
}

void AboutWindow::Show()
{
    // Only a window that is not yet visible is centred, so showing an open one leaves it where the
    // user moved it.
    if (!isVisible())
        MainScreen::Centre(this);
    show();
    raise();
    activateWindow();
}

void AboutWindow::Event_Open()
{
    Panel = new AboutContainerControl(m_content);
    // Centred within the content width; a 600-wide content area, for example, puts the panel's
    // left edge at 174, 20 pixels from the top.
    Panel->move(AboutContainerControl::CentredLeft(m_content->width(), Panel->width()), 20);
}

void AboutWindow::Label3_Open()
{
    Label3->setText(ServiceConfig::current().copyright);
    const int width = qBound(AboutContainerControl::Width, Label3->sizeHint().width(), Width - 2 * Margin);
    // Only the left position and width change; the top and the height stay as lineLabel set them.
    Label3->setGeometry(AboutContainerControl::CentredLeft(Width, width), Label3->y(), width, Label3->height());
}

void AboutWindow::PushButton1_Action()
{
    close();
}

void AboutWindow::Label4_MouseUp()
{
    UrlOpener::current().open(m_appIconCreditUrl);
}

void AboutWindow::Label5_MouseUp()
{
    UrlOpener::current().open(m_iconsCreditUrl);
}

void AboutWindow::AddMenuHandlers()
{
    MainMenuBar::instance()->AddMenuHandler(this, QStringLiteral("FileCloseWindow"),
                                            [this] { return _FileCloseWindow_Action(); });
}

bool AboutWindow::_FileCloseWindow_Action()
{
    close();
    return true;
}

void AboutWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    // A closed window is deleted once the event loop turns; the next About opens
    // a new one.
    if (event->isAccepted() && s_instance == this)
        s_instance.clear();
}

bool AboutWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Reacting to the release, and only when the pointer is still inside the label, lets a press
    // that is dragged off the label cancel the click.
    if (event->type() == QEvent::MouseButtonRelease && (watched == Label4 || watched == Label5)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const auto *label = static_cast<QLabel *>(watched);
        if (mouse->button() == Qt::LeftButton && label->rect().contains(mouse->position().toPoint())) {
            Guard::run([this, watched] {
                if (watched == Label4)
                    Label4_MouseUp();
                else
                    Label5_MouseUp();
            });
            // The handled release is consumed; every other event goes on to the base filter.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
