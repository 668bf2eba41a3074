/*
 * Turns one JSON record from the directory API into a Row for a cache table. TableFor picks
 * courses, classes or people from the resource key, Columns gives each table's column order, and
 * Map puts the record's fields into values in that same order, so that CacheWriter can bind them
 * by position. Text renders any JSON value as the text stored in the cache. A missing field or a
 * value of the wrong kind throws one of the app's exceptions, naming the key or describing the
 * value found.
 */
#include "RecordMapping.h"

#include "app/Exceptions.h"
#include "app/TextLength.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace {

// Used only in error messages; Undefined, a value that is absent, reads as "nothing".
QString kindOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("true or false");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a text");
    case QJsonValue::Array:
        return QStringLiteral("a list");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

// The value taken as an object whose fields are read by name.
QJsonObject asObject(const QJsonValue &value, const char *what)
{
    if (value.isObject())
        return value.toObject();
    // A null or missing value throws NilObjectException and any other non-object throws
    // JSONException, for example "A record is a number where an object was expected."
    if (value.isNull() || value.isUndefined())
        throw NilObjectException(QStringLiteral("%1 is null where an object was expected.").arg(QLatin1String(what)));
    throw JSONException(
        QStringLiteral("%1 is %2 where an object was expected.").arg(QLatin1String(what), kindOf(value)));
}

// A key that is present with a null value still counts as found; Text then gives "" for it.
QJsonValue required(const QJsonObject &object, const QString &name)
{
    const auto found = object.constFind(name);
    if (found == object.constEnd())
        throw KeyNotFoundException(QStringLiteral("Key: ") + name);
    return found.value();
}

QString requiredText(const QJsonObject &object, const char *name)
{
    return RecordMapping::Text(required(object, QLatin1String(name)));
}

// The description of the first role, for a person without a grade.
QString firstRoleDescription(const QJsonObject &person)
{
    // Through required, a missing roles key throws KeyNotFoundException.
    const QJsonValue roles = required(person, QStringLiteral("roles"));
    QJsonValue first;
    if (roles.isArray()) {
        const QJsonArray list = roles.toArray();
        if (list.isEmpty())
            throw OutOfBoundsException(QStringLiteral("The list of roles is empty."));
        first = list.at(0);
    } else if (roles.isObject()) {
        if (!roles.toObject().isEmpty())
            throw JSONException(QStringLiteral("The roles are an object where a list was expected."));
        // An empty object is reported like an empty list, while a non-empty object is rejected as
        // the wrong kind.
        throw OutOfBoundsException(QStringLiteral("The list of roles is empty."));
    } else if (roles.isNull()) {
        throw NilObjectException(QStringLiteral("The roles are null where a list was expected."));
    } else {
        throw JSONException(QStringLiteral("The roles are %1 where a list was expected.").arg(kindOf(roles)));
    }
    // The first role must be an object with a description key; its value, of any kind, goes
    // through Text.
    return RecordMapping::Text(required(asObject(first, "The first role"), QStringLiteral("description")));
}

} // namespace

QString RecordMapping::Text(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // Numbers written without fraction or exponent arrive as whole numbers.
        const QVariant number = value.toVariant();
        // Whole numbers print as integers, so 1000000 stays "1000000" instead of a possible
        // exponent form; other numbers take the shortest exact form, so 2.5 gives "2.5".
        if (number.typeId() == QMetaType::LongLong)
            return QString::number(number.toLongLong());
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        // Lists and objects are stored as compact JSON text, so [1, 2] becomes "[1,2]".
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    // Null and missing values give an empty string rather than a null QString.
    return QLatin1String("");
}

RecordMapping::Table RecordMapping::TableFor(const QString &resourceKey)
{
    // Case is ignored, so "Courses" also matches; any key other than these two goes to People.
    if (resourceKey.compare(QLatin1String("courses"), Qt::CaseInsensitive) == 0)
        return Table::Courses;
    if (resourceKey.compare(QLatin1String("classes"), Qt::CaseInsensitive) == 0)
        return Table::Classes;
    return Table::People;
}

