/*
 * Registers the window's menu commands with the shared MainMenuBar and implements each one, mostly
 * by calling the window's action methods. Enabling the menu items is left to
 * Event_EnableMenuItems.
 */
#include "Window1.h"

#include "core/net/ServiceConfig.h"
#include "core/records/RecordAddresses.h"
#include "ui/menus/MainMenuBar.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/WindowServices.h"
#include "ui/desktop/UrlOpener.h"

#include <QLineEdit>
#include <QListView>

// The search window: menu commands.

void Window1::AddMenuHandlers()
{
    MainMenuBar *menuBar = MainMenuBar::instance();
    // Each menu item name is paired with the member that handles it; a new command needs an entry
    // here as well as its handler.
    const std::pair<const char *, bool (Window1::*)()> handlers[] = {
        {"PreferenceMenu", &Window1::_PreferenceMenu_Action},
        {"ActionPersonRecord", &Window1::_ActionPersonRecord_Action},
        {"ActionAIMRecord", &Window1::_ActionAIMRecord_Action},
        {"ActionPortal", &Window1::_ActionPortal_Action},
        {"AboutMenu", &Window1::_AboutMenu_Action},
        {"SupportMenu", &Window1::_SupportMenu_Action},
        {"FileCheckforupdates", &Window1::_FileCheckforupdates_Action},
        {"ActionSearch", &Window1::_ActionSearch_Action},
        {"ActionEmail", &Window1::_ActionEmail_Action},
        {"ActionImpersonate", &Window1::_ActionImpersonate_Action},
    };
    for (const auto &entry : handlers) {
        const auto handler = entry.second;
        // The member pointer is copied into the lambda, so it stays valid after this local table
        // is gone.
        menuBar->AddMenuHandler(this, QLatin1String(entry.first), [this, handler] { return (this->*handler)(); });
    }
    menuBar->setEnableMenuItems(this, [this] { Event_EnableMenuItems(); });
}

bool Window1::_PreferenceMenu_Action()
{
    services().navigator().ShowPreferences();
    return true;
}

bool Window1::_ActionPersonRecord_Action()
{
    ActionPersonRecord();
    return true;
}

bool Window1::_ActionAIMRecord_Action()
{
    ActionAIMRecord();
    return true;
}

bool Window1::_ActionPortal_Action()
{
    // The menu command has no suffix to offer, so the portal opens with an empty one.
    ActionPortal(QString());
    return true;
}

bool Window1::_AboutMenu_Action()
{
    services().navigator().ShowAbout();
    return true;
}

bool Window1::_SupportMenu_Action()
{
    const QString mailbox = ServiceConfig::current().supportMailbox;
    // An unset support mailbox shows the not-set-up message instead of opening a mail link.
    if (serviceIsSetUp(mailbox, QStringLiteral("Contact Support")))
        UrlOpener::current().open(RecordAddresses::SupportMail(mailbox));
    return true;
}

bool Window1::_FileCheckforupdates_Action()
{
    // Set before the check so that CheckAppUpdate reports failures and a "no updates" result
    // instead of staying quiet; the flag is cleared when that check ends.
    services().updateCheckFromMenu() = true;
    CheckAppUpdate();
    return true;
}

bool Window1::_ActionSearch_Action()
{
    Listbox1->hide();
    SearchComboBox->setFocus(Qt::ShortcutFocusReason);
    // Typing replaces the whole text. A field that has the focus already gets no
    // focus event, and one that got it selects its text only when it had none
    // selected: the selection is made here in every case.
    SearchComboBox->selectAll();
    return true;
}

bool Window1::_ActionEmail_Action()
{
    ActionEmail();
    return true;
}

bool Window1::_ActionImpersonate_Action()
{
    ActionImpersonate();
    return true;
}
