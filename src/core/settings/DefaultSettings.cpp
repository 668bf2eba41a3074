/*
 * Connects the default settings to database set-up: a new file has every default written, and an
 * existing file has its missing keys filled and then one read made to prove that the settings
 * table is usable.
 */
#include "DefaultSettings.h"

#include "Preferences.h"
#include "SettingKeys.h"

#include "core/errors/ErrorSink.h"

DefaultSettings::DefaultSettings(ErrorSink *sink)
    : m_sink(sink)
{
}

std::optional<DatabaseException> DefaultSettings::WriteNewFile(Database &db) const
{
    return Preferences(&db, m_sink).WriteNewFileDefaults();
}

std::optional<DatabaseException> DefaultSettings::CheckExistingFile(Database &db) const
{
    const Preferences preferences(&db, m_sink);
    if (auto failure = preferences.CheckExistingFileDefaults())
        return failure;
    // This is reached only when every missing key was filled; a throw here is reported and
    // returned in the same way as a fill failure.
    try {
        preferences.Probe();
    } catch (const DatabaseException &e) {
        if (m_sink)
            m_sink->HandleError(QStringLiteral("DatabaseException"), Preferences::selectText(SettingKeys::EulaAccept),
                                QStringLiteral("App.Open"), &e);
        return e;
    }
    return std::nullopt;
}
