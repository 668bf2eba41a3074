#pragma once

#include "MemorySecretStore.h"
#include "RecordingErrorSink.h"

#include "core/settings/Preferences.h"

#include <QTemporaryDir>
#include <memory>

class Database;

// The program's database without any window: an encrypted file in a temporary
// folder, made as a first start makes it (the schema and the default
// settings), its key kept in a secret store in memory. The settings' own
// failures are recorded in settingsErrors, apart from any sink a test watches.
class TemporaryDatabase
{
public:
    TemporaryDatabase();
    ~TemporaryDatabase();

    // Closes the database and makes a new one; false (with the reason in
    // failure) when it could not be made.
    bool reset();
    QString failure;

    Preferences preferences();
    QString GetPref(const QString &key);
    void SetPref(const QString &key, const QString &value);
    QString path() const;

    std::shared_ptr<Database> DB;
    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    RecordingErrorSink settingsErrors;

private:
    QTemporaryDir m_dir;
};
