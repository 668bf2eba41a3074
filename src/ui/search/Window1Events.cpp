#include "Window1.h"
#include "Window1Controls.h"

#include "core/errors/Guard.h"
#include "core/search/SearchSession.h"
#include "core/settings/SettingKeys.h"
#include "core/settings/Preferences.h"
#include "core/storage/PersonCount.h"
#include "core/sync/ApiPassword.h"
#include "core/sync/SyncStatusText.h"
#include "core/sync/RequiredSettings.h"
#include "ui/shell/WindowServices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

using namespace Window1Controls;

// The search window: window events and the status bar.

void Window1::Event_Open()
{
    if (services().settings().IsOn(SettingKeys::UpdateNotifications))
        CheckAppUpdate();
    if (!services().settings().GetPref(SettingKeys::PortalSuffixes).isEmpty())
        setPortalSuffixes(services().settings().GetPref(SettingKeys::PortalSuffixes).split(QLatin1Char(',')));
    // The recents start empty with the window.
    Listbox1VisibleTimer->setInterval(250);
}

void Window1::setPortalSuffixes(const QStringList &suffixes)
{
    if (suffixes.isEmpty()) {
        // No suffix: the button keeps no menu and acts only as itself.
        replaceMenu(BevelButtonPortal, nullptr);
        BevelButtonPortal->setPopupMode(QToolButton::DelayedPopup);
        return;
    }
    QMenu *menu = textMenu(BevelButtonPortal, suffixes);
    connect(menu, &QMenu::triggered, this,
            Guard::slot([this](QAction *item) { BevelButtonPortal_MenuSelected(item); }));
    replaceMenu(BevelButtonPortal, menu);
    BevelButtonPortal->setPopupMode(QToolButton::MenuButtonPopup);
}

void Window1::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Guard::run([this] { Event_Activate(); });
}

// A desktop that keeps a new window inactive (or has no window manager at all)
// would leave the design texts in the status bar and the search field disabled
// until the first click: showing the window refreshes them as activating does.
void Window1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!isActiveWindow())
        Guard::run([this] { Event_Activate(); });
    // Such a desktop leaves the keyboard nowhere either: the window asks for it
    // (the platform grants it once the window is on screen), unless another
    // window of the program holds it.
    QWidget *active = QApplication::activeWindow();
    if (!event->spontaneous() && !(active && active != this && active->isVisible()))
        Guard::run([this] { TakeKeyboard(); });
    // The directory index is read once the window is up, never before it.
    m_search->Index().LoadSoon();
}

void Window1::TakeKeyboard()
{
    raise();
    activateWindow();
    SearchComboBox->setFocus(Qt::ActiveWindowFocusReason);
}

void Window1::Event_Activate()
{
    // The count is kept where the directory changes, so this costs the same
    // whatever its size. A file just opened is still being counted off the
    // main thread: its count shows once it has arrived.
    if (!services().personCount().IsCounting())
        ShowRecordCount(GetCachedRecordCount());
    DataCacheLabel->setText(SyncStatusText::DataCache(services().settings().GetPref(SettingKeys::LastDataCacheTimestamp)));
}

void Window1::ShowRecordCount(qint64 count)
{
    if (count > 0) {
        SearchComboBox->setEnabled(true);
        RecordCountLabel->setText(SyncStatusText::RecordCount(count));
    }
}

void Window1::closeEvent(QCloseEvent *event)
{
    // Closing the search window quits: a window that refuses to close keeps it open.
    if (!services().closeWindowsToQuit()) {
        event->ignore();
        return;
    }
    event->accept();
    Guard::run([this] { Event_Close(); });
}

void Window1::Event_Close()
{
    services().quit(0);
}

bool Window1::Event_MouseDown()
{
    return true;
}

void Window1::Event_MouseUp()
{
    hideList();
}

bool Window1::GroupBox1_MouseDown(const QPoint &position)
{
    dragBounds = QRectF(frameGeometry());
    mouse_x = position.x();
    mouse_y = position.y();
    // Where the platform moves windows itself, it does it best.
    if (windowHandle() && windowHandle()->startSystemMove())
        return true;
    m_dragging = true;
    m_dragStartGlobal = GroupBox1->mapToGlobal(position);
    return true;
}

void Window1::GroupBox1_MouseDrag(const QPoint &position)
{
    // Positions relative to the status bar move with the window; the mouse's
    // travel is measured on the screen instead.
    const QPoint travel = GroupBox1->mapToGlobal(position) - m_dragStartGlobal;
    move(dragBounds.topLeft().toPoint() + travel);
}

bool Window1::HasAllRequiredPrefs()
{
    WindowServices &handed = services();
    return RequiredSettings::Present(handed.settings(), handed.apiPassword());
}
