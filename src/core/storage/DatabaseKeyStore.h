#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class SecretStore;

// The per-install key of the local database: 256 random bits, kept as 64 hex
// digits in the secret store or, where there is none, in an owner-only key file
// beside the database. A database set aside takes its key along as a key file
// beside the copy, so that every database ever made can still be opened.
class DatabaseKeyStore
{
public:
    // store may be null: no secret store on this machine.
    explicit DatabaseKeyStore(SecretStore *store);

    static QString keyFilePath(const QString &databasePath);
    static QByteArray generate();

    enum class Status {
        Found,
        Missing,      // no key file; or the store holds no item (or its prompt was cancelled)
        Locked,       // the store's keyring is locked and hides its items; it may hold the key
        Unreadable,   // the file or the store cannot be read now; nothing is wrong with the key
        NotAnswering, // the store did not answer in time; it may be waiting for the user
        NoStore,      // there is no secret store on this computer
        Invalid,      // the file holds something that is not a key, or is no plain file
    };
    struct Loaded
    {
        QByteArray key; // empty unless Found
        QString error;  // why none was found, naming the file or the store
        Status status = Status::Missing;
    };
    // The key file beside the database. A key file that others may read is made
    // owner-only before it is used; one that belongs to another user is refused.
    static Loaded loadKeyFile(const QString &databasePath);
    // The secret store's item.
    Loaded loadStore() const;
    // The key file when there is one, else the secret store's item.
    Loaded load(const QString &databasePath) const;

    // Where a database's key lives, as noted beside the database (the note never
    // holds the key itself). Unknown for a database made before such notes.
    enum class KeyHome { Unknown, KeyFile, Keyring };
    static QString keyHomePath(const QString &databasePath);
    static KeyHome keyHome(const QString &databasePath);
    // Notes where the key lives, unless the note says so already. A note that
    // cannot be written is logged: the key itself is kept all the same.
    static void noteKeyHome(const QString &databasePath, KeyHome home);

    // Keeps the key of a newly created database: in the secret store, else in the
    // key file. A key file already there (one without a database) is first moved
    // to a free name, never overwritten. The store's item is replaced only once
    // it has been read, and a key it held is first kept as a file beside the
    // database; a store that cannot be read now is left alone. False, with the
    // reason, when the key could be kept nowhere, or when the store did not
    // answer (storeNotAnswering set): it may hold a key nobody has read yet.
    // keptIn, when given, is set to where the key went.
    bool save(const QString &databasePath, const QByteArray &key, QString *error,
              bool *storeNotAnswering = nullptr, KeyHome *keptIn = nullptr) const;
    // Undoes save() for a database that could not be created: removes the key file
    // when it holds this key. The store's item is left; the next save replaces it.
    static void forget(const QString &databasePath, const QByteArray &key);

    // Moves a database that cannot be used, with its journal, WAL and SHM files, to
    // a free name beside it; the note of where its key lives goes. Its key (the
    // first of the one given, the key file's and the store's that opens it) is
    // first written beside the copy, synced and read back; when none opens it,
    // the copy has no key file, and a key file that does not open it is kept
    // under a name of its own. If writing the key or any move fails, everything
    // is put back and nothing is set aside. A set-aside cut short (the program
    // stopped between the moves) is finished at the next start by
    // finishSetAside(). Returns the copy's path, or an empty text with the reason.
    QString setAside(const QString &databasePath, const QByteArray &key, QString *error) const;
    // Completes a set-aside that was interrupted. False, with the reason, when it
    // cannot be completed.
    static bool finishSetAside(const QString &databasePath, QString *error);

    // The files that belong to a database: itself, its journal, WAL and SHM.
    static QStringList companionSuffixes();

    // Writes the key owner-only to a temporary name, syncs it, renames it into
    // place and syncs the folder.
    static bool writeKeyFile(const QString &path, const QByteArray &key, QString *error);

    // Moves a key file that does not belong to the database beside it (one left
    // without its database, or a stale one beside a database keyed in the store)
    // to a free name: keys are never deleted.
    static bool moveKeyFileAside(const QString &databasePath, QString *error);

private:
    // The key a set-aside copy takes along: the first that opens it of the one
    // given, the key file's and the store's; empty when none does.
    QByteArray copyKey(const QString &databasePath, const QByteArray &givenKey, const Loaded &fromFile) const;
    // Writes the copy's key beside the copy, synced and read back. False, with
    // the reason, when it cannot be kept: none is left then.
    static bool keepKeyBeside(const QString &target, const QByteArray &key, QString *error);
    // Moves the database's files to the target's names. False, with the reason,
    // when one cannot be moved: those moved are moved back.
    static bool moveCompanions(const QString &databasePath, const QString &target, QString *error);
    // Whether a key file in the database's folder holds this key.
    static bool keptInFolder(const QString &databasePath, const QByteArray &key);
    static QString markerPath(const QString &databasePath);
    static QString freeName(const QString &databasePath, const QString &label);

    SecretStore *m_store;
};
