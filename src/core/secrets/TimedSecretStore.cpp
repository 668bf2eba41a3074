/*
 * Turns a store whose answers come later through start() into blocking read, write and remove
 * calls bounded by a deadline. run() first waits until no earlier call is unanswered, then starts
 * its own through startCounted and turns nested event loops until the answer or the deadline.
 * State, reached by pending answers only through weak pointers, counts unanswered calls and wakes
 * every waiting loop when one answers. change() reads the item first, and a change answered too
 * late is undone from that read.
 */
#include "TimedSecretStore.h"

#include "core/errors/SystemLog.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QList>
#include <QTimer>

struct TimedSecretStore::State
{
    // Cleared in the destructor, so a late undo never calls into a destroyed store even if State
    // still lives.
    TimedSecretStore *owner = nullptr; // null once the store is gone
    int unanswered = 0;
    QList<QEventLoop *> waiting;

    // Quits every nested loop, not just the one whose call answered; each waiter then rechecks its
    // own condition.
    void answered()
    {
        --unanswered;
        for (QEventLoop *loop : waiting)
            loop->quit();
    }
};

namespace {

// Shared by run() and the answer; once abandoned is set, the answer goes to late, since run() has
// already returned.
struct Pending
{
    bool answered = false;
    bool abandoned = false;
    SecretStore::Result result;
    std::function<void(const SecretStore::Result &)> late;
};

} // namespace

TimedSecretStore::TimedSecretStore(int timeLimitMs)
    : m_state(std::make_shared<State>())
    , m_timeLimit(timeLimitMs)
{
    m_state->owner = this;
}

TimedSecretStore::~TimedSecretStore()
{
    m_state->owner = nullptr;
}

int TimedSecretStore::timeLimit() const
{
    return m_timeLimit;
}

void TimedSecretStore::setTimeLimit(int milliseconds)
{
    m_timeLimit = milliseconds;
}

int TimedSecretStore::unanswered() const
{
    return m_state->unanswered;
}

SecretStore::Result TimedSecretStore::notAnswering(bool earlier) const
{
    Result result;
    result.status = Status::NotAnswering;
    result.error = QStringLiteral("The secret store did not answer within %1 seconds.").arg(m_timeLimit / 1000.0);
    if (earlier)
        result.error += QStringLiteral(" It has not answered an earlier request yet.");
    return result;
}

void TimedSecretStore::startCounted(Call call, const QString &key, const QString &secret, Answer answer)
{
    ++m_state->unanswered;
    const std::weak_ptr<State> weak = m_state;
    // Guards against an answer given twice, so unanswered drops at most once for each call.
    auto once = std::make_shared<bool>(false);
    start(call, key, secret, [weak, once, answer](const Result &result) {
        if (*once)
            return;
        *once = true;
        if (const auto state = weak.lock())
            state->answered();
        answer(result);
    });
}

SecretStore::Result TimedSecretStore::run(Call call, const QString &key, const QString &secret,
                                          const QDeadlineTimer &deadline, Late late)
{
    // Turns the event loop until done() holds or the deadline passes.
    const auto waitFor = [this, &deadline](const std::function<bool()> &done) {
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QEventLoop loop;
            QTimer timer;
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
            // At least 1 ms, so a deadline about to pass still arms the timer instead of passing 0
            // or a negative time.
            timer.start(int(std::max<qint64>(deadline.remainingTime(), 1)));
            const std::shared_ptr<State> state = m_state;
            state->waiting.append(&loop);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            state->waiting.removeOne(&loop);
        }
        return true;
    };

    const std::shared_ptr<State> state = m_state;
    // Earlier calls are waited for within this call's own deadline; if they stay unanswered, this
    // call fails without ever being started.
    if (!waitFor([state] { return state->unanswered == 0; }))
        return notAnswering(true);

    auto pending = std::make_shared<Pending>();
    startCounted(call, key, secret, [pending](const Result &result) {
        pending->answered = true;
        pending->result = result;
        if (pending->abandoned && pending->late)
            pending->late(result);
    });
    if (waitFor([pending] { return pending->answered; }))
        return pending->result;
    // A read passes no late callback, so its late answer is only counted and then dropped.
    pending->abandoned = true;
    pending->late = std::move(late);
    return notAnswering(false);
}

SecretStore::Result TimedSecretStore::read(const QString &key)
{
    return run(Call::Read, key, {}, QDeadlineTimer(m_timeLimit), {});
}

SecretStore::Result TimedSecretStore::write(const QString &key, const QString &secret)
{
    return change(Call::Write, key, secret);
}

SecretStore::Result TimedSecretStore::remove(const QString &key)
{
    return change(Call::Remove, key, {});
}

SecretStore::Result TimedSecretStore::change(Call call, const QString &key, const QString &secret)
{
    // One deadline covers both steps: with 60000 ms, a read taking 45 s leaves the change 15 s.
    const QDeadlineTimer deadline(m_timeLimit);
    // What the item holds now, to put it back should the change come too late.
    const Result before = run(Call::Read, key, {}, deadline, {});
    if (before.status != Status::Ok && before.status != Status::NotFound)
        return before;
    // Nothing to remove: the platform's own removal would not say so.
    if (call == Call::Remove && before.status == Status::NotFound)
        return before;
    const std::weak_ptr<State> weak = m_state;
    // The undo runs only when the late change succeeded and the store still exists; it is counted
    // like any call, so the next call waits for it.
    Result result = run(call, key, secret, deadline, [weak, key, before](const Result &late) {
        const auto state = weak.lock();
        if (!late.ok() || !state || !state->owner)
            return;
        // The caller was told nothing changed: the item is put back.
        const bool hadItem = before.status == Status::Ok;
        state->owner->startCounted(hadItem ? Call::Write : Call::Remove, key, before.value, [key](const Result &undone) {
            if (undone.ok())
                SystemLog::write(SystemLog::Information,
                                 QStringLiteral("The secret store answered after Tessorin had stopped waiting; the "
                                                "item \"%1\" was put back as it was.")
                                     .arg(key));
            else
                SystemLog::write(SystemLog::Error,
                                 QStringLiteral("The secret store answered after Tessorin had stopped waiting; the "
                                                "item \"%1\" could not be put back as it was: %2")
                                     .arg(key, undone.error));
        });
    });
    return result;
}
