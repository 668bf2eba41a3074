#include "ApiPassword.h"

#include "core/secrets/SecretStore.h"

#include "core/errors/SystemLog.h"
#include "core/settings/SettingKeys.h"

#include <utility>

ApiPassword::ApiPassword(Preferences preferences, SecretStore *store, QString kept)
    : m_preferences(preferences)
    , m_store(store)
    , m_kept(std::move(kept))
{
}

QString ApiPassword::Read() const
{
    if (!m_preferences.IsOn(SettingKeys::SaveApiToken))
        return m_kept;
    if (!m_store) {
        SystemLog::write(SystemLog::Information, QStringLiteral("Can't find item: no secret store is available"));
        // A password the store could not take is kept in memory for this run.
        return m_kept;
    }
    const SecretStore::Result result = m_store->read(SecretStore::apiPasswordKey());
    if (result.ok())
        return result.value;
    SystemLog::write(SystemLog::Information, QStringLiteral("Can't find item: ") + result.error);
    // A store that refuses or cannot answer (rather than one that has no item)
    // leaves the password kept in memory in force.
    if (result.status != SecretStore::Status::NotFound)
        return m_kept;
    return QString();
}
