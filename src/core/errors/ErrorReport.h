#pragma once

#include <QString>
#include <exception>

struct ExceptionInfo;

// The text of an error report, every line ended by LF alone.
class ErrorReport
{
public:
    // Kind, place and detail, one line each; then, with an exception, "Stack Trace",
    // its message, its reason, an empty line and its stack frames (no LF after the
    // last frame).
    static QString Body(const QString &kind, const QString &detail, const QString &place,
                        const std::exception *exception);
    static QString Body(const QString &kind, const QString &detail, const QString &place,
                        const ExceptionInfo *exception);

    // The four header lines (system, device, "Version " major.minor, stage code)
    // followed by the body and one more LF.
    static QString Full(const QString &osVersion, const QString &deviceId, int majorVersion, int minorVersion,
                        int stageCode, const QString &body);

    // The operating system's name followed by its version, as the platform gives them.
    static QString SystemVersion();

    // The serial number in a listing of the I/O registry's platform device: on the
    // lines that name IOPlatformSerialNumber, the next-to-last of the fields that
    // double quotes separate (the whole line when it has no quote), one a line,
    // with white space trimmed from the ends of the result.
    static QString SerialNumberFromRegistry(const QString &listing);

    // The device line of a report where the platform gives a machine identifier
    // that programs must not pass on (machine-id(5)): an HMAC-SHA256 of it under
    // this program's own application identifier, as 32 hex digits. Stable for a
    // machine, the same for every report, and telling nothing of the raw
    // identifier. Empty for an empty identifier.
    static QString DerivedDeviceId(const QByteArray &machineId);
};
