#include "MemorySecretStore.h"

namespace {

SecretStore::Result unavailable()
{
    return {SecretStore::Status::Unavailable, {}, QStringLiteral("No keyring is available")};
}

} // namespace

SecretStore::Result MemorySecretStore::read(const QString &key)
{
    ++reads;
    if (!available)
        return unavailable();
    if (!items.contains(key))
        return {Status::NotFound, {}, QStringLiteral("Entry not found")};
    return {Status::Ok, items.value(key), {}};
}

SecretStore::Result MemorySecretStore::write(const QString &key, const QString &secret)
{
    if (!available)
        return unavailable();
    items.insert(key, secret);
    return {Status::Ok, {}, {}};
}

SecretStore::Result MemorySecretStore::remove(const QString &key)
{
    if (!available)
        return unavailable();
    items.remove(key);
    return {Status::Ok, {}, {}};
}
