#pragma once

#include "core/errors/ErrorSink.h"

#include <memory>

class ApiPassword;
class QString;
class Database;
class Navigator;
class PersonCount;
class Preferences;
class SecretStore;

// The few things a window uses of the program: the local database, the
// settings, the secrets (the secret store and the API password), where
// failures are reported and how it reaches the other windows. The composition
// root hands them to the windows; a window that was handed none (made by a
// test without the root) uses the application object's own.
class WindowServices
{
public:
    virtual ~WindowServices() = default;

    // The connection to the local database; none before it is opened.
    virtual std::shared_ptr<Database> database() = 0;
    // The settings store.
    virtual Preferences settings() = 0;
    // The secret store in use; none when the platform has none.
    virtual SecretStore *secrets() = 0;
    // The API password, wherever the user keeps it.
    virtual ApiPassword apiPassword() = 0;
    // Keeps the API password in memory for the rest of this run, where the
    // user keeps it out of the secret store or the store would not take it.
    virtual void keepApiPassword(const QString &password) = 0;
    // Where failures are reported.
    virtual ErrorSink &errors() = 0;
    // How a window reaches the others.
    virtual Navigator &navigator() = 0;
    // The number of persons in the cached directory.
    virtual PersonCount &personCount() = 0;
    // The machine's serial number, or the empty text.
    virtual QString deviceId() = 0;

    // The update check: the service asked, or the empty text in a build
    // without one; and whether the check that awaits its reply was asked for
    // from the File menu.
    virtual QString updateServiceUrl() = 0;
    virtual bool &updateCheckFromMenu() = 0;

    // Quitting: first asks the windows that may refuse to close to close (false
    // when one refused), then ends the program with the given status.
    virtual bool closeWindowsToQuit() = 0;
    virtual void quit(int exitCode) = 0;
};
