#include "RecordMapping.h"

#include "core/errors/Exceptions.h"
#include "core/text/TextLength.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <cmath>
#include <limits>

namespace {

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
    if (value.isNull() || value.isUndefined())
        throw NilObjectException(QStringLiteral("%1 is null where an object was expected.").arg(QLatin1String(what)));
    throw JSONException(
        QStringLiteral("%1 is %2 where an object was expected.").arg(QLatin1String(what), kindOf(value)));
}

// The field's value; each field is looked up once, and its name is only made
// into a text for the failure.
QJsonObject::const_iterator required(const QJsonObject &object, QLatin1StringView name)
{
    const auto found = object.constFind(name);
    if (found == object.constEnd())
        throw KeyNotFoundException(QStringLiteral("Key: ") + name);
    return found;
}

// A value as text, without making a QJsonValue of it first when it is text.
QString textOf(QJsonValueConstRef value)
{
    if (value.type() == QJsonValue::String)
        return value.toString();
    return RecordMapping::Text(value);
}

QString requiredText(const QJsonObject &object, QLatin1StringView name)
{
    return textOf(*required(object, name));
}

// Whether the reader holds the number exactly as it was written. Whole numbers
// up to 19 digits are held exactly, except that the reader turns every one
// below the smallest 64-bit number into that number; any other number is held
// as a double, which keeps whole numbers exactly only up to 2^53.
bool heldExactly(const QJsonValue &number)
{
    const QVariant held = number.toVariant();
    if (held.typeId() == QMetaType::LongLong)
        return held.toLongLong() != std::numeric_limits<qint64>::min();
    return std::abs(number.toDouble()) < 9007199254740992.0;
}

// A record's key as text. A number the reader could not hold exactly would
// give two records the same key, so it fails the record instead.
QString keyText(const QJsonObject &object, QLatin1StringView name)
{
    const auto field = required(object, name);
    if (field->type() == QJsonValue::Double) {
        const QJsonValue number = *field;
        if (!heldExactly(number))
            throw JSONException(QStringLiteral("The record's %1 is a whole number too large to be read exactly "
                                               "(about %2), so two records could get the same key.")
                                    .arg(name, QString::number(number.toDouble(), 'g', 17)));
    }
    return textOf(*field);
}

// The description of the first role, for a person without a grade.
QString firstRoleDescription(const QJsonObject &person)
{
    const QJsonValue roles = *required(person, QLatin1StringView("roles"));
    QJsonValue first;
    if (roles.isArray()) {
        const QJsonArray list = roles.toArray();
        if (list.isEmpty())
            throw OutOfBoundsException(QStringLiteral("The list of roles is empty."));
        first = list.at(0);
    } else if (roles.isObject()) {
        if (!roles.toObject().isEmpty())
            throw JSONException(QStringLiteral("The roles are an object where a list was expected."));
        throw OutOfBoundsException(QStringLiteral("The list of roles is empty."));
    } else if (roles.isNull()) {
        throw NilObjectException(QStringLiteral("The roles are null where a list was expected."));
    } else {
        throw JSONException(QStringLiteral("The roles are %1 where a list was expected.").arg(kindOf(roles)));
    }
    return requiredText(asObject(first, "The first role"), QLatin1StringView("description"));
}

// A course's row in the order of Columns(Courses); its name is its display string.
RecordMapping::Row courseRow(const QJsonObject &course)
{
    QString courseId = requiredText(course, QLatin1StringView("course_id"));
    QString id = keyText(course, QLatin1StringView("id"));
    QString subject = requiredText(course, QLatin1StringView("subject"));
    QString name = requiredText(course, QLatin1StringView("course_name"));
    RecordMapping::Row row;
    row.table = RecordMapping::Table::Courses;
    row.values.reserve(5);
    row.values.emplace_back(std::move(courseId));
    row.values.emplace_back(std::move(id));
    row.values.emplace_back(std::move(subject));
    row.values.emplace_back(name);
    row.values.emplace_back(std::move(name));
    return row;
}

// A class's row in the order of Columns(Classes); its description is its
// display string.
RecordMapping::Row classRow(const QJsonObject &schoolClass)
{
    QString classPk = keyText(schoolClass, QLatin1StringView("class_pk"));
    QString classId = requiredText(schoolClass, QLatin1StringView("class_id"));
    QString course = requiredText(schoolClass, QLatin1StringView("course"));
    QString description = requiredText(schoolClass, QLatin1StringView("description"));
    QString schoolLevel = requiredText(schoolClass, QLatin1StringView("school_level"));
    RecordMapping::Row row;
    row.table = RecordMapping::Table::Classes;
    row.values.reserve(6);
    row.values.emplace_back(std::move(classPk));
    row.values.emplace_back(std::move(classId));
    row.values.emplace_back(std::move(course));
    row.values.emplace_back(description);
    row.values.emplace_back(std::move(schoolLevel));
    row.values.emplace_back(std::move(description));
    return row;
}

