#pragma once

#include <QString>
#include <optional>

class Database;
class ErrorSink;

// Looks up the selected person's e-mail or user name in the directory cache. The
// key is bound as a value; a failure is reported with the statement as the
// program has always shown it.
class PersonLookup
{
public:
    // The first row's `email_1`; none when no row matches or the query failed.
    static std::optional<QString> Email(Database *db, const QString &key, ErrorSink *sink);
    // The first row's value in the user-name column ("username" or "email_1").
    static std::optional<QString> UserName(Database *db, const QString &key, const QString &column, ErrorSink *sink);

    static QString EmailStatementText(const QString &key);
    static QString UserNameStatementText(const QString &column, const QString &key);
};
