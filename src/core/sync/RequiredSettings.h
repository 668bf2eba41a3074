#pragma once

#include <QString>

class ApiPassword;
class Preferences;

// What a directory sync cannot run without: the short code, the API user name
// and the API password.
class RequiredSettings
{
public:
    // True when all three are set. Stops at the first one missing, so that the
    // password (which may mean asking the secret store) is read last; the
    // password read, if it was, goes to *read.
    static bool Present(const Preferences &preferences, const ApiPassword &password, QString *read = nullptr);
    // The same, with the password already read.
    static bool Present(const Preferences &preferences, const QString &password);

private:
    static bool NamesPresent(const Preferences &preferences);
};
