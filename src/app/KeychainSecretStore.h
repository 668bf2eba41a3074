#pragma once

#include "SecretStore.h"

// SecretStore on the platform's keychain (macOS Keychain, Secret Service on Linux).
// Never falls back to storing secrets in plain files.
class KeychainSecretStore : public SecretStore
{
public:
    explicit KeychainSecretStore(QString service = serviceName());

    Result read(const QString &key) override;
    Result write(const QString &key, const QString &secret) override;
    Result remove(const QString &key) override;

private:
    QString m_service;
};
