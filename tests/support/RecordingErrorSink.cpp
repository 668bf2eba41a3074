/*
 * Stores each failure as a Report. With an exception it also keeps ExceptionInfo's message,
 * otherwise an empty one.
 */
#include "RecordingErrorSink.h"

#include "core/errors/AppException.h"

void RecordingErrorSink::HandleError(const QString &kind, const QString &detail, const QString &place,
                                     const std::exception *exception)
{
    reports.append({kind, detail, place, exception != nullptr,
                     exception ? ExceptionInfo::of(*exception).message : QString()});
}
