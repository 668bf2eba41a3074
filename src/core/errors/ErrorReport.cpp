/*
 * Builds the text of error reports. Body writes the kind, place and detail lines, plus the
 * exception's stack section, and Full puts the four header lines in front of a body.
 * SystemVersion, SerialNumberFromRegistry and DerivedDeviceId give the values for the system and
 * device headers.
 */
#include "ErrorReport.h"

#include "AppException.h"

#include <QMessageAuthenticationCode>
#include <QStringList>
#include <QSysInfo>

QString ErrorReport::Body(const QString &kind, const QString &detail, const QString &place,
                          const std::exception *exception)
{
    // The cast chooses the ExceptionInfo overload, since a plain nullptr would match both
    // overloads.
    if (!exception)
        return Body(kind, detail, place, static_cast<const ExceptionInfo *>(nullptr));
    const ExceptionInfo info = ExceptionInfo::of(*exception);
    return Body(kind, detail, place, &info);
}

QString ErrorReport::Body(const QString &kind, const QString &detail, const QString &place,
                          const ExceptionInfo *exception)
{
    const QChar lf(QLatin1Char('\n'));
    QString text = kind + lf + place + lf + detail + lf;
    if (exception) {
        // An empty message or reason still gets its own line, so the stack always starts after the
        // blank line.
        text += QStringLiteral("Stack Trace") + lf + exception->message + lf + exception->reason + lf + lf;
        text += exception->stack.join(lf);
    }
    return text;
}

QString ErrorReport::Full(const QString &osVersion, const QString &deviceId, int majorVersion, int minorVersion,
                          int stageCode, const QString &body)
{
    const QChar lf(QLatin1Char('\n'));
    return osVersion + lf + deviceId + lf + QStringLiteral("Version ") + QString::number(majorVersion)
        + QLatin1Char('.') + QString::number(minorVersion) + lf + QStringLiteral("App.StageCode: ")
        + QString::number(stageCode) + lf + body + lf;
}

QString ErrorReport::SystemVersion()
{
    const QString pretty = QSysInfo::prettyProductName();
    // A platform that reports "unknown", in any case, falls back to the kernel type and version
    // joined by a space.
    if (!pretty.isEmpty() && pretty.compare(QLatin1String("unknown"), Qt::CaseInsensitive) != 0)
        return pretty;
    return QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion();
}

QString ErrorReport::SerialNumberFromRegistry(const QString &listing)
{
    QString found;
    const QStringList lines = listing.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.contains(QLatin1String("IOPlatformSerialNumber")))
            continue;
        const QStringList fields = line.split(QLatin1Char('"'));
        // For the line "IOPlatformSerialNumber" = "X1" the quotes split it into five fields, and
        // field 3, the next-to-last, is X1.
        found += (fields.size() < 2 ? line : fields.at(fields.size() - 2)) + QLatin1Char('\n');
    }
    return found.trimmed();
}

QString ErrorReport::DerivedDeviceId(const QByteArray &machineId)
{
    const QByteArray id = machineId.trimmed();
    // An identifier of white space alone counts as empty.
    if (id.isEmpty())
        return QString();
    // Not a secret: it only makes this program's device ids differ from any other
    // program's ids of the same machine.
    static const QByteArray applicationId = QByteArrayLiteral("8f3c2a61-5d4e-4b7a-9e02-7c1d3f6b8a45 Tessorin");
    // The SHA-256 digest is 32 bytes, or 64 hex digits; the first 32 digits are kept.
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(id, applicationId, QCryptographicHash::Sha256).toHex().left(32));
}
