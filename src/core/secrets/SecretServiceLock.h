#pragma once

#include "SecretStore.h"

// Whether the Secret Service's default keyring (the one new items go to) is
// locked, from its collection's Locked property on the session bus. The call
// waits at most the time limit, with the event loop standing still; no bus, no
// service, no such keyring or no answer in time all answer Unknown.
class SecretServiceLock
{
public:
    static constexpr int TimeLimitMs = 2000;

    static SecretStore::LockState query(int timeLimitMs = TimeLimitMs);
};
