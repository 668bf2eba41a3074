/*
 * Declares a sink that keeps every HandleError call as a Report in reports, in arrival order, for
 * tests to inspect.
 */
#pragma once

#include "core/errors/ErrorSink.h"

#include <QList>

// Remembers every failure handed to it.
class RecordingErrorSink : public ErrorSink
{
public:
    struct Report
    {
        QString kind;
        QString detail;
        QString place;
        bool hasException = false;
        QString message;
    };

    void HandleError(const QString &kind, const QString &detail, const QString &place,
                     const std::exception *exception) override;

    QList<Report> reports;
};
