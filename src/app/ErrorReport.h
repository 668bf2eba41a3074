#pragma once

#include <QString>

#include <exception>

// The text of an error report, every line ended by LF alone.
class ErrorReport
{
public:
    // Kind, place and detail, one line each; then, with an exception, "Stack Trace",
    // its message, its reason, an empty line and its stack frames (no LF after the
    // last frame).
    static QString Body(const QString &kind, const QString &detail, const QString &place,
                        const std::exception *exception);

    // The four header lines (system, device, "Version " major.minor, stage code)
    // followed by the body and one more LF.
    static QString Full(const QString &osVersion, const QString &deviceId, int majorVersion, int minorVersion,
                        int stageCode, const QString &body);
};
