/*
 * Builds one shared set of menu actions, for the File, Action and Edit menus, and sends each
 * triggered item to the handler the front window registered for it. Windows register handlers and
 * an enabling callback under their top-level window. refresh() sets every item's state for the
 * front window whenever focus moves, a menu opens or a shortcut is about to match, then runs that
 * window's callback. Quit is always on and goes to the application object; Edit items act on the
 * focused text field before any handler.
 */
#include "MainMenuBar.h"

#include "App.h"

#include "core/errors/Guard.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTextEdit>
#include <QWindow>

namespace {

// Object names of the menus and actions; items are looked up by these, and the quit item is
// treated apart in refresh() and dispatch().
const QString FileMenu = QStringLiteral("FileMenu");
const QString ActionMenu = QStringLiteral("ActionMenu");
const QString EditMenu = QStringLiteral("EditMenu");
const QString QuitItem = QStringLiteral("FileQuit0");

// The Edit items are the standard text-editing commands on the focused field.
enum class EditCommand { None, Undo, Cut, Copy, Paste, Delete, SelectAll };

EditCommand editCommand(const QString &itemName)
{
    // Built once, on the first call; any name not listed, such as "ActionSearch", gives None, and
    // "EditClear" is the Delete command.
    static const QHash<QString, EditCommand> commands = {
        {QStringLiteral("EditUndo"), EditCommand::Undo},   {QStringLiteral("EditCut"), EditCommand::Cut},
        {QStringLiteral("EditCopy"), EditCommand::Copy},   {QStringLiteral("EditPaste"), EditCommand::Paste},
        {QStringLiteral("EditClear"), EditCommand::Delete}, {QStringLiteral("EditSelectAll"), EditCommand::SelectAll},
    };
    return commands.value(itemName, EditCommand::None);
}

// The text field with the focus in the window; null when the focus is elsewhere.
QWidget *focusedTextField(QWidget *window)
{
    // For a combo box the field is its line edit, which Qt gives only for an editable combo, so a
    // non-editable one yields null.
    QWidget *focus = window ? window->focusWidget() : nullptr;
    if (auto *combo = qobject_cast<QComboBox *>(focus))
        return combo->lineEdit();
    // Any other focus, or none, gives null, and the Edit items then fall back to the window's
    // handlers.
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus))
        return focus;
    return nullptr;
}

template<typename Field>
bool textAllows(const Field *field, EditCommand command)
{
    // Copy and Select All only read the text, so a read-only field allows them; the commands that
    // change the text need a writable field.
    switch (command) {
    case EditCommand::Copy:
    case EditCommand::SelectAll:
        return true;
    case EditCommand::Undo:
    case EditCommand::Cut:
    case EditCommand::Paste:
    case EditCommand::Delete:
        return !field->isReadOnly();
    case EditCommand::None:
        break;
    }
    return false;
}

// Whether the field takes the command, by the usual rules: a read-only field is
// not changed, and a password field gives nothing away.
bool fieldAllows(const QWidget *field, EditCommand command)
{
    // Any echo mode but Normal hides the text: Cut and Copy are refused, while the other commands
    // keep the read-only rule.
    if (const auto *line = qobject_cast<const QLineEdit *>(field)) {
        const bool hidden = line->echoMode() != QLineEdit::Normal;
        if (hidden && (command == EditCommand::Cut || command == EditCommand::Copy))
            return false;
        return textAllows(line, command);
    }
    if (const auto *text = qobject_cast<const QTextEdit *>(field))
        return textAllows(text, command);
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(field))
        return textAllows(plain, command);
    return false;
}

// QLineEdit::del() deletes the character right of the cursor when nothing is selected; the check
// keeps Delete to the selection, as it is on the text edits.
void deleteSelection(QLineEdit *field)
{
    if (field->hasSelectedText())
        field->del();
}

template<typename Field>
void deleteSelection(Field *field)
{
    // textCursor() returns a copy, so the changed cursor is set back; without a selection
    // removeSelectedText() changes nothing.
    QTextCursor cursor = field->textCursor();
    cursor.removeSelectedText();
    field->setTextCursor(cursor);
}

