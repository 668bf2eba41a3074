#include "SetupWindow.h"

#include "core/errors/Guard.h"
#include "core/settings/Preferences.h"
#include "core/settings/SettingFlag.h"
#include "core/settings/SettingKeys.h"
#include "ui/about/AboutContainerControl.h"
#include "ui/settings/GeneralPrefsContainerControl.h"
#include "ui/menus/MainMenuBar.h"
#include "ui/desktop/MainScreen.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/WindowServices.h"
#include "ui/sync/APIContainerControl.h"

#include <QCloseEvent>
#include <QEventLoopLocker>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

QPointer<SetupWindow> SetupWindow::s_instance;

namespace {

constexpr int ButtonTop = 407;

// The first control of a page that takes the keyboard focus by Tab, in the
// page's tab order; null when it has none.
QWidget *firstField(QWidget *page)
{
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && w->isEnabled() && !w->isHidden() && (w->focusPolicy() & Qt::TabFocus))
            return w;
    }
    return nullptr;
}

// A page's heading: single-line, centred, 260 wide as designed or wider when
// the system font needs it, on the same centre line.
QLabel *heading(QWidget *page, const char *name, const QString &text, int left)
{
    auto *label = new QLabel(text, page);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    const int width = qMax(260, label->sizeHint().width());
    label->setGeometry(left + 130 - width / 2, 20, width, 20);
    return label;
}

// A page's button, its default button (Return presses it).
QPushButton *pageButton(QWidget *page, const char *name, const QString &caption, int left)
{
    auto *button = new QPushButton(caption, page);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, ButtonTop, 80, 20);
    button->setDefault(true);
    return button;
}

} // namespace

SetupWindow *SetupWindow::instance(std::shared_ptr<WindowServices> services)
{
    if (!s_instance)
        s_instance = new SetupWindow(std::move(services));
    return s_instance;
}

bool SetupWindow::exists()
{
    return !s_instance.isNull();
}

SetupWindow::SetupWindow(std::shared_ptr<WindowServices> handed)
    : QMainWindow(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , HandedServices(std::move(handed))
{
    setObjectName(QStringLiteral("SetupWindow"));
    setWindowTitle(QStringLiteral("Setup"));
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("SetupWindowContent"));
    content->setFixedSize(Width, Height);
    setCentralWidget(content);
    // The shared menu bar, with no handlers: no command of the program acts here.
    MainMenuBar::instance()->attach(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    PagePanel1 = new QStackedWidget(content);
    PagePanel1->setObjectName(QStringLiteral("PagePanel1"));
    PagePanel1->setGeometry(0, 0, Width, 447);

    for (int i = 0; i < 3; ++i) {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("Page%1").arg(i));
        PagePanel1->addWidget(page);
    }
    Label4 = heading(PagePanel1->widget(0), "Label4", QStringLiteral("Step 1 - Welcome to Tessorin"), 295);
    Label5 = heading(PagePanel1->widget(1), "Label5", QStringLiteral("Step 2 - API and Data Cache"), 296);
    Label6 = heading(PagePanel1->widget(2), "Label6", QStringLiteral("Step 3 - Error Reporting and Debugging"), 296);

    PagePanel1_Open();

    // Made after the panels, so that each button comes last in its page's tab
    // order. "Next" of page 0 stands where page 1's does.
    PushButton3 = pageButton(PagePanel1->widget(0), "PushButton3", QStringLiteral("Next"), 386);
    PushButton2 = pageButton(PagePanel1->widget(1), "PushButton2", QStringLiteral("Next"), 386);
    PushButton2->setEnabled(false);
    PushButton1 = pageButton(PagePanel1->widget(2), "PushButton1", QStringLiteral("Done!"), 385);

    connect(PushButton3, &QPushButton::clicked, this, Guard::slot([this] { PushButton3_Action(); }));
    connect(PushButton2, &QPushButton::clicked, this, Guard::slot([this] { PushButton2_Action(); }));
    connect(PushButton1, &QPushButton::clicked, this, Guard::slot([this] { PushButton1_Action(); }));

    showPage(0);
}

void SetupWindow::PagePanel1_Open()
{
    aboutContainerControl = new AboutContainerControl(PagePanel1->widget(0));
    generalPrefsContainerControl = new GeneralPrefsContainerControl(PagePanel1->widget(2), handedServices());
    apiContainerControl = new APIContainerControl(PagePanel1->widget(1), handedServices());

    aboutContainerControl->move(AboutContainerControl::CentredLeft(Width, aboutContainerControl->width()), 20);
    apiContainerControl->move(AboutContainerControl::CentredLeft(Width, apiContainerControl->width()), 20);
    generalPrefsContainerControl->move(20, 21);
    apiContainerControl->Event_Open();

    // Each heading stays visible above its panel.
    for (QLabel *heading : {Label4, Label5, Label6})
        heading->raise();
}

void SetupWindow::Show()
{
    Event_Open();
    show();
    raise();
    activateWindow();
}

void SetupWindow::Event_Open()
{
    MainScreen::Centre(this);
}

void SetupWindow::PushButton3_Action()
{
    PushButton2_Action();
}

void SetupWindow::PushButton2_Action()
{
    showPage(PagePanel1->currentIndex() + 1);
}

void SetupWindow::PushButton1_Action()
{
    // The assistant may be the only window on screen: hiding it must not end the
    // program before the main window is up.
    const QEventLoopLocker keepRunning;
    WindowServices &handed = services();
    handed.settings().SetPref(SettingKeys::SetupDone, SettingFlag::text(true));
    hide();
    handed.navigator().ShowNext(Navigator::Step::SetupDone);
}

void SetupWindow::SyncCompletedWithPeople()
{
    if (services().settings().IsOn(SettingKeys::SetupDone))
        return;
    PushButton2->setEnabled(true);
    if (PagePanel1->currentIndex() == 1)
        PushButton2->setFocus();
}

void SetupWindow::SyncCompleted(const QString &timestamp, qint64 personCount)
{
    Q_UNUSED(timestamp);
    if (personCount > 0)
        SyncCompletedWithPeople();
}

void SetupWindow::Quitting()
{
    apiContainerControl->Event_Close();
}

void SetupWindow::showPage(int index)
{
    if (index < 0 || index >= PagePanel1->count())
        return;
    PagePanel1->setCurrentIndex(index);
    // Where there is something to fill in, the focus goes to it; otherwise to
    // the page's button.
    QWidget *page = PagePanel1->currentWidget();
    QWidget *field = index == 1 ? firstField(page) : nullptr;
    (field ? field : currentButton())->setFocus();
}

QPushButton *SetupWindow::currentButton() const
{
    switch (PagePanel1->currentIndex()) {
    case 0:
        return PushButton3;
    case 1:
        return PushButton2;
    default:
        return PushButton1;
    }
}

void SetupWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Guard::run([this] { apiContainerControl->Event_Activate(); });
}

void SetupWindow::keyPressEvent(QKeyEvent *event)
{
    // Return presses the page's default button wherever the focus is.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & ~Qt::KeypadModifier)) {
        if (QPushButton *button = currentButton(); button->isEnabled())
            button->click();
        return;
    }
    // Escape does not end the assistant (during a sync it cancels the sync,
    // which watches for it itself).
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void SetupWindow::closeEvent(QCloseEvent *event)
{
    // No close button; a close asked by the window manager is refused. The
    // assistant ends with "Done!" or when the program quits.
    event->ignore();
}