// What a person is: the stored grade (absent without a "current_grade"), and
// the kind shown in the display string, the grade as given or else the first
// role's description.
struct Standing
{
    std::optional<QString> grade;
    QString kind;
};

Standing standingOf(const QJsonObject &person)
{
    Standing standing;
    if (const auto gradeField = person.constFind(QLatin1StringView("current_grade")); gradeField != person.constEnd()) {
        standing.kind = textOf(*gradeField);
        // The directory says "None" for a student without a grade.
        standing.grade = standing.kind.compare(QLatin1StringView("None"), Qt::CaseInsensitive) == 0
            ? QStringLiteral("student")
            : standing.kind;
    } else {
        standing.kind = firstRoleDescription(person);
    }
    return standing;
}

// The preferred name, else the nick name, else the empty text.
QString preferredName(const QJsonObject &person)
{
    const auto end = person.constEnd();
    if (const auto field = person.constFind(QLatin1StringView("preferred_name")); field != end)
        return textOf(*field);
    if (const auto nick = person.constFind(QLatin1StringView("nick_name")); nick != end)
        return textOf(*nick);
    return QLatin1String("");
}

// first "preferred" last (email) (kind), made in one piece; the e-mail only
// when it has more than one character.
QString personDisplay(const QString &first, const QString &preferred, const QString &last, const QString &email,
                      const QString &kind)
{
    // Three UTF-16 units are always more than one character.
    const bool showEmail = email.size() > 2 || TextLength::Characters(email) > 1;
    QString display;
    display.reserve(first.size() + last.size() + kind.size() + 4 + (preferred.isEmpty() ? 1 : preferred.size() + 4)
                    + (showEmail ? email.size() + 3 : 0));
    display += first;
    if (!preferred.isEmpty()) {
        display += QLatin1StringView(" \"");
        display += preferred;
        display += QLatin1StringView("\" ");
    } else {
        display += QLatin1Char(' ');
    }
    display += last;
    if (showEmail) {
        display += QLatin1StringView(" (");
        display += email;
        display += QLatin1Char(')');
    }
    display += QLatin1StringView(" (");
    display += kind;
    display += QLatin1Char(')');
    return display;
}

// A person's row in the order of Columns(People); the resource the person was
// listed under is the role.
RecordMapping::Row personRow(const QJsonObject &person, const QString &resourceKey)
{
    QString first = requiredText(person, QLatin1StringView("first_name"));
    QString last = requiredText(person, QLatin1StringView("last_name"));
    QString personPk = keyText(person, QLatin1StringView("person_pk"));
    QString email = requiredText(person, QLatin1StringView("email_1"));
    QString username = requiredText(person, QLatin1StringView("username"));
    Standing standing = standingOf(person);
    QString preferred = preferredName(person);
    QString display = personDisplay(first, preferred, last, email, standing.kind);

    RecordMapping::Row row;
    row.table = RecordMapping::Table::People;
    row.values.reserve(9);
    row.values.emplace_back(std::move(first));
    row.values.emplace_back(std::move(last));
    row.values.emplace_back(std::move(personPk));
    row.values.emplace_back(std::move(email));
    row.values.emplace_back(std::move(username));
    row.values.emplace_back(resourceKey);
    row.values.emplace_back(std::move(standing.grade));
    row.values.emplace_back(std::move(preferred));
    row.values.emplace_back(std::move(display));
    return row;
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
        if (number.typeId() == QMetaType::LongLong)
            return QString::number(number.toLongLong());
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QLatin1String("");
}

RecordMapping::Table RecordMapping::TableFor(const QString &resourceKey)
{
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
    const Table table = TableFor(resourceKey);
    const QJsonObject object = asObject(element, "A record");
    switch (table) {
    case Table::Courses:
        return courseRow(object);
    case Table::Classes:
        return classRow(object);
    case Table::People:
        break;
    }
    return personRow(object, resourceKey);
}

QString RecordMapping::DebugLine(const Row &row)
{
    if (row.table != Table::People || row.values.size() < 9)
        return QString();
    return row.values[8].value_or(QString()) + QLatin1Char(' ') + QString::number(TextLength::Characters(row.values[3].value_or(QString())));
}
