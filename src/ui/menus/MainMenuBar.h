#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "EditCommands.h"

class QAction;
class QMainWindow;
class QMenuBar;
class QWidget;

// The program's one menu bar: the menus File ("FileMenu"), Action ("ActionMenu")
// and Edit ("EditMenu"), whose items are found and served by name (the item's
// QAction objectName). One set of actions serves every window: on macOS through
// the application's menu bar, elsewhere through the menu bar each window gets from
// attach(). So an item's text or enabled state, changed once, shows everywhere.
//
// Commands go to the window in front (the active window). Each window registers,
// once when it is created, a handler for every item name it serves; the handlers
// are dropped when the window is destroyed. Before a menu opens, before a shortcut
// is matched, and whenever the front window or the focus changes, refresh() works
// out which items are enabled:
//   1. every item starts disabled;
//   2. an auto-enabled item is enabled when the front window has a handler for it;
//   3. Quit is always enabled; the Edit items follow the focused text field
//      (QLineEdit, QTextEdit, QPlainTextEdit, or an editable QComboBox's field),
//      which, while the menu bar has the focus because it was opened from the
//      keyboard, is the field that had the focus before;
//   4. the front window's enable-menu-items event, if it has one, runs last and
//      may enable or disable items.
// Choosing an enabled item (menu or shortcut) calls the front window's handler;
// Quit ends the program with status 0; the Edit items act on the focused text
// field (and reach the window's handler only when no text field has the focus).
// Handlers and the event run through Guard: no exception escapes into Qt.
class MainMenuBar : public QObject
{
    Q_OBJECT

public:
    // A menu command's handler; returns true when it handled the command.
    using Handler = std::function<bool()>;

    // The one instance, created at the first call; lives as long as the
    // application object.
    static MainMenuBar *instance();

    // The names of the menus, in order.
    QStringList menuNames() const;
    // A menu's title, with its "&" access-key marker.
    QString menuTitle(const QString &menuName) const;
    // The items of a menu in order, separators included; empty for an unknown menu.
    QList<QAction *> items(const QString &menuName) const;
    // The item of that name in any menu; null when there is none.
    QAction *item(const QString &name) const;
    // Whether the item is enabled by a handler of the front window (step 2).
    bool isAutoEnabled(const QString &name) const;

    // Gives the window its own menu bar with the shared items. Does nothing on
    // macOS, where the application's menu bar serves every window.
    void attach(QMainWindow *window);

    // Registers the window's handler for the item of that name (replacing an
    // earlier one) and refreshes the items.
    void AddMenuHandler(QWidget *window, const QString &itemName, Handler handler);
    // Sets the window's enable-menu-items event (step 4).
    void setEnableMenuItems(QWidget *window, std::function<void()> event);
    // Whether the window has registered a handler for the item.
    bool handles(const QWidget *window, const QString &itemName) const;

    // The top-level window in front, whose handlers the commands reach; null
    // when none of the program's windows is active.
    static QWidget *frontWindow();

    // Works out every item's enabled flag for the window in front.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Role { Plain, Separator, About, Preferences, Quit };
    struct Menu
    {
        QString name;
        QString title;
        QList<QAction *> items;
    };
    struct WindowEntry
    {
        QHash<QString, Handler> handlers;
        std::function<void()> enableMenuItems;
    };

    MainMenuBar();
    void Constructor();
    // Each builds one menu: File, Action and Edit.
    void Untitled0();
    void Untitled1();
    void Untitled2();
    void appendMenu(const QString &name, const QString &title);
    void appendItem(const QString &menuName, const QString &name, const QString &text, const QKeySequence &shortcut,
                    bool autoEnabled, Role role);

    QMenuBar *createMenuBar(QWidget *parent);
    WindowEntry &entryFor(QWidget *window);
    void dispatch(QAction *action);
    // The text field the Edit items serve in the front window, or null (step 3).
    QWidget *editedField(QWidget *front) const;
    // Gives the field back the selection it had when a menu bar took the focus.
    void restoreSelection(QWidget *field);

    QList<Menu> m_menus;
    QHash<QString, QAction *> m_items;
    QStringList m_autoEnabled;
    QHash<const QObject *, WindowEntry> m_windows;
    bool m_refreshing = false;
    QPointer<QMenuBar> m_applicationMenuBar; // macOS only
    // What had the focus when a menu bar last took it, and its selection.
    QPointer<QWidget> m_focusBeforeMenuBar;
    std::optional<EditCommands::Selection> m_selectionBeforeMenuBar;
};
