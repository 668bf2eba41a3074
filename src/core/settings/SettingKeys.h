#pragma once

#include "SettingFlag.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <iterator>

// The name of one setting: its text in the `key` column of `preferences`. Every
// key is named once, in SettingKeys below, and code passes those constants, so
// a misspelt key does not compile. A key converts to QString wherever one is
// taken (the settings store, the statements that reports show).
class SettingKey
{
public:
    template <std::size_t N>
    explicit constexpr SettingKey(const char (&name)[N])
        : m_name(name, qsizetype(N - 1))
    {
    }

    constexpr QLatin1StringView name() const { return m_name; }
    operator QString() const { return QString(m_name); }

private:
    QLatin1StringView m_name;
};

// A yes/no setting (SettingFlag). What a stored value that is neither "True"
// nor "False" means belongs to the setting and is declared with its key: once
// for what the program does, and once for the check box that shows the
// setting. A reader asks the key, so it cannot pick a rule of its own.
class FlagKey : public SettingKey
{
public:
    using Otherwise = SettingFlag::Otherwise;

    template <std::size_t N>
    constexpr FlagKey(const char (&name)[N], Otherwise acts, Otherwise boxShows)
        : SettingKey(name)
        , m_acts(acts)
        , m_boxShows(boxShows)
    {
    }
    // A setting that no check box shows.
    template <std::size_t N>
    constexpr FlagKey(const char (&name)[N], Otherwise acts)
        : FlagKey(name, acts, acts)
    {
    }

    constexpr Otherwise acts() const { return m_acts; }
    constexpr Otherwise boxShows() const { return m_boxShows; }

    // Whether the program acts on the stored value as on.
    bool isOn(const QString &stored) const { return SettingFlag::read(stored, m_acts); }
    // Whether the check box that shows the setting is checked for the stored value.
    bool boxChecked(const QString &stored) const { return SettingFlag::read(stored, m_boxShows); }

private:
    Otherwise m_acts;
    Otherwise m_boxShows;
};

namespace SettingKeys {

using Otherwise = SettingFlag::Otherwise;

// Every yes/no setting below is on, for what the program does, only when it
// reads "True"; the check boxes that show some of them read a value that is
// neither "True" nor "False" as their rule says.

// The sync's connection and its last run.
inline constexpr SettingKey ShortCode{"short_code"};
inline constexpr SettingKey ApiUsername{"api_username"};
// "MacOS Keychain" while the API password is in the secret store; never the password.
inline constexpr SettingKey ApiToken{"api_token"};
// The API password is in the secret store; its box is checked for any value but empty or "False".
inline constexpr FlagKey SaveApiToken{"save_api_token", Otherwise::Off, Otherwise::OnUnlessEmpty};
inline constexpr SettingKey LastDataCacheTimestamp{"last_data_cache_timestamp"};
// What the sync fetches.
inline constexpr SettingKey FacStaffApiRoles{"fac_staff_api_roles"};
inline constexpr SettingKey StudentOptions{"student_options"};
inline constexpr SettingKey AlumniOptions{"alumni_options"};
inline constexpr SettingKey AlumniGradYear{"alumni_grad_year"};
inline constexpr SettingKey ParentOptions{"parent_options"};
inline constexpr SettingKey PortalSuffixes{"portal_sufixes"}; // stored files spell it so
// The first run.
inline constexpr FlagKey EulaAccept{"eula_accept", Otherwise::Off};
inline constexpr FlagKey SetupDone{"setup_done", Otherwise::Off};
// General preferences.
// Stored and shown only: the program sends no usage data. Its box is checked
// for any value but empty or "False", so a new file shows it unchecked.
inline constexpr FlagKey SendUsageInfo{"send_usage_info", Otherwise::Off, Otherwise::OnUnlessEmpty};
// Reports are shown only on "True"; the boxes are checked unless it is "False".
inline constexpr FlagKey ErrorReporting{"error_reporting", Otherwise::Off, Otherwise::On};
// The update check when the search window opens runs only on "True"; the box is
// checked unless it is "False".
inline constexpr FlagKey UpdateNotifications{"update_notifications", Otherwise::Off, Otherwise::On};
// Record links: the user-name column and the domains appended to user names.
inline constexpr SettingKey Username{"username"};
inline constexpr SettingKey AppendDomainUsernameFacStaff{"append_domain_username_facstaff"};
inline constexpr SettingKey AppendDomainUsernameStudents{"append_domain_username_students"};
inline constexpr SettingKey AppendDomainUsernameParents{"append_domain_username_parents"};
// The password of the error-report mailbox: set by the deployment, no default,
// and never shown in a report or a log.
inline constexpr SettingKey ReportSmtpPassword{"report_smtp_password"};

// One setting that every file holds: the value a new file starts with, the
// value an existing file gets when the key is missing, and the key's place
// among the checks of an existing file.
struct Default
{
    SettingKey key;
    const char *newFile;
    const char *existingFile;
    int existingFilePlace;
};

// The settings every file holds, in the order a new file receives them. A new
// setting is its key above and one row here.
// clang-format off
inline constexpr Default Defaults[] = {
    // key                           new file    existing file  place
    {ShortCode,                      "",         "",            0},
    {ApiUsername,                    "",         "",            1},
    {ApiToken,                       "",         "",            2},
    {SaveApiToken,                   "False",    "False",       3},
    {LastDataCacheTimestamp,         "Never",    "Never",       4},
    {FacStaffApiRoles,               "1,2",      "1,2",         5},
    {StudentOptions,                 "2",        "2",           6},
    {AlumniOptions,                  "0",        "0",           9},
    {AlumniGradYear,                 "",         "",            10},
    {ParentOptions,                  "1",        "1",           7},
    {PortalSuffixes,                 "",         "",            8},
    {EulaAccept,                     "False",    "False",       11},
    {SendUsageInfo,                  "",         "",            12},
    {ErrorReporting,                 "True",     "True",        13},
    // An existing file without this key predates the setup assistant.
    {SetupDone,                      "False",    "True",        14},
    {Username,                       "username", "username",    15},
    {UpdateNotifications,            "True",     "True",        16},
    {AppendDomainUsernameFacStaff,   "",         "",            17},
    {AppendDomainUsernameStudents,   "",         "",            18},
    {AppendDomainUsernameParents,    "",         "",            19},
};
// clang-format on

namespace Checks {

constexpr bool sameName(QLatin1StringView a, QLatin1StringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.data()[i] != b.data()[i])
            return false;
    }
    return true;
}

// Each key has one row, and the places are 0..n-1, each once.
constexpr bool rowsAreSound()
{
    constexpr std::size_t count = std::size(Defaults);
    for (std::size_t i = 0; i < count; ++i) {
        const int place = Defaults[i].existingFilePlace;
        if (place < 0 || std::size_t(place) >= count)
            return false;
        for (std::size_t j = i + 1; j < count; ++j) {
            if (Defaults[j].existingFilePlace == place || sameName(Defaults[j].key.name(), Defaults[i].key.name()))
                return false;
        }
    }
    return true;
}

static_assert(rowsAreSound(), "every default setting needs its own key and its own place among the existing-file checks");

} // namespace Checks

} // namespace SettingKeys
