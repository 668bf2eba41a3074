#pragma once

#include <QByteArray>
#include <QString>

class SecretStore;

// The per-install key of the local database: 256 random bits, kept as 64 hex
// digits in the secret store or, where there is none, in an owner-only key file
// beside the database.
class DatabaseKeyStore
{
public:
    // store may be null: no secret store on this machine.
    explicit DatabaseKeyStore(SecretStore *store);

    static QString keyFilePath(const QString &databasePath);
    static QByteArray generate();

    struct Loaded
    {
        QByteArray key; // empty when none was found
        QString error;  // why none was found
    };
    // The key of an existing database: its key file when there is one, else the
    // secret store's item.
    Loaded load(const QString &databasePath) const;

    // Keeps the key of a newly created database. False, with the reason, when it
    // could be kept nowhere.
    bool save(const QString &databasePath, const QByteArray &key, QString *error) const;

    // Renames a database that cannot be used to a free name beside it, never
    // deleting anything; its key goes with it as a key file when one is known.
    // Returns the new path, or an empty text with the reason.
    QString setAside(const QString &databasePath, QString *error) const;

    static bool writeKeyFile(const QString &path, const QByteArray &key, QString *error);

private:
    SecretStore *m_store;
};
