#include "RequiredSettings.h"

#include "ApiPassword.h"

#include "core/settings/Preferences.h"
#include "core/settings/SettingKeys.h"

bool RequiredSettings::Present(const Preferences &preferences, const ApiPassword &password)
{
    if (preferences.GetPref(SettingKeys::ShortCode).isEmpty())
        return false;
    if (preferences.GetPref(SettingKeys::ApiUsername).isEmpty())
        return false;
    return !password.Read().isEmpty();
}
