#pragma once

#include "DatabaseKeyStore.h"
#include "StartupFault.h"

#include <QString>

// What start-up tells the user of a database key it cannot get, and what the
// user can do about it: the fault for a key that a note places in the key file
// or in the keyring, or in a store that cannot give it now.
class KeyFaults
{
public:
    // The key is noted to be in the key file beside the database, and that file
    // does not give a key that opens it. No keyring is asked or named.
    static StartupFault KeyFileAway(const QString &keyFile, const DatabaseKeyStore::Loaded &fromFile);
    // Why an existing file stays shut when the secret store gives no key to try:
    // the store cannot answer now, there is none, it holds no item, or its item is
    // no key. A keyring noted to hold the key that cannot be asked is waited for.
    // No fault when that alone does not decide it: the file's own failure (a wrong
    // key, a key file that is no key) is then what counts.
    static StartupFault WithoutStoreKey(const QString &path, DatabaseKeyStore::KeyHome home,
                                        const DatabaseKeyStore::Loaded &fromFile,
                                        const DatabaseKeyStore::Loaded &fromStore, bool wrongKey);
};
