#pragma once

#include "app/SecretStore.h"

#include <QHash>

// A secret store in memory. When unavailable, every call fails as a missing or
// locked platform store does.
class MemorySecretStore : public SecretStore
{
public:
    Result read(const QString &key) override;
    Result write(const QString &key, const QString &secret) override;
    Result remove(const QString &key) override;

    bool available = true;
    int reads = 0;
    QHash<QString, QString> items;
};
