#include "WindowFlow.h"

#include "core/secrets/KeychainSecretStore.h"
#include "ui/desktop/DesktopUrlHandler.h"
#include "ui/shell/App.h"
#include "ui/menus/MainMenuBar.h"

int main(int argc, char *argv[])
{
    App app(argc, argv);
    app.setSecretStore(std::make_shared<KeychainSecretStore>());
    WindowFlow::Install(app);
    // Addresses handed to the desktop are watched until it says whether it
    // opened them.
    DesktopUrlHandler::InstallForDesktop(&app);
    // The menu bar stands before any window: windows attach to it and register
    // their commands with it.
    MainMenuBar::instance();
    app.StartUp();
    return app.exec();
}
