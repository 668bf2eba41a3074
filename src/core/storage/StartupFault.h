#pragma once

#include <QString>
#include <exception>

class DatabaseException;

// Why the local database could not be opened or created at start-up, sorted by
// what the user can do about it.
struct StartupFault
{
    enum class Kind {
        None,
        // Nothing is wrong with the file: it is locked, its key cannot be reached
        // now, the disk is full. Trying again later may succeed; the file must
        // never be set aside for it.
        Passing,
        // The key is noted to be in the keyring, and no keyring answers (none is
        // installed or started, or there is no session bus). Trying again once it
        // is back opens the file; setting it aside leaves its key in the keyring.
        KeyringMissing,
        // The key is noted to be in the key file beside the database, which is
        // missing or does not open it. Trying again once the file is back opens
        // it; no keyring is asked.
        KeyFileMissing,
        // The file cannot be used as it is (not a database, malformed, not
        // encrypted, the key does not open it, the settings table is unusable).
        Damage,
    };
    // What setting the file aside keeps of its key.
    enum class CopyKey {
        Beside,    // the key tried on the file goes beside the copy
        InKeyring, // the key stays in the keyring, out of reach now
        NotAtHand, // keys were tried and none opens the file: none goes beside it
        None,      // the file needs no key
    };
    Kind kind = Kind::None;
    QString cause;         // for the user, naming the file or the store at fault
    bool creating = false; // a new database could not be made
    CopyKey copyKey = CopyKey::Beside;

    bool failed() const { return kind != Kind::None; }
    // Whether the file may be set aside for it.
    bool maySetAside() const
    {
        return kind == Kind::Damage || kind == Kind::KeyringMissing || kind == Kind::KeyFileMissing;
    }
    static StartupFault passing(QString cause, bool creating = false);
    static StartupFault damage(QString cause, CopyKey copyKey = CopyKey::Beside);
    static StartupFault keyringMissing(QString cause);
    static StartupFault keyFileMissing(QString cause);
    // Sorted by the engine's result code.
    static StartupFault of(const DatabaseException &e, bool creating = false);
    // Whether a failure met once the database is open shows the file damaged:
    // the engine finds it malformed, or no longer a database. Anything else (a
    // lock, a full disk, a bad statement, a network failure) says nothing about
    // the file.
    static bool showsDamage(const std::exception &e);
};
