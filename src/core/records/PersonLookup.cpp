#include "PersonLookup.h"

#include "RecordAddresses.h"

#include "core/errors/ErrorSink.h"
#include "core/errors/Exceptions.h"
#include "core/storage/Database.h"

namespace {

std::optional<QString> firstValue(Database *db, const QString &sql, const QString &key, const QString &reportText,
                                  const QString &place, ErrorSink *sink)
{
    if (!db)
        throw NilObjectException(QStringLiteral("The local database is absent."));
    try {
        Statement statement = db->prepare(sql);
        statement.bindText(1, key);
        if (statement.step())
            return statement.text(0);
        return std::nullopt;
    } catch (const DatabaseException &e) {
        if (sink)
            sink->HandleError(QStringLiteral("DatabaseException"), reportText, place, &e);
        return std::nullopt;
    }
}

} // namespace

QString PersonLookup::EmailStatementText(const QString &key)
{
    return QStringLiteral("SELECT email_1 FROM people WHERE person_pk = '") + key + QLatin1Char('\'');
}

QString PersonLookup::UserNameStatementText(const QString &column, const QString &key)
{
    return QStringLiteral("SELECT ") + column + QStringLiteral(" FROM people WHERE person_pk = '") + key
        + QLatin1Char('\'');
}

std::optional<QString> PersonLookup::Email(Database *db, const QString &key, ErrorSink *sink)
{
    return firstValue(db, QStringLiteral("SELECT email_1 FROM people WHERE person_pk = ?1"), key,
                      EmailStatementText(key), QStringLiteral("Window1.GetEmailFromPersonPK"), sink);
}

std::optional<QString> PersonLookup::UserName(Database *db, const QString &key, const QString &column,
                                              ErrorSink *sink)
{
    // Only the two known column names ever reach the statement.
    const QString safeColumn = RecordAddresses::UserNameColumn(column);
    return firstValue(db, QStringLiteral("SELECT ") + safeColumn + QStringLiteral(" FROM people WHERE person_pk = ?1"),
                      key, UserNameStatementText(column, key), QStringLiteral("Window1.GetUsernameFromPersonPK"),
                      sink);
}