// One body serves the three field types, which share these method names; overload resolution picks
// the line-edit or the cursor form of deleteSelection.
template<typename Field>
void carryOut(Field *field, EditCommand command)
{
    switch (command) {
    case EditCommand::Undo:
        field->undo();
        break;
    case EditCommand::Cut:
        field->cut();
        break;
    case EditCommand::Copy:
        field->copy();
        break;
    case EditCommand::Paste:
        field->paste();
        break;
    case EditCommand::Delete:
        deleteSelection(field);
        break;
    case EditCommand::SelectAll:
        field->selectAll();
        break;
    case EditCommand::None:
        break;
    }
}

void carryOut(QWidget *field, EditCommand command)
{
    if (auto *line = qobject_cast<QLineEdit *>(field))
        carryOut(line, command);
    else if (auto *text = qobject_cast<QTextEdit *>(field))
        carryOut(text, command);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        carryOut(plain, command);
}

// A QPointer, so a destroyed menu bar reads as null and instance() makes a new one.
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

// Parented to the application object, which deletes it along with itself.
MainMenuBar::MainMenuBar()
    : QObject(QCoreApplication::instance())
{
    setObjectName(QStringLiteral("MainMenuBar"));
    // The menus are listed before any QMenuBar is built, since createMenuBar() copies only the
    // menus and items present at that time.
    Constructor();

#ifdef Q_OS_MACOS
    // A menu bar without a parent is the application's: it serves every window.
    m_applicationMenuBar = createMenuBar(nullptr);
#endif

    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // A QCoreApplication or a QGuiApplication alone fails this cast, and the widget focus signal
    // below needs a QApplication.
    Q_ASSERT_X(app, "MainMenuBar", "needs the application object");
    connect(app, &QApplication::focusChanged, this, Guard::slot([this] { refresh(); }));
    connect(app, &QGuiApplication::focusWindowChanged, this, Guard::slot([this] { refresh(); }));
    // Shortcuts are matched right after the focused object has been offered the
    // key as a ShortcutOverride: the items are brought up to date then.
    app->installEventFilter(this);
    // Sets the first states, since every item was made disabled.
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
    // The About, Preferences and Quit roles let Qt move these items into the application menu on
    // macOS.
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
    appendMenu(ActionMenu, QStringLiteral("Action"));
    // An item made without auto-enabling stays off in refresh() even with a handler; only the
    // window's enabling callback can turn it on.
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
    // Separator names differ from one another: m_items is keyed by name, and a second item under a
    // name would replace the first there.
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
    // Menus keep their order of appending, which becomes the order on the bar; a menu must be
    // appended before its items.
    m_menus.append({name, title, {}});
}

void MainMenuBar::appendItem(const QString &menuName, const QString &name, const QString &text,
                             const QKeySequence &shortcut, bool autoEnabled, Role role)
{
    // Owned by the menu bar object, and disabled until refresh() decides.
    auto *action = new QAction(this);
    action->setObjectName(name);
    action->setVisible(true);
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
    // An auto-enabled item is on whenever the front window has a handler for it.
    if (autoEnabled)
        m_autoEnabled.append(name);
    m_items.insert(name, action);
    // The item joins every menu of that name; with none it is only in m_items and shows in no bar.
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
    bar->setObjectName(QStringLiteral("MainMenuBar"));
    // Every bar holds the same QAction objects, so a state set once shows in all of them; opening
    // a menu refreshes the states first.
    for (const Menu &menu : m_menus) {
        QMenu *shown = bar->addMenu(menu.title);
        shown->setObjectName(menu.name);
        shown->addActions(menu.items);
        connect(shown, &QMenu::aboutToShow, this, Guard::slot([this] { refresh(); }));
    }
    return bar;
}

void MainMenuBar::attach(QMainWindow *window)
{
#ifdef Q_OS_MACOS
    // The parentless bar made at construction already serves this window.
    Q_UNUSED(window);
#else
    window->setMenuBar(createMenuBar(window));
#endif
}

