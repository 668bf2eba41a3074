#pragma once

#include "AppException.h"

// The exception family of the program. The class names are what error reports
// show as the kind of a failure.
#define TESSORIN_DECLARE_EXCEPTION(Name)                                              \
    class Name : public AppException                                                   \
    {                                                                                  \
    public:                                                                            \
        using AppException::AppException;                                              \
        QString className() const override { return QStringLiteral(#Name); }           \
    };

TESSORIN_DECLARE_EXCEPTION(NetworkException)
TESSORIN_DECLARE_EXCEPTION(InvalidArgumentException)
TESSORIN_DECLARE_EXCEPTION(KeychainException)
TESSORIN_DECLARE_EXCEPTION(JSONException)
TESSORIN_DECLARE_EXCEPTION(KeyNotFoundException)
TESSORIN_DECLARE_EXCEPTION(NilObjectException)
TESSORIN_DECLARE_EXCEPTION(OutOfBoundsException)
TESSORIN_DECLARE_EXCEPTION(UnsupportedOperationException)

#undef TESSORIN_DECLARE_EXCEPTION

// A failure of the database engine: the engine's result code and its message.
class DatabaseException : public AppException
{
public:
    DatabaseException(int code, QString message, QString reason = {})
        : AppException(std::move(message), std::move(reason))
        , m_code(code)
    {
    }
    QString className() const override { return QStringLiteral("DatabaseException"); }
    int code() const { return m_code; }

private:
    int m_code;
};
