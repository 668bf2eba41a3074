/*
 * Sends each text first to the observer, if one is set, then unquoted to the tessorin.debug
 * logging category.
 */
#include "DebugLog.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDebugLog, "tessorin.debug")

namespace {

DebugLog::Observer &observer()
{
    static DebugLog::Observer instance;
    return instance;
}

} // namespace

void DebugLog::write(const QString &text)
{
    if (observer())
        observer()(text);
    qCDebug(lcDebugLog).noquote() << text;
}

void DebugLog::setObserver(Observer o)
{
    observer() = std::move(o);
}