MainMenuBar::WindowEntry &MainMenuBar::entryFor(QWidget *window)
{
    // The destroyed connection is made once, on a window's first entry; when the window goes its
    // entry is dropped and the states are worked out again.
    if (!m_windows.contains(window)) {
        connect(window, &QObject::destroyed, this, Guard::slot([this, window] {
            m_windows.remove(window);
            refresh();
        }));
    }
    return m_windows[window];
}

void MainMenuBar::AddMenuHandler(QWidget *window, const QString &itemName, Handler handler)
{
    if (!window)
        return;
    // An unknown item name is reported and ignored; a second handler for the same item and window
    // replaces the first.
    if (!m_items.contains(itemName)) {
        qWarning("MainMenuBar: no item is named %s", qPrintable(itemName));
        return;
    }
    // Keyed by the top-level window, so a panel inside a window registers for the whole window.
    entryFor(window->window()).handlers.insert(itemName, std::move(handler));
    refresh();
}

void MainMenuBar::setEnableMenuItems(QWidget *window, std::function<void()> event)
{
    if (!window)
        return;
    // One callback per window; a later call replaces the earlier one.
    entryFor(window->window()).enableMenuItems = std::move(event);
    refresh();
}

bool MainMenuBar::handles(const QWidget *window, const QString &itemName) const
{
    // Looks the window up as given, not by its top-level window.
    const auto entry = m_windows.constFind(window);
    return entry != m_windows.constEnd() && entry->handlers.contains(itemName);
}

QWidget *MainMenuBar::frontWindow()
{
    QWidget *active = QApplication::activeWindow();
    return active ? active->window() : nullptr;
}

void MainMenuBar::refresh()
{
    // A call made while one is running, for instance from a window's callback, returns at once.
    if (m_refreshing)
        return;
    const QScopedValueRollback refreshing(m_refreshing, true);

    QWidget *front = frontWindow();
    const auto found = m_windows.constFind(front);
    const WindowEntry *entry = found != m_windows.constEnd() ? &*found : nullptr;
    QWidget *field = focusedTextField(front);

    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        const QString &name = it.key();
        // Example: "EditCut" with no text field focused is on only if the front window has a
        // handler; with focus in a writable QLineEdit it is on regardless, and in a password field
        // it is off.
        bool enabled = m_autoEnabled.contains(name) && entry && entry->handlers.contains(name);
        if (name == QuitItem)
            enabled = true;
        if (const EditCommand command = editCommand(name); command != EditCommand::None && field)
            enabled = fieldAllows(field, command);
        if (it.value()->isSeparator())
            enabled = false;
        it.value()->setEnabled(enabled);
    }

    // Runs after the defaults, so the window has the last word on its items; the copy keeps the
    // callback alive if the window replaces it while it runs.
    if (entry && entry->enableMenuItems) {
        const std::function<void()> event = entry->enableMenuItems;
        Guard::run(event);
    }
}

void MainMenuBar::dispatch(QAction *action)
{
    const QString name = action->objectName();
    if (name == QuitItem) {
        // Without an application object the event loop is left with exit code 0.
        if (App *app = App::instance())
            app->Quit(0);
        else
            QCoreApplication::exit(0);
        return;
    }
    QWidget *front = frontWindow();
    // An Edit item acts on the focused text field; with none it goes to the window's handler like
    // any other item.
    if (const EditCommand command = editCommand(name); command != EditCommand::None) {
        if (QWidget *field = focusedTextField(front)) {
            carryOut(field, command);
            return;
        }
    }
    const auto found = m_windows.constFind(front);
    // With no front window, or one that registered nothing, the item does nothing.
    if (found == m_windows.constEnd())
        return;
    // A copy: the handler may close its window and so drop its own registration.
    const Handler handler = found->handlers.value(name);
    if (handler)
        handler();
}

bool MainMenuBar::eventFilter(QObject *watched, QEvent *event)
{
    // The override is offered to the focused object (or to the window when
    // nothing has the focus) and then passed up its parents: refresh at the first
    // and at the window, not at every parent in between.
    if (event->type() == QEvent::ShortcutOverride
        && (watched == QGuiApplication::focusObject() || watched->isWindowType()
            || (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())))
        refresh();
    // The event always goes on: the filter only watches.
    return QObject::eventFilter(watched, event);
}
