#pragma once

#include <QString>

// The platform's secret store, items named by a key under the service "Tessorin".
// Calls wait for the store's answer, at most the store's time limit.
class SecretStore
{
public:
    enum class Status {
        Ok,
        NotFound,     // the store works but holds no such item
        Unavailable,  // the store refused or cannot be reached now (locked, no session, any other failure)
        NotAnswering, // no answer within the time limit; the store may be waiting for the user
        Absent,       // there is no secret store on this computer
    };
    struct Result
    {
        Status status = Status::Unavailable;
        QString value; // the secret, for a read that found it
        QString error; // the store's message when status is not Ok
        bool ok() const { return status == Status::Ok; }
    };

    static QString serviceName() { return QStringLiteral("Tessorin"); }
    static QString apiPasswordKey() { return QStringLiteral("Tessorin API User"); }
    static QString databaseKeyKey() { return QStringLiteral("Tessorin Database Key"); }

    virtual ~SecretStore() = default;
    virtual Result read(const QString &key) = 0;
    virtual Result write(const QString &key, const QString &secret) = 0;
    // Removing a missing item fails as NotFound, with the store's message.
    virtual Result remove(const QString &key) = 0;
    // Whether the user has a keyring (a keychain) that items can be added to;
    // asked after a refused write, to tell a computer without one from a store
    // that refused. True when the store cannot say.
    virtual bool hasKeychain() { return true; }
    // Whether the keyring that items go to is locked. A locked keyring hides the
    // items it holds: when its request to unlock is dismissed (or cannot be
    // shown), a read answers NotFound. Asked after such an answer, to tell a
    // locked keyring from one that holds no such item.
    enum class LockState { Unknown, Unlocked, Locked };
    virtual LockState lockState() { return LockState::Unknown; }

    // How long a call waits for the store's answer; 0: the store answers at once.
    virtual int timeLimit() const { return 0; }
    virtual void setTimeLimit(int milliseconds) { (void)milliseconds; }
};
