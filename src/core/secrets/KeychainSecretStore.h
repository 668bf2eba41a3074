#pragma once

#include "TimedSecretStore.h"

// SecretStore on the platform's keychain (macOS Keychain, Secret Service on Linux).
// Never falls back to storing secrets in plain files. A call the store does not
// answer within the time limit (a prompt nobody answers, a hung service) fails
// as NotAnswering, and its late answer changes nothing (see TimedSecretStore).
class KeychainSecretStore : public TimedSecretStore
{
public:
    static constexpr int DefaultTimeoutMs = 60000;
    explicit KeychainSecretStore(QString service = serviceName(), int timeoutMs = DefaultTimeoutMs);

    // On the Secret Service: false without a session bus, without a program
    // that provides the service, or when the service has no default keyring.
    bool hasKeychain() override;
    // On the Secret Service: its default keyring's Locked property, asked
    // within a short time limit; Unknown elsewhere.
    LockState lockState() override;

protected:
    void start(Call call, const QString &key, const QString &secret, Answer answer) override;

private:
    QString m_service;
};
