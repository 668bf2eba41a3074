/*
 * Checks the sync's required settings. Both names are checked before the password, so a missing
 * name never leads to a password read.
 */
#include "RequiredSettings.h"

#include "ApiPassword.h"

#include "core/settings/Preferences.h"
#include "core/settings/SettingKeys.h"

bool RequiredSettings::NamesPresent(const Preferences &preferences)
{
    if (preferences.GetPref(SettingKeys::ShortCode).isEmpty())
        return false;
    return !preferences.GetPref(SettingKeys::ApiUsername).isEmpty();
}

bool RequiredSettings::Present(const Preferences &preferences, const ApiPassword &password, QString *read)
{
    if (!NamesPresent(preferences))
        return false;
    // Reached only when both names are set. The value goes to *read even when it is empty, so the
    // caller need not read the password again.
    const QString value = password.Read();
    if (read)
        *read = value;
    return !value.isEmpty();
}

bool RequiredSettings::Present(const Preferences &preferences, const QString &password)
{
    return NamesPresent(preferences) && !password.isEmpty();
}
