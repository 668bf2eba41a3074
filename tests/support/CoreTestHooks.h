#pragma once

#include "core/errors/DebugLog.h"
#include "core/errors/SystemLog.h"
#include "core/net/ServiceConfig.h"
#include "core/storage/DiskSteps.h"

#include <QString>

// The process-wide hooks of the core that a test may set, set only through one
// of these and put back when it goes, so that no test leaves one behind: the
// service addresses, the system and debug logs' observers, the disk steps' hook
// and the database's busy and start-up lock time limits. (The windows' hooks
// are TestHooks'.)
//
// Keep one for a whole test class (a member made in initTestCase) or for one
// test function (a local, or a member made in init and dropped in cleanup);
// an inner one puts back what the outer one had set.
class CoreTestHooks
{
public:
    CoreTestHooks();
    ~CoreTestHooks();
    CoreTestHooks(const CoreTestHooks &) = delete;
    CoreTestHooks &operator=(const CoreTestHooks &) = delete;

    // The addresses in force, to change until this goes.
    ServiceConfig &services();

    // Observers of the logs; only tests set them, so they go back to none.
    void observeDebugLog(DebugLog::Observer observer);
    void observeSystemLog(SystemLog::Observer observer);
    // Lets a test refuse single disk steps; only tests set it, so it goes back to none.
    void setDiskStepsHook(DiskSteps::Hook hook);
    void setBusyTimeout(int milliseconds);
    void setStartupLockTimeout(int milliseconds);

private:
    ServiceConfig m_services;
    int m_busyTimeout;
    int m_startupLockTimeout;
    bool m_debugLogObserved = false;
    bool m_systemLogObserved = false;
    bool m_diskStepsHooked = false;
};
