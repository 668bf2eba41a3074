/*
 * Keeps one program-wide model of the File, Action and Edit menus as QActions owned by a single
 * MainMenuBar, and builds QMenuBars from it: one per window through attach, or on macOS one
 * parentless bar for the whole application. Windows register a handler per item name and an
 * optional enabling callback. refresh enables items from the front window's registrations, and the
 * Edit items from the focused text field through EditCommands; it reruns on focus changes, menu
 * opening and shortcut matching. dispatch routes a triggered item to quitting, to an Edit command
 * on the field, or to the front window's handler. An application-wide event filter remembers the
 * focus and line-edit selection that a keyboard-opened menu bar takes away.
 */
#include "MainMenuBar.h"

#include "EditCommands.h"

#include "core/errors/Guard.h"
#include "ui/shell/App.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScopedValueRollback>
#include <QWindow>

namespace {

const QString FileMenu = QStringLiteral("FileMenu");
const QString ActionMenu = QStringLiteral("ActionMenu");
const QString EditMenu = QStringLiteral("EditMenu");
const QString QuitItem = QStringLiteral("FileQuit0");

// Function-local, so it is made on first use; the QPointer turns null when the object is
// destroyed, and instance then makes a new one.
QPointer<MainMenuBar> &shared()
{
    static QPointer<MainMenuBar> instance;
    return instance;
}

} // namespace

MainMenuBar *MainMenuBar::instance()
{
    if (!shared())
        shared() = new MainMenuBar;
    return shared();
}

// Parented to the application object, so it lives as long as that object does.
MainMenuBar::MainMenuBar()
    : QObject(QCoreApplication::instance())
{
    setObjectName(QStringLiteral("MainMenuBar"));
    // The menus and items must exist before any bar is built from them, including the macOS bar
    // below.
    Constructor();

#ifdef Q_OS_MACOS
    // A menu bar without a parent is the application's: it serves every window.
    m_applicationMenuBar = createMenuBar(nullptr);
#endif

    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    Q_ASSERT_X(app, "MainMenuBar", "needs the application object");
    // Each change of focus widget or focus window brings the enabled state up to date for the new
    // front window and field.
    connect(app, &QApplication::focusChanged, this, Guard::slot([this] { refresh(); }));
    connect(app, &QGuiApplication::focusWindowChanged, this, Guard::slot([this] { refresh(); }));
    // Shortcuts are matched right after the focused object has been offered the
    // key as a ShortcutOverride: the items are brought up to date then.
    app->installEventFilter(this);
    refresh();
}

void MainMenuBar::Constructor()
{
    Untitled0();
    Untitled1();
    Untitled2();
}

