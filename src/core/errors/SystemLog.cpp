/*
 * Hands each line to the observer set by setObserver or, when none is set, to the system log,
 * which is opened once, on the first write that reaches it, with the process id on every entry.
 */
#include "SystemLog.h"

#include <syslog.h>

namespace {

SystemLog::Observer &observer()
{
    static SystemLog::Observer instance;
    return instance;
}

} // namespace

void SystemLog::write(int level, const QString &text)
{
    if (observer()) {
        observer()(level, text);
        return;
    }
    // Maps 1000..1007 onto the system log's 0..7 and clamps anything outside: Error 1003 becomes
    // 3, and 2000 becomes the debug priority.
    const int priority = qBound(LOG_EMERG, level - 1000, LOG_DEBUG);
    static const bool opened = [] {
        openlog("Tessorin", LOG_PID, LOG_USER);
        return true;
    }();
    Q_UNUSED(opened);
    syslog(priority, "%s", text.toUtf8().constData());
}

void SystemLog::setObserver(Observer o)
{
    observer() = std::move(o);
}
