/*
 * Saves the service addresses and the database's busy and start-up lock time limits when made, and
 * writes them back when destroyed. The log observers and the disk-steps hook are not saved: each
 * one this instance set is cleared to none on destruction, and any other is left alone.
 */
#include "CoreTestHooks.h"

#include "core/storage/Database.h"
#include "core/storage/StartupLock.h"

CoreTestHooks::CoreTestHooks()
    : m_services(ServiceConfig::current())
    , m_busyTimeout(Database::busyTimeout())
    , m_startupLockTimeout(StartupLock::timeout())
{
}

CoreTestHooks::~CoreTestHooks()
{
    // Copies the saved configuration back over the live one, which undoes every change made
    // through services() or elsewhere since this instance was made.
    ServiceConfig::current() = m_services;
    Database::setBusyTimeout(m_busyTimeout);
    StartupLock::setTimeout(m_startupLockTimeout);
    // Cleared, not restored. After an inner instance that set an observer goes, no observer is in
    // force, whatever an outer instance had set.
    if (m_debugLogObserved)
        DebugLog::setObserver({});
    if (m_systemLogObserved)
        SystemLog::setObserver({});
    if (m_diskStepsHooked)
        DiskSteps::setHook({});
}

// Returns the live configuration itself, so changes take effect at once and last only until the
// destructor copies the saved one back.
ServiceConfig &CoreTestHooks::services()
{
    return ServiceConfig::current();
}

void CoreTestHooks::observeDebugLog(DebugLog::Observer observer)
{
    m_debugLogObserved = true;
    DebugLog::setObserver(std::move(observer));
}

void CoreTestHooks::observeSystemLog(SystemLog::Observer observer)
{
    m_systemLogObserved = true;
    SystemLog::setObserver(std::move(observer));
}

void CoreTestHooks::setDiskStepsHook(DiskSteps::Hook hook)
{
    m_diskStepsHooked = true;
    DiskSteps::setHook(std::move(hook));
}

void CoreTestHooks::setBusyTimeout(int milliseconds)
{
    Database::setBusyTimeout(milliseconds);
}

void CoreTestHooks::setStartupLockTimeout(int milliseconds)
{
    StartupLock::setTimeout(milliseconds);
}
