#pragma once

#include "WindowServices.h"

#include <QPointer>

class App;

// The window services as the application object holds them. Made for one
// application object, or for whichever one is registered at each call (what
// a window handed no services uses).
class AppServices : public WindowServices
{
public:
    explicit AppServices(App *app = nullptr);

    // The services of the registered application object, for a window that was
    // handed none.
    static WindowServices &Registered();
    // Whether an application object is registered (a window made without one
    // has no services to use).
    static bool Available();

    std::shared_ptr<Database> database() override;
    Preferences settings() override;
    SecretStore *secrets() override;
    ApiPassword apiPassword() override;
    void keepApiPassword(const QString &password) override;
    ErrorSink &errors() override;
    Navigator &navigator() override;
    PersonCount &personCount() override;
    QString deviceId() override;
    QString updateServiceUrl() override;
    bool &updateCheckFromMenu() override;
    bool closeWindowsToQuit() override;
    void quit(int exitCode) override;

private:
    App &app() const;

    bool m_registered;
    QPointer<App> m_app;
};
