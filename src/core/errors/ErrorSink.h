#pragma once

#include <QString>
#include <exception>

// Where the widget-free parts of the program hand a failure they caught. The
// application object is the one sink of the running program; tests record.
class ErrorSink
{
public:
    virtual ~ErrorSink() = default;
    // kind: the exception's class name or a short label of the problem;
    // detail: what was being done (a statement, an address); place: the class and
    // method joined by "."; exception: the caught exception, or none.
    virtual void HandleError(const QString &kind, const QString &detail, const QString &place,
                             const std::exception *exception) = 0;
};
