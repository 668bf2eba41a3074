/*
 * Turns engine failures met while opening or creating the local database into StartupFault values,
 * sorted by what the user can do about them. The factory functions fill in the kind and what
 * setting the file aside keeps of its key. describe adds advice to the engine's message for codes
 * a user can act on. showsDamage tells whether a failure met once the file is open points at the
 * file itself.
 */
#include "StartupFault.h"

#include "core/errors/Exceptions.h"

#include <sqlite3.h>

namespace {

// Lock, full-disk and permission codes get a sentence of advice with the engine's message in
// parentheses; any other code gives the message alone.
QString describe(const DatabaseException &e)
{
    switch (e.code()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("Another program is using the database (%1). Close other copies of Tessorin, then "
                              "try again.")
            .arg(e.message());
    case SQLITE_FULL:
        return QStringLiteral("The disk is full (%1). Make room on it, then try again.").arg(e.message());
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        return QStringLiteral("The database cannot be opened for writing (%1). Check that you may write to its "
                              "folder and file, then try again.")
            .arg(e.message());
    default:
        return e.message();
    }
}

} // namespace

StartupFault StartupFault::passing(QString cause, bool creating)
{
    return {Kind::Passing, std::move(cause), creating};
}

StartupFault StartupFault::damage(QString cause, CopyKey copyKey)
{
    return {Kind::Damage, std::move(cause), false, copyKey};
}

StartupFault StartupFault::keyringMissing(QString cause)
{
    // Setting the file aside leaves the key where it is, in the keyring, so no key goes beside the
    // copy.
    return {Kind::KeyringMissing, std::move(cause), false, CopyKey::InKeyring};
}

StartupFault StartupFault::keyFileMissing(QString cause)
{
    return {Kind::KeyFileMissing, std::move(cause), false, CopyKey::NotAtHand};
}

bool StartupFault::showsDamage(const std::exception &e)
{
    const auto *database = dynamic_cast<const DatabaseException *>(&e);
    if (!database)
        return false;
    // The low eight bits of an extended result code are its primary code, so extended corruption
    // codes also count as damage.
    const int primary = database->code() & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

StartupFault StartupFault::of(const DatabaseException &e, bool creating)
{
    // The listed codes concern locks, memory, the disk, permissions or an interrupt, not the
    // file's content, so they are Passing; any other code on an existing file is Damage.
    switch (e.code()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_INTERRUPT:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_PERM:
    case SQLITE_NOLFS:
    case SQLITE_AUTH:
        return passing(describe(e), creating);
    default:
        // Creating leaves nothing behind to set aside.
        return creating ? passing(describe(e), true) : damage(e.message());
    }
}
