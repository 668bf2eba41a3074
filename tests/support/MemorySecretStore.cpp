/*
 * Answers secret-store calls from the in-memory items hash. While silent, every call is queued;
 * with silentChanges only writes and removes are. answerLate() later replays queued calls through
 * perform(), which checks presence, availability and lock before touching items.
 */
#include "MemorySecretStore.h"

MemorySecretStore::MemorySecretStore()
    : TimedSecretStore(100)
{
}

SecretStore::Result MemorySecretStore::read(const QString &key)
{
    // Counts each read before the timed base class handles it, so a test can see how often the
    // store was asked.
    ++reads;
    return TimedSecretStore::read(key);
}

void MemorySecretStore::start(Call call, const QString &key, const QString &secret, Answer answer)
{
    if (silent || (silentChanges && call != Call::Read)) {
        m_waiting.append({call, key, secret, std::move(answer)});
        return;
    }
    answer(perform(call, key, secret));
}

void MemorySecretStore::answerLate()
{
    while (!m_waiting.isEmpty()) {
        // takeFirst keeps arrival order, and an answer that queues a new call is drained by the
        // same loop.
        const Waiting call = m_waiting.takeFirst();
        call.answer(perform(call.call, call.key, call.secret));
    }
}

SecretStore::Result MemorySecretStore::perform(Call call, const QString &key, const QString &secret)
{
    // The checks run absent, then unavailable, then locked, so present false wins over available
    // false.
    if (!present)
        return {Status::Absent, {}, QStringLiteral("There is no keyring on this computer")};
    if (!available)
        return {Status::Unavailable, {}, QStringLiteral("No keyring is available")};
    if (lock == LockState::Locked) {
        // The request to unlock was dismissed: a read finds nothing.
        if (call == Call::Read)
            return {Status::NotFound, {}, QStringLiteral("Entry not found")};
        return {Status::Unavailable, {}, QStringLiteral("The request to unlock the keyring was dismissed")};
    }
    switch (call) {
    case Call::Read:
        if (!items.contains(key))
            return {Status::NotFound, {}, QStringLiteral("Entry not found")};
        return {Status::Ok, items.value(key), {}};
    case Call::Write:
        items.insert(key, secret);
        break;
    case Call::Remove:
        items.remove(key);
        break;
    }
    return {Status::Ok, {}, {}};
}
