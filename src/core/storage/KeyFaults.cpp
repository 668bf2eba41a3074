// What start-up tells of a database key it cannot get.
#include "KeyFaults.h"

#include "DatabaseOpener.h"

#include <QDir>

namespace {

QString lowerFirst(const QString &text)
{
    return text.left(1).toLower() + text.mid(1);
}

// What the key file adds when it is there and does not open the database.
QString keyFileNote(const QString &keyFile, const DatabaseKeyStore::Loaded &fromFile)
{
    if (fromFile.status == DatabaseKeyStore::Status::Found)
        return QStringLiteral("\n\nThe key file %1 does not open the database.").arg(keyFile);
    if (fromFile.status == DatabaseKeyStore::Status::Invalid)
        return QStringLiteral("\n\n") + fromFile.error;
    return {};
}

// What to do about a locked keyring.
QString unlockAndTryAgain(const QString &store)
{
    return QStringLiteral("Unlock your %1 and choose Try Again; when it asks for its password, enter it.").arg(store);
}

// The key is noted to be in the keyring, and the keyring cannot give it now:
// what is missing, and what the user can do about it.
StartupFault keyringAway(const QString &keyFile, const DatabaseKeyStore::Loaded &fromFile,
                         const DatabaseKeyStore::Loaded &fromStore)
{
    const QString store = DatabaseOpener::storeName();
    QString missing;
    QString remedy;
    switch (fromStore.status) {
    case DatabaseKeyStore::Status::NotAnswering:
        // A locked keyring waiting for its password.
        missing = QStringLiteral("The %1 that holds the database key is not answering; it may be waiting for you "
                                 "to unlock it. (%2)")
                      .arg(store, fromStore.error);
        remedy = QStringLiteral("Unlock your %1, then try again.").arg(store);
        break;
    case DatabaseKeyStore::Status::Locked:
        // Its request to unlock was dismissed, or could not be shown.
        missing = QStringLiteral("The %1 that holds the database key is locked, so it did not give the key.")
                      .arg(store);
        remedy = unlockAndTryAgain(store);
        break;
    case DatabaseKeyStore::Status::NoStore:
        missing = QStringLiteral("The %1 that holds the database key is not available: no %1 is running in this "
                                 "session.")
                      .arg(store);
        remedy = QStringLiteral("Start your %1, or sign in to a desktop session that runs it, then try again.")
                     .arg(store);
        break;
    case DatabaseKeyStore::Status::Missing:
        // A locked keyring whose request to unlock was cancelled, or could not
        // be shown, answers so too.
        missing = QStringLiteral("The %1 that holds the database key did not give it: it may be locked, or the "
                                 "key was removed from it. (%2)")
                      .arg(store, fromStore.error);
        remedy = QStringLiteral("Unlock your %1, and allow Tessorin to use its key if asked, then try again. If "
                                "the key was removed, this database cannot be opened again.")
                     .arg(store);
        break;
    default:
        missing = QStringLiteral("The %1 that holds the database key is not available: %2")
                      .arg(store, lowerFirst(fromStore.error));
        remedy = QStringLiteral("Start or unlock your %1, or sign in again, then try again.").arg(store);
        break;
    }
    return StartupFault::keyringMissing(missing + keyFileNote(keyFile, fromFile) + QStringLiteral("\n\n") + remedy);
}

} // namespace

StartupFault KeyFaults::KeyFileAway(const QString &keyFile, const DatabaseKeyStore::Loaded &fromFile)
{
    QString why;
    switch (fromFile.status) {
    case DatabaseKeyStore::Status::Missing:
        why = QStringLiteral("The database key is kept in the key file %1, which is missing.").arg(keyFile);
        break;
    case DatabaseKeyStore::Status::Found:
        why = QStringLiteral("The database key is kept in the key file %1, but the key in it does not open the "
                             "database.")
                  .arg(keyFile);
        break;
    default:
        why = QStringLiteral("The database key is kept in the key file %1. %2").arg(keyFile, fromFile.error);
        break;
    }
    return StartupFault::keyFileMissing(
        why + QStringLiteral("\n\nIf you have the key file, put it back in its place, then try again."));
}

