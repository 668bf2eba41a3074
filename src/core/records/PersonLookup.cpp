/*
 * Looks up one column of a person's row in the people table by person_pk. Each lookup is a
 * ReportedStatement: a statement with a ?1 parameter, plus a report text with the key quoted in.
 * Email and UserName build their statement and hand it to firstValue. firstValue binds the key,
 * returns the first row's first column, and sends a DatabaseException to the sink instead of
 * throwing it.
 */
#include "PersonLookup.h"

#include "RecordAddresses.h"

#include "core/errors/ErrorSink.h"
#include "core/errors/Exceptions.h"
#include "core/storage/Database.h"
#include "core/storage/ReportedStatement.h"

namespace {

// Each lookup and the text that a report of its failure shows.
ReportedStatement emailStatement(const QString &key)
{
    // The ?1 parameter is what bindText(1, ...) in firstValue fills.
    return {QStringLiteral("SELECT email_1 FROM people WHERE person_pk = ?1"),
            QStringLiteral("SELECT email_1 FROM people WHERE person_pk = '") + key + QLatin1Char('\'')};
}

// The report names the column as asked for; only the two known column names
// ever reach the statement.
ReportedStatement userNameStatement(const QString &column, const QString &key)
{
    return {QStringLiteral("SELECT ") + RecordAddresses::UserNameColumn(column)
                + QStringLiteral(" FROM people WHERE person_pk = ?1"),
            QStringLiteral("SELECT ") + column + QStringLiteral(" FROM people WHERE person_pk = '") + key
                + QLatin1Char('\'')};
}

std::optional<QString> firstValue(Database *db, const ReportedStatement &lookup, const QString &key,
                                  const QString &place, ErrorSink *sink)
{
    // A missing database throws rather than returning none; the catch below only takes
    // DatabaseException, so this leaves the function.
    if (!db)
        throw NilObjectException(QStringLiteral("The local database is absent."));
    try {
        Statement statement = db->prepare(lookup.sql);
        statement.bindText(1, key);
        // Only the first row's first column is read; any further rows are ignored.
        if (statement.step())
            return statement.text(0);
        return std::nullopt;
    } catch (const DatabaseException &e) {
        if (sink)
            sink->HandleError(QStringLiteral("DatabaseException"), lookup.reportText, place, &e);
        return std::nullopt;
    }
}

} // namespace

QString PersonLookup::EmailStatementText(const QString &key)
{
    return emailStatement(key).reportText;
}

QString PersonLookup::UserNameStatementText(const QString &column, const QString &key)
{
    return userNameStatement(column, key).reportText;
}

std::optional<QString> PersonLookup::Email(Database *db, const QString &key, ErrorSink *sink)
{
    // The place string is what the report names as the source of the failure.
    return firstValue(db, emailStatement(key), key, QStringLiteral("Window1.GetEmailFromPersonPK"), sink);
}

std::optional<QString> PersonLookup::UserName(Database *db, const QString &key, const QString &column,
                                              ErrorSink *sink)
{
    return firstValue(db, userNameStatement(column, key), key, QStringLiteral("Window1.GetUsernameFromPersonPK"),
                      sink);
}
