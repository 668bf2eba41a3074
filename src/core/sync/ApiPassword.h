#pragma once

#include "core/settings/Preferences.h"

#include <QString>

class SecretStore;

// The API user's password as a sync sends it: from the secret store when the
// user chose to save it there, otherwise the one typed in during this run.
class ApiPassword
{
public:
    // store may be absent (no secret store on this computer); kept is the
    // password typed in during this run, or empty.
    ApiPassword(Preferences preferences, SecretStore *store, QString kept);

    // The password, or empty when there is none. A store that refuses or does
    // not answer leaves the one kept in memory in force; a store without the
    // item means there is none.
    QString Read() const;

private:
    Preferences m_preferences;
    SecretStore *m_store;
    QString m_kept;
};
