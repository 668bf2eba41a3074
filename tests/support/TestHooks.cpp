#include "TestHooks.h"

#include "core/storage/Database.h"
#include "core/storage/StartupLock.h"
#include "ui/desktop/Pictures.h"

TestHooks::TestHooks()
    : m_services(ServiceConfig::current())
    , m_picturesFolder(Pictures::folder())
    , m_busyTimeout(Database::busyTimeout())
    , m_startupLockTimeout(StartupLock::timeout())
{
}

TestHooks::~TestHooks()
{
    ServiceConfig::current() = m_services;
    if (Pictures::folder() != m_picturesFolder)
        Pictures::setFolder(m_picturesFolder);
    Database::setBusyTimeout(m_busyTimeout);
    StartupLock::setTimeout(m_startupLockTimeout);
    if (m_debugLogObserved)
        DebugLog::setObserver({});
    if (m_systemLogObserved)
        SystemLog::setObserver({});
    if (m_diskStepsHooked)
        DiskSteps::setHook({});
}

ServiceConfig &TestHooks::services()
{
    return ServiceConfig::current();
}

void TestHooks::observeDebugLog(DebugLog::Observer observer)
{
    m_debugLogObserved = true;
    DebugLog::setObserver(std::move(observer));
}

void TestHooks::observeSystemLog(SystemLog::Observer observer)
{
    m_systemLogObserved = true;
    SystemLog::setObserver(std::move(observer));
}

void TestHooks::setPicturesFolder(const QString &folder)
{
    Pictures::setFolder(folder);
}

void TestHooks::setDiskStepsHook(DiskSteps::Hook hook)
{
    m_diskStepsHooked = true;
    DiskSteps::setHook(std::move(hook));
}

void TestHooks::setBusyTimeout(int milliseconds)
{
    Database::setBusyTimeout(milliseconds);
}

void TestHooks::setStartupLockTimeout(int milliseconds)
{
    StartupLock::setTimeout(milliseconds);
}
