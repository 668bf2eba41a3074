/*
 * Builds error-report text as newline-separated fields. Body gives the kind, place and detail,
 * plus a stack-trace section when an exception is passed. Full puts the OS, device id, version and
 * stage code ahead of that body.
 */
#include "ErrorReport.h"

#include "AppException.h"

QString ErrorReport::Body(const QString &kind, const QString &detail, const QString &place,
                          const std::exception *exception)
{
    const QChar lf(QLatin1Char('\n'));
    QString text = kind + lf + place + lf + detail + lf;
    if (exception) {
        const ExceptionInfo info = ExceptionInfo::of(*exception);
        text += QStringLiteral("Stack Trace") + lf + info.message + lf + info.reason + lf + lf;
        text += info.stack.join(lf);
    }
    return text;
}

// Major 3 and minor 12 print as "Version 3.12".
QString ErrorReport::Full(const QString &osVersion, const QString &deviceId, int majorVersion, int minorVersion,
                          int stageCode, const QString &body)
{
    const QChar lf(QLatin1Char('\n'));
    return osVersion + lf + deviceId + lf + QStringLiteral("Version ") + QString::number(majorVersion)
        + QLatin1Char('.') + QString::number(minorVersion) + lf + QStringLiteral("App.StageCode: ")
        + QString::number(stageCode) + lf + body + lf;
}