QString RecordMapping::TableName(Table table)
{
    switch (table) {
    case Table::Courses:
        return QStringLiteral("courses");
    case Table::Classes:
        return QStringLiteral("classes");
    case Table::People:
        break;
    }
    return QStringLiteral("people");
}

const QStringList &RecordMapping::Columns(Table table)
{
    static const QStringList people = {"first_name", "last_name",     "person_pk",      "email_1",       "username",
                                       "role",       "current_grade", "preferred_name", "display_string"};
    // Each list must follow the order in which Map fills row.values.
    static const QStringList courses = {"course_id", "internal_course_id", "subject", "course_name", "display_string"};
    static const QStringList classes = {"class_pk",     "class_id",      "course",
                                        "description", "school_level", "display_string"};
    switch (table) {
    case Table::Courses:
        return courses;
    case Table::Classes:
        return classes;
    case Table::People:
        break;
    }
    return people;
}

RecordMapping::Row RecordMapping::Map(const QJsonValue &element, const QString &resourceKey)
{
    Row row;
    row.table = TableFor(resourceKey);
    const QJsonObject object = asObject(element, "A record");

    if (row.table == Table::Courses) {
        const QString courseId = requiredText(object, "course_id");
        const QString id = requiredText(object, "id");
        const QString subject = requiredText(object, "subject");
        const QString name = requiredText(object, "course_name");
        // The record's "id" fills internal_course_id, and the name fills both course_name and
        // display_string.
        row.values = {courseId, id, subject, name, name};
        return row;
    }
    if (row.table == Table::Classes) {
        const QString classPk = requiredText(object, "class_pk");
        const QString classId = requiredText(object, "class_id");
        const QString course = requiredText(object, "course");
        const QString description = requiredText(object, "description");
        const QString schoolLevel = requiredText(object, "school_level");
        // The description fills both description and display_string.
        row.values = {classPk, classId, course, description, schoolLevel, description};
        return row;
    }

    const QString first = requiredText(object, "first_name");
    const QString last = requiredText(object, "last_name");
    const QString personPk = requiredText(object, "person_pk");
    const QString email = requiredText(object, "email_1");
    const QString username = requiredText(object, "username");

    std::optional<QString> grade;
    QString kind;
    // current_grade sets both the grade column and the kind shown in brackets; without the key the
    // grade binds NULL and the kind is the first role's description.
    const auto gradeField = object.constFind(QLatin1String("current_grade"));
    if (gradeField != object.constEnd()) {
        kind = Text(gradeField.value());
        // The directory says "None" for a student without a grade.
        grade = kind.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0 ? QStringLiteral("student") : kind;
    } else {
        kind = firstRoleDescription(object);
    }

    QString preferred = QLatin1String("");
    // preferred_name wins over nick_name whenever the key is present, even when its value is null
    // or empty.
    if (const auto field = object.constFind(QLatin1String("preferred_name")); field != object.constEnd())
        preferred = Text(field.value());
    else if (const auto nick = object.constFind(QLatin1String("nick_name")); nick != object.constEnd())
        preferred = Text(nick.value());

    // First "Ann", preferred "Annie", last "Lee", an empty email and kind "9" give: Ann "Annie"
    // Lee (9); with no preferred name the result is Ann Lee (9).
    QString display = first;
    if (!preferred.isEmpty())
        display += QStringLiteral(" \"") + preferred + QStringLiteral("\" ");
    else
        display += QLatin1Char(' ');
    display += last;
    // An email of zero or one character is left out of the display.
    if (TextLength::Characters(email) > 1)
        display += QStringLiteral(" (") + email + QLatin1Char(')');
    display += QStringLiteral(" (") + kind + QLatin1Char(')');

    // The role column takes the resource key itself, not the kind.
    row.values = {first, last, personPk, email, username, resourceKey, grade, preferred, display};
    return row;
}

QString RecordMapping::DebugLine(const Row &row)
{
    // For a people row with all nine values, gives the display string, a space, and the email's
    // character count, so "Ann Lee (9)" with an empty email gives "Ann Lee (9) 0"; any other row
    // gives an empty string.
    if (row.table != Table::People || row.values.size() < 9)
        return QString();
    return row.values[8].value_or(QString()) + QLatin1Char(' ') + QString::number(TextLength::Characters(row.values[3].value_or(QString())));
}
