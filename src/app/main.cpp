#include "app/App.h"
#include "app/KeychainSecretStore.h"

int main(int argc, char *argv[])
{
    App app(argc, argv);
    app.setSecretStore(std::make_shared<KeychainSecretStore>());
    app.StartUp();
    return app.exec();
}