void MainMenuBar::Untitled0()
{
    appendMenu(FileMenu, QStringLiteral("&File"));
    // About, Preferences and Quit carry menu roles so that, on macOS, Qt moves them into the
    // application menu.
    appendItem(FileMenu, QStringLiteral("AboutMenu"), QStringLiteral("About Tessorin"), {}, true, Role::About);
    appendItem(FileMenu, QStringLiteral("FileCheckforupdates"), QStringLiteral("Check for updates"), {}, true,
               Role::Plain);
    appendItem(FileMenu, QStringLiteral("SupportMenu"), QStringLiteral("Contact Support"), {}, true, Role::Plain);
    appendItem(FileMenu, QStringLiteral("PreferenceMenu"), QStringLiteral("Preferences..."),
               QKeySequence(Qt::CTRL | Qt::Key_Comma), true, Role::Preferences);
    appendItem(FileMenu, QStringLiteral("FileCloseWindow"), QStringLiteral("Close Window"),
               QKeySequence(Qt::CTRL | Qt::Key_W), true, Role::Plain);
    appendItem(FileMenu, QuitItem, QStringLiteral("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), true, Role::Quit);
}

void MainMenuBar::Untitled1()
{
#ifdef Q_OS_MACOS
    appendMenu(ActionMenu, QStringLiteral("Action"));
#else
    // Where menus are opened from the keyboard with Alt and a letter, as File
    // and Edit are; the title reads "Action" all the same.
    appendMenu(ActionMenu, QStringLiteral("&Action"));
#endif
    // Not auto-enabled: refresh leaves these disabled even in a window that handles them, and only
    // the window's enableMenuItems callback, which runs after the loop, could turn them on.
    appendItem(ActionMenu, QStringLiteral("ActionPersonRecord"), QStringLiteral("Go to Person Record"),
               QKeySequence(Qt::CTRL | Qt::Key_1), false, Role::Plain);
    appendItem(ActionMenu, QStringLiteral("ActionAIMRecord"), QStringLiteral("Go to IAM Record"),
               QKeySequence(Qt::CTRL | Qt::Key_2), false, Role::Plain);
    appendItem(ActionMenu, QStringLiteral("ActionPortal"), QStringLiteral("Go to Portal"),
               QKeySequence(Qt::CTRL | Qt::Key_3), false, Role::Plain);
    appendItem(ActionMenu, QStringLiteral("ActionEmail"), QStringLiteral("Send Email"),
               QKeySequence(Qt::CTRL | Qt::Key_4), true, Role::Plain);
    appendItem(ActionMenu, QStringLiteral("ActionImpersonate"), QStringLiteral("Impersonate"),
               QKeySequence(Qt::CTRL | Qt::Key_5), false, Role::Plain);
    appendItem(ActionMenu, QStringLiteral("UntitledSeparator"), QString(), {}, true, Role::Separator);
    appendItem(ActionMenu, QStringLiteral("ActionSearch"), QStringLiteral("Search"),
               QKeySequence(Qt::CTRL | Qt::Key_L), true, Role::Plain);
}

void MainMenuBar::Untitled2()
{
    appendMenu(EditMenu, QStringLiteral("&Edit"));
    appendItem(EditMenu, QStringLiteral("EditUndo"), QStringLiteral("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z),
               true, Role::Plain);
    appendItem(EditMenu, QStringLiteral("EditSeparator1"), QString(), {}, true, Role::Separator);
    appendItem(EditMenu, QStringLiteral("EditCut"), QStringLiteral("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X), true,
               Role::Plain);
    appendItem(EditMenu, QStringLiteral("EditCopy"), QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C),
               true, Role::Plain);
    appendItem(EditMenu, QStringLiteral("EditPaste"), QStringLiteral("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V),
               true, Role::Plain);
    appendItem(EditMenu, QStringLiteral("EditClear"), QStringLiteral("&Delete"), {}, true, Role::Plain);
    appendItem(EditMenu, QStringLiteral("EditSeparator2"), QString(), {}, true, Role::Separator);
    appendItem(EditMenu, QStringLiteral("EditSelectAll"), QStringLiteral("Select &All"),
               QKeySequence(Qt::CTRL | Qt::Key_A), true, Role::Plain);
}

void MainMenuBar::appendMenu(const QString &name, const QString &title)
{
    // Menus keep the order they are appended in, which is the order every bar shows them.
    m_menus.append({name, title, {}});
}

void MainMenuBar::appendItem(const QString &menuName, const QString &name, const QString &text,
                             const QKeySequence &shortcut, bool autoEnabled, Role role)
{
    // Owned by this object and shared by every bar built from it, so enabling an item once enables
    // it in all windows.
    auto *action = new QAction(this);
    action->setObjectName(name);
    action->setVisible(true);
    // Each item starts disabled until refresh decides otherwise.
    action->setEnabled(false);
    switch (role) {
    case Role::Separator:
        action->setSeparator(true);
        action->setMenuRole(QAction::NoRole);
        break;
    case Role::About:
        action->setMenuRole(QAction::AboutRole);
        break;
    case Role::Preferences:
        action->setMenuRole(QAction::PreferencesRole);
        break;
    case Role::Quit:
        action->setMenuRole(QAction::QuitRole);
        break;
    case Role::Plain:
        // No guessing from the text: only the three items above move on macOS.
        action->setMenuRole(QAction::NoRole);
        break;
    }
    if (role != Role::Separator) {
        action->setText(text);
        action->setShortcut(shortcut);
        connect(action, &QAction::triggered, this, Guard::slot([this, action] { dispatch(action); }));
    }
    if (autoEnabled)
        m_autoEnabled.append(name);
    m_items.insert(name, action);
    // A menuName matching no menu leaves the item in m_items only: reachable by name and shortcut
    // lookup here, but on no bar.
    for (Menu &menu : m_menus) {
        if (menu.name == menuName)
            menu.items.append(action);
    }
}

QStringList MainMenuBar::menuNames() const
{
    QStringList names;
    for (const Menu &menu : m_menus)
        names.append(menu.name);
    return names;
}

QString MainMenuBar::menuTitle(const QString &menuName) const
{
    for (const Menu &menu : m_menus) {
        if (menu.name == menuName)
            return menu.title;
    }
    return QString();
}

QList<QAction *> MainMenuBar::items(const QString &menuName) const
{
    for (const Menu &menu : m_menus) {
        if (menu.name == menuName)
            return menu.items;
    }
    return {};
}

QAction *MainMenuBar::item(const QString &name) const
{
    return m_items.value(name);
}

bool MainMenuBar::isAutoEnabled(const QString &name) const
{
    return m_autoEnabled.contains(name);
}

QMenuBar *MainMenuBar::createMenuBar(QWidget *parent)
{
    auto *bar = new QMenuBar(parent);
    // Every bar gets this object name; the F10 handling in eventFilter looks the bar up by it.
    bar->setObjectName(QStringLiteral("MainMenuBar"));
    for (const Menu &menu : m_menus) {
        QMenu *shown = bar->addMenu(menu.title);
        shown->setObjectName(menu.name);
        shown->addActions(menu.items);
        // Refreshed just before a menu opens, so its items match the focus at that moment.
        connect(shown, &QMenu::aboutToShow, this, Guard::slot([this] { refresh(); }));
    }
    return bar;
}

void MainMenuBar::attach(QMainWindow *window)
{
#ifdef Q_OS_MACOS
    // The application bar made in the constructor already serves every window, so nothing is added
    // here.
    Q_UNUSED(window);
#else
    window->setMenuBar(createMenuBar(window));
#endif
}

MainMenuBar::WindowEntry &MainMenuBar::entryFor(QWidget *window)
{
    // The destroyed connection is made only on the first registration, so each window has one; on
    // destruction its handlers go and the items are re-evaluated.
    if (!m_windows.contains(window)) {
        connect(window, &QObject::destroyed, this, Guard::slot([this, window] {
            m_windows.remove(window);
            refresh();
        }));
    }
    // operator[] creates an empty entry for a window seen for the first time.
    return m_windows[window];
}

void MainMenuBar::AddMenuHandler(QWidget *window, const QString &itemName, Handler handler)
{
    if (!window)
        return;
    if (!m_items.contains(itemName)) {
        qWarning("MainMenuBar: no item is named %s", qPrintable(itemName));
        return;
    }
    // Handlers belong to the top-level window of the widget given; a second handler for the same
    // item replaces the first.
    entryFor(window->window()).handlers.insert(itemName, std::move(handler));
    refresh();
}

void MainMenuBar::setEnableMenuItems(QWidget *window, std::function<void()> event)
{
    if (!window)
        return;
    entryFor(window->window()).enableMenuItems = std::move(event);
    refresh();
}

bool MainMenuBar::handles(const QWidget *window, const QString &itemName) const
{
    const auto entry = m_windows.constFind(window);
    return entry != m_windows.constEnd() && entry->handlers.contains(itemName);
}

QWidget *MainMenuBar::frontWindow()
{
    QWidget *active = QApplication::activeWindow();
    return active ? active->window() : nullptr;
}

QWidget *MainMenuBar::editedField(QWidget *front) const
{
    QWidget *focus = front ? front->focusWidget() : nullptr;
    // While the menu bar holds the focus, the widget that had it before counts instead, but only
    // if it is in the same window.
    if (qobject_cast<QMenuBar *>(focus) && m_focusBeforeMenuBar && m_focusBeforeMenuBar->window() == front)
        focus = m_focusBeforeMenuBar;
    return EditCommands::TextFieldOf(focus);
}

void MainMenuBar::refresh()
{
    // The enabling callback or a focus signal can call refresh again while it runs; nested calls
    // return at once, and the rollback clears the flag even if the body throws.
    if (m_refreshing)
        return;
    const QScopedValueRollback refreshing(m_refreshing, true);

    QWidget *front = frontWindow();
    const auto found = m_windows.constFind(front);
    const WindowEntry *entry = found != m_windows.constEnd() ? &*found : nullptr;
    QWidget *field = editedField(front);
    // While the menu bar has the focus, the field's selection is the one kept
    // when it took the focus.
    std::optional<EditCommands::Selection> kept;
    if (field && front && qobject_cast<QMenuBar *>(front->focusWidget()))
        kept = m_selectionBeforeMenuBar;

    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        const QString &name = it.key();
        // An item is on only if it is auto-enabled and the front window registered a handler for
        // it: Send Email is on only in a window that handles it, and with no window in front
        // nothing but Quit is.
        bool enabled = m_autoEnabled.contains(name) && entry && entry->handlers.contains(name);
        // Quit stays enabled in every case, even with no window in front.
        if (name == QuitItem)
            enabled = true;
        // With a text field in the focus, the Edit items follow the field alone, overriding the
        // handler rule; without one they fall back to it.
        if (const EditCommands::Command command = EditCommands::ForItem(name);
            command != EditCommands::Command::None && field)
            enabled = EditCommands::Allows(field, command, kept);
        if (it.value()->isSeparator())
            enabled = false;
        it.value()->setEnabled(enabled);
    }

    if (entry && entry->enableMenuItems) {
        // A copy, because the callback may replace or remove its own window's entry while it runs.
        const std::function<void()> event = entry->enableMenuItems;
        Guard::run(event);
    }
}

void MainMenuBar::dispatch(QAction *action)
{
    const QString name = action->objectName();
    // Quit goes through the App object when there is one; otherwise it only ends the event loop.
    if (name == QuitItem) {
        if (App *app = App::instance())
            app->Quit(0);
        else
            QCoreApplication::exit(0);
        return;
    }
    QWidget *front = frontWindow();
    if (const EditCommands::Command command = EditCommands::ForItem(name); command != EditCommands::Command::None) {
        // An Edit command goes to the focused field first; only when there is no field does the
        // window's handler for the item run.
        if (QWidget *field = editedField(front)) {
            restoreSelection(field);
            EditCommands::CarryOut(field, command);
            return;
        }
    }
    const auto found = m_windows.constFind(front);
    if (found == m_windows.constEnd())
        return;
    // A copy: the handler may close its window and so drop its own registration.
    const Handler handler = found->handlers.value(name);
    if (handler)
        handler();
}

void MainMenuBar::restoreSelection(QWidget *field)
{
    // Restores only into the field that lost the focus to the menu bar, and only once: the reset
    // keeps a later command from reapplying a stale selection.
    if (!field || field != EditCommands::TextFieldOf(m_focusBeforeMenuBar) || !m_selectionBeforeMenuBar)
        return;
    EditCommands::Restore(field, *m_selectionBeforeMenuBar);
    m_selectionBeforeMenuBar.reset();
}

bool MainMenuBar::eventFilter(QObject *watched, QEvent *event)
{
#ifndef Q_OS_MACOS
    // F10 opens the first menu of the window's menu bar, as on other desktops'
    // programs; the arrow keys go on from there.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F10
        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        // Only a QMainWindow's own bar is looked for; a window without one lets F10 pass on as
        // usual.
        auto *window = qobject_cast<QMainWindow *>(static_cast<QWidget *>(watched)->window());
        QMenuBar *bar = window ? window->findChild<QMenuBar *>(QStringLiteral("MainMenuBar"), Qt::FindDirectChildrenOnly)
                               : nullptr;
        if (bar && bar->isVisible() && !bar->actions().isEmpty()) {
            bar->setActiveAction(bar->actions().constFirst());
            // Returning true consumes the key so the focused widget never sees it.
            return true;
        }
    }
#endif
    // Opened from the keyboard, a menu bar takes the focus until it closes, and
    // taking it clears a line edit's selection: the Edit items serve the field
    // that had the focus, with the selection it had.
    if (event->type() == QEvent::FocusOut && watched->isWidgetType() && !qobject_cast<QMenuBar *>(watched)
        && static_cast<QFocusEvent *>(event)->reason() == Qt::MenuBarFocusReason) {
        auto *widget = static_cast<QWidget *>(watched);
        // Any widget losing the focus to the menu bar is remembered, but SelectionOf keeps a
        // selection only for a line edit that has one.
        m_focusBeforeMenuBar = widget;
        m_selectionBeforeMenuBar = EditCommands::SelectionOf(EditCommands::TextFieldOf(widget));
    } else if (event->type() == QEvent::FocusIn && watched == m_focusBeforeMenuBar
               && static_cast<QFocusEvent *>(event)->reason() == Qt::MenuBarFocusReason) {
        // When the focus comes back from the menu bar, the field gets its selection back if no
        // command has used it yet.
        Guard::run([this, watched] { restoreSelection(EditCommands::TextFieldOf(static_cast<QWidget *>(watched))); });
    }
    // The override is offered to the focused object (or to the window when
    // nothing has the focus) and then passed up its parents: refresh at the first
    // and at the window, not at every parent in between.
    if (event->type() == QEvent::ShortcutOverride
        && (watched == QGuiApplication::focusObject() || watched->isWindowType()
            || (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())))
        refresh();
    // Every event other than F10 goes on to its target.
    return QObject::eventFilter(watched, event);
}
