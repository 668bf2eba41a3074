/*
 * Builds a fresh encrypted database in a temporary folder on each reset(). It closes the old one
 * and deletes the file and its companions. It then empties the memory store and the recorded
 * settings errors and creates the file through DatabaseOpener with the default settings.
 */
#include "TemporaryDatabase.h"

#include "core/settings/DefaultSettings.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseKeyStore.h"
#include "core/storage/DatabaseOpener.h"

#include <QFile>

TemporaryDatabase::TemporaryDatabase() = default;

TemporaryDatabase::~TemporaryDatabase()
{
    // Drops this holder's database before m_dir, a member, removes the temporary folder.
    DB.reset();
}

QString TemporaryDatabase::path() const
{
    return m_dir.filePath(QStringLiteral("Tessorin.sqlite"));
}

bool TemporaryDatabase::reset()
{
    failure.clear();
    DB.reset();
    for (const QString &suffix : DatabaseKeyStore::companionSuffixes())
        QFile::remove(path() + suffix);
    QFile::remove(path());
    store->items.clear();
    settingsErrors.reports.clear();
    const DefaultSettings contents(&settingsErrors);
    DatabaseOpener::Result made = DatabaseOpener(store.get(), &settingsErrors, contents).create(path());
    if (made.fault.failed()) {
        failure = made.fault.cause;
        return false;
    }
    DB = made.db;
    return true;
}

Preferences TemporaryDatabase::preferences()
{
    // Each call wraps DB anew and sends settings failures to settingsErrors.
    return Preferences(DB.get(), &settingsErrors);
}

QString TemporaryDatabase::GetPref(const QString &key)
{
    return preferences().GetPref(key);
}

void TemporaryDatabase::SetPref(const QString &key, const QString &value)
{
    preferences().SetPref(key, value);
}
