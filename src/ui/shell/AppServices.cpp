/*
 * Forwards each window service to an application object: the one given at construction, or, when
 * none was given, whichever App::instance() reports at the time of the call.
 */
#include "AppServices.h"

#include "App.h"
#include "core/settings/Preferences.h"
#include "core/sync/ApiPassword.h"

// A null app marks the services as following the registered application object.
AppServices::AppServices(App *app)
    : m_registered(app == nullptr)
    , m_app(app)
{
}

WindowServices &AppServices::Registered()
{
    static AppServices registered;
    return registered;
}

App &AppServices::app() const
{
    // Looked up at every call, so the registered services follow a change of App::instance() made
    // after Registered() first created them.
    return m_registered ? *App::instance() : *m_app;
}

bool AppServices::Available()
{
    return App::instance() != nullptr;
}

std::shared_ptr<Database> AppServices::database()
{
    return app().DB;
}

Preferences AppServices::settings()
{
    return app().preferences();
}

SecretStore *AppServices::secrets()
{
    return app().secretStore();
}

ApiPassword AppServices::apiPassword()
{
    return app().apiPassword();
}

void AppServices::keepApiPassword(const QString &password)
{
    app().api_token = password;
}

ErrorSink &AppServices::errors()
{
    return app();
}

Navigator &AppServices::navigator()
{
    return app().navigator();
}

PersonCount &AppServices::personCount()
{
    return app().personCount();
}

QString AppServices::deviceId()
{
    return app().GetDeviceID();
}

QString AppServices::updateServiceUrl()
{
    return app().GetServiceURL();
}

// A reference to the application object's own flag, so callers set it and read it back there.
bool &AppServices::updateCheckFromMenu()
{
    return app().update_action_from_menu;
}

bool AppServices::closeWindowsToQuit()
{
    return app().CloseWindowsToQuit();
}

void AppServices::quit(int exitCode)
{
    app().Quit(exitCode);
}
