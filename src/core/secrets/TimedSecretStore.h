#pragma once

#include "SecretStore.h"

#include <functional>
#include <memory>

class QDeadlineTimer;

// A secret store whose calls are answered later, by a service that may first
// ask the user (to unlock a keyring, say). A call waits for its answer at most
// the time limit, keeping the event loop turning (user input excepted), then
// fails as NotAnswering. Whatever the store does after that never changes it:
// - a call never starts while an earlier one is unanswered (the service would
//   only queue it behind that one): it waits for that one first, within its
//   own limit;
// - write and remove read the item first, and change nothing unless that read
//   was answered;
// - a write or remove that succeeds after its limit is undone: the item is put
//   back as that read found it.
class TimedSecretStore : public SecretStore
{
public:
    explicit TimedSecretStore(int timeLimitMs);
    ~TimedSecretStore() override;
    TimedSecretStore(const TimedSecretStore &) = delete;
    TimedSecretStore &operator=(const TimedSecretStore &) = delete;

    Result read(const QString &key) override;
    Result write(const QString &key, const QString &secret) override;
    Result remove(const QString &key) override;

    int timeLimit() const override;
    void setTimeLimit(int milliseconds) override;

    // Calls started and not answered yet, those that undo a late change included.
    int unanswered() const;

protected:
    enum class Call { Read, Write, Remove };
    using Answer = std::function<void(const Result &result)>;
    // Starts one call. answer is called exactly once, on this thread, before
    // start() returns or later; it may still be called after the store is gone.
    virtual void start(Call call, const QString &key, const QString &secret, Answer answer) = 0;

private:
    struct State;
    using Late = std::function<void(const Result &result)>;
    Result run(Call call, const QString &key, const QString &secret, const QDeadlineTimer &deadline, Late late);
    Result change(Call call, const QString &key, const QString &secret);
    void startCounted(Call call, const QString &key, const QString &secret, Answer answer);
    Result notAnswering(bool earlier) const;

    std::shared_ptr<State> m_state;
    int m_timeLimit;
};
