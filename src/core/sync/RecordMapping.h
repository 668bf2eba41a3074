#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Turns one record of a directory reply into a row of the cache: a course, a
// class, or (for every other resource) a person. Failures throw: a missing
// field KeyNotFoundException ("Key: " and the name), a value of the wrong kind
// JSONException or NilObjectException, an empty role list OutOfBoundsException,
// a key (person_pk, id, class_pk) that is a number the JSON reader could not
// hold exactly JSONException.
class RecordMapping
{
public:
    enum class Table { People, Courses, Classes };

    struct Row
    {
        Table table = Table::People;
        // In the order of Columns(table); an absent value is stored as null.
        QList<std::optional<QString>> values;
    };

    static Table TableFor(const QString &resourceKey);
    static QString TableName(Table table);
    static const QStringList &Columns(Table table);

    static Row Map(const QJsonValue &element, const QString &resourceKey);
    // For a person's row: its display string and the length of its e-mail text.
    static QString DebugLine(const Row &row);

    // A value as text: strings as they are, whole numbers in plain digits, null
    // as the empty text.
    static QString Text(const QJsonValue &value);
};