StartupFault KeyFaults::WithoutStoreKey(const QString &path, DatabaseKeyStore::KeyHome home,
                             const DatabaseKeyStore::Loaded &fromFile, const DatabaseKeyStore::Loaded &fromStore,
                             bool wrongKey)
{
    const QString keyFile = QDir::toNativeSeparators(DatabaseKeyStore::keyFilePath(path));
    const QString store = DatabaseOpener::storeName();
    const bool noKeyFile = fromFile.status == DatabaseKeyStore::Status::Missing;
    const bool storeAway = fromStore.status == DatabaseKeyStore::Status::Unreadable
        || fromStore.status == DatabaseKeyStore::Status::NoStore
        || fromStore.status == DatabaseKeyStore::Status::NotAnswering
        || fromStore.status == DatabaseKeyStore::Status::Locked
        || fromStore.status == DatabaseKeyStore::Status::Missing;
    // The key was kept in the keyring, which cannot give it now (locked, none
    // running, no session bus): wait for it to come back, or set the file aside.
    if (storeAway && home == DatabaseKeyStore::KeyHome::Keyring)
        return keyringAway(keyFile, fromFile, fromStore);
    switch (fromStore.status) {
    case DatabaseKeyStore::Status::Found:
        break;
    case DatabaseKeyStore::Status::Unreadable:
    case DatabaseKeyStore::Status::NotAnswering:
    case DatabaseKeyStore::Status::Locked: {
        // The key may be in the store, which cannot answer now: wait for it,
        // whatever the key file beside the database holds.
        const bool locked = fromStore.status == DatabaseKeyStore::Status::Locked;
        QString why = fromStore.error;
        if (fromStore.status == DatabaseKeyStore::Status::NotAnswering)
            why = QStringLiteral("Your %1 is not answering; it may be waiting for you to unlock it. (%2)")
                      .arg(store, fromStore.error);
        else if (locked)
            why = QStringLiteral("Your %1 is locked, so it did not give the database key.").arg(store);
        QString where;
        if (noKeyFile)
            where = QStringLiteral("There is no key file %1, so the database key is in your %2.").arg(keyFile, store);
        else if (fromFile.status == DatabaseKeyStore::Status::Invalid)
            where = QStringLiteral("%1 The database key may be in your %2.").arg(fromFile.error, store);
        else
            where = QStringLiteral("The key file %1 does not open the database; the right key may be in your %2.")
                        .arg(keyFile, store);
        const QString remedy =
            locked ? unlockAndTryAgain(store) : QStringLiteral("Unlock it (or sign in again), then try again.");
        return StartupFault::passing(QStringLiteral("%1\n\n%2 %3").arg(why, where, remedy));
    }
    case DatabaseKeyStore::Status::NoStore:
        // Without a store the key file was the only place for the key.
        if (noKeyFile)
            return StartupFault::damage(
                QStringLiteral("The key file %1 is missing, and there is no %2 on this computer that could hold "
                               "the database key. Without its key the database cannot be opened again.")
                    .arg(keyFile, store),
                StartupFault::CopyKey::NotAtHand);
        break;
    case DatabaseKeyStore::Status::Missing:
        if (!wrongKey && noKeyFile)
            return StartupFault::passing(
                QStringLiteral("The database key was not found: there is no key file %1, and %2\n\nIf you "
                               "cancelled a request of your %3, try again and allow Tessorin to use its key. If "
                               "the key has been removed, this file cannot be opened again; move it elsewhere "
                               "and Tessorin starts with a new database.")
                    .arg(keyFile, lowerFirst(fromStore.error), store));
        break;
    case DatabaseKeyStore::Status::Invalid:
        if (!wrongKey && fromFile.status != DatabaseKeyStore::Status::Invalid)
            return StartupFault::damage(fromStore.error, StartupFault::CopyKey::NotAtHand);
        break;
    }
    return {};
}
