#pragma once

#include <QString>
#include <QStringList>
#include <exception>

// Base of the program's own exceptions. Every failure the program reports carries
// a class name (the report's kind), a message, a reason and the call stack at the
// point where it was raised.
class AppException : public std::exception
{
public:
    explicit AppException(QString message, QString reason = {});
    ~AppException() override;

    // Name reported as the kind of a failure, for example "DatabaseException".
    virtual QString className() const = 0;

    const QString &message() const { return m_message; }
    const QString &reason() const { return m_reason; }
    // Frames of the call stack where the exception was made, innermost first.
    QStringList stack() const;

    const char *what() const noexcept override;

private:
    QString m_message;
    QString m_reason;
    QByteArray m_what;
    QList<void *> m_frames;
};

// Message, reason and stack of any exception, whether or not it is one of ours.
struct ExceptionInfo
{
    QString className;
    QString message;
    QString reason;
    QStringList stack;

    static ExceptionInfo of(const std::exception &e);
};
