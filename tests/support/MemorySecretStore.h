#pragma once

#include "core/secrets/TimedSecretStore.h"

#include <QHash>
#include <QList>

// A secret store in memory. It fails as the platform's store does when it
// cannot be reached (available false), does not exist (present false) or is
// locked (lock Locked); when silent, calls are answered only by answerLate(),
// as a keyring that waits for the user answers after the time limit. Only a
// silent store is waited for, and briefly: its time limit is 100 ms.
class MemorySecretStore : public TimedSecretStore
{
public:
    MemorySecretStore();

    Result read(const QString &key) override;
    bool hasKeychain() override { return present; }
    LockState lockState() override { return lock; }

    // Answers, in order, every call still waiting for its answer.
    void answerLate();
    int waiting() const { return int(m_waiting.size()); }

    bool available = true;
    bool present = true;
    bool silent = false;
    bool silentChanges = false; // only writes and removes wait for answerLate()
    // Locked: a keyring whose request to unlock was dismissed. Its reads find
    // nothing and its changes fail; it says so when asked.
    LockState lock = LockState::Unknown;
    int reads = 0;
    QHash<QString, QString> items;

protected:
    void start(Call call, const QString &key, const QString &secret, Answer answer) override;

private:
    struct Waiting
    {
        Call call;
        QString key;
        QString secret;
        Answer answer;
    };
    Result perform(Call call, const QString &key, const QString &secret);

    QList<Waiting> m_waiting;
};
