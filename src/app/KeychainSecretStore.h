#pragma once

#include "SecretStore.h"

// SecretStore on the platform's keychain (macOS Keychain, Secret Service on Linux).
// Never falls back to storing secrets in plain files. A call the store does not
// answer within the time limit (a prompt nobody answers, a hung service) fails as
// an unavailable store.
class KeychainSecretStore : public SecretStore
{
public:
    static constexpr int DefaultTimeoutMs = 60000;
    explicit KeychainSecretStore(QString service = serviceName(), int timeoutMs = DefaultTimeoutMs);

    Result read(const QString &key) override;
    Result write(const QString &key, const QString &secret) override;
    Result remove(const QString &key) override;

private:
    QString m_service;
    int m_timeoutMs;
};
