/*
 * Searches the local directory for people, courses and classes whose text contains the typed
 * string, and collects one row per hit. Search reads the engine's LIKE pattern limit once and
 * gives up early on text too long for it. It then runs the person query, filtered by role,
 * followed by the course and class queries the segment covers, all appending to the same list.
 * Each statement is prepared on first use, kept in a member, bound with "%text%", stepped and
 * reset so the next call can reuse it. A database failure resets the statement and sends the
 * report text of that query to the sink.
 */
#include "DirectorySearch.h"

#include "core/errors/ErrorSink.h"
#include "core/errors/Exceptions.h"
#include "core/storage/Database.h"
#include "core/text/TextLength.h"

#include <sqlite3.h>

namespace {

// The same tests and order as the reported statements, fetching only the
// columns the list uses and binding each value once.
const QString kPersonSelect = QStringLiteral(
    "SELECT first_name, last_name, preferred_name, email_1, current_grade, role, person_pk FROM people WHERE ( "
    "first_name || ' ' || last_name LIKE ?1 OR preferred_name || ' ' || last_name LIKE ?1 OR "
    "last_name || ', ' || first_name LIKE ?1 OR last_name || ', ' || preferred_name LIKE ?1 OR "
    "display_string LIKE ?1 )");
// ?2 is the raw text. The key puts an exact last name first, then last names containing the text,
// then display strings: for "Lee", "Lee" gives "1Lee" and "Leeds" gives "2Leeds".
const QString kPersonOrder = QStringLiteral(
    " ORDER BY (CASE WHEN LOWER(last_name) = LOWER(?2) THEN 1 || last_name WHEN last_name LIKE ?1 THEN 2 || "
    "last_name WHEN display_string LIKE ?1 THEN 3 || last_name END), first_name");
// searchTable reads column 0 as the shown text, 1 as the second field and 2 as the key.
const QString kCourseSelect = QStringLiteral(
    "SELECT display_string, course_id, internal_course_id FROM courses WHERE display_string LIKE ?1 "
    "ORDER BY display_string");
const QString kClassSelect = QStringLiteral(
    "SELECT display_string, description, class_pk FROM classes WHERE display_string LIKE ?1 ORDER BY display_string");

const QString kCourse = QStringLiteral("course");
const QString kClass = QStringLiteral("class");

} // namespace

DirectorySearch::DirectorySearch(Database *db, ErrorSink *sink)
    : m_db(db)
    , m_sink(sink)
{
}

// Only the four role segments add a clause; All, Courses, Classes and any other value add nothing.
// The clause goes between the WHERE tests and ORDER BY.
QString DirectorySearch::RoleFilter(int segment)
{
    switch (segment) {
    case FacStaff:
        return QStringLiteral(" AND role='facstaff'");
    case Students:
        return QStringLiteral(" AND role='students'");
    case Parents:
        return QStringLiteral(" AND role='parents'");
    case Alumni:
        return QStringLiteral(" AND role='alumni'");
    default:
        return QString();
    }
}

// Here this text only reaches error reports through PersonStatementText; the executed statement is
// built from kPersonSelect.
QString DirectorySearch::PersonQueryText()
{
    return QStringLiteral("SELECT *FROM people WHERE ( first_name || ' ' || last_name LIKE? OR preferred_name || ' ' "
                          "|| last_name LIKE? OR  last_name || ', ' || first_name LIKE? OR  last_name || ', ' || "
                          "preferred_name LIKE? OR display_string LIKE? )");
}

QString DirectorySearch::OrderText()
{
    return QStringLiteral("ORDER BY (CASE WHEN LOWER(last_name) = LOWER(?) THEN 1 || last_name WHEN last_name LIKE ? "
                          "THEN 2 || last_name WHEN display_string LIKE ? THEN 3 || last_name END), first_name");
}

QString DirectorySearch::PersonStatementText(int segment)
{
    return PersonQueryText() + RoleFilter(segment) + OrderText();
}

QString DirectorySearch::CourseStatementText()
{
    return QStringLiteral("SELECT * FROM courses WHERE display_string LIKE ? ORDER BY display_string");
}

QString DirectorySearch::ClassStatementText()
{
    return QStringLiteral("SELECT * FROM classes WHERE display_string LIKE ? ORDER BY display_string");
}

bool DirectorySearch::HasMoreThanOneCharacter(const QString &text)
{
    return TextLength::Characters(text) > 1;
}

QString DirectorySearch::PersonText(const QString &first, const QString &last, const QString &preferred,
                                    const QString &email)
{
    QString text;
    text.reserve(first.size() + last.size() + preferred.size() + email.size() + 8);
    text += first;
    text += QLatin1Char(' ');
    if (!preferred.isEmpty()) {
        text += QLatin1Char('"');
        text += preferred;
        text += QLatin1String("\" ");
    }
    text += last;
    // A one-character e-mail such as "x" is left out, giving "Ann Lee" instead of "Ann Lee (x)".
    if (HasMoreThanOneCharacter(email)) {
        text += QLatin1String(" (");
        text += email;
        text += QLatin1Char(')');
    }
    return text;
}

Statement &DirectorySearch::personStatement(int segment)
{
    // The array holds five statements, and Search calls this only for All to Alumni (0 to 4), so
    // at() stays in range. Each role keeps its own prepared text.
    Statement &statement = m_persons.at(size_t(segment));
    if (!statement.isValid())
        statement = m_db->prepare(kPersonSelect + RoleFilter(segment) + kPersonOrder);
    return statement;
}

Statement &DirectorySearch::courseStatement()
{
    if (!m_courses.isValid())
        m_courses = m_db->prepare(kCourseSelect);
    return m_courses;
}

Statement &DirectorySearch::classStatement()
{
    if (!m_classes.isValid())
        m_classes = m_db->prepare(kClassSelect);
    return m_classes;
}

QList<ResultRow> DirectorySearch::Search(const QString &text, int segment)
{
    if (!m_db)
        throw NilObjectException(QStringLiteral("The local database is absent."));
    QList<ResultRow> rows;
    // -1 means not yet read, so the connection is asked once per object.
    if (m_likePatternLimit < 0)
        m_likePatternLimit = LikePatternLimit(*m_db);
    // The bytes counted are UTF-8 plus the two "%". With a limit of 10, a 9-byte text needs 11 and
    // returns an empty list without reporting anything.
    if (PatternTooLong(text.toUtf8(), m_likePatternLimit))
        return rows;
    if (CoversPersons(segment))
        searchPersons(text, segment, rows);
    if (CoversCourses(segment))
        searchTable(&DirectorySearch::courseStatement, CourseStatementText(), kCourse, text, rows);
    if (CoversClasses(segment))
        searchTable(&DirectorySearch::classStatement, ClassStatementText(), kClass, text, rows);
    return rows;
}

void DirectorySearch::searchPersons(const QString &text, int segment, QList<ResultRow> &rows)
{
    Statement *statement = nullptr;
    try {
        statement = &personStatement(segment);
        // ?1 takes the containment pattern; ?2 takes the bare text for the exact last-name rank.
        statement->bindText(1, QLatin1Char('%') + text + QLatin1Char('%'));
        statement->bindText(2, text);
        while (statement->step()) {
            // An empty grade falls back to the role column, so the third field is never left blank
            // when a role exists.
            const QString grade = statement->text(4);
            rows.append({PersonText(statement->text(0), statement->text(1), statement->text(2), statement->text(3)),
                         statement->text(3), grade.isEmpty() ? statement->text(5) : grade, statement->text(6)});
        }
        // Resetting after the last step releases the statement for the next keystroke. The catch
        // also resets it so a failure does not leave it mid-step.
        statement->reset();
    } catch (const DatabaseException &e) {
        if (statement)
            statement->reset();
        // The report shows the statement text from PersonStatementText for this segment, not the
        // text that was executed.
        if (m_sink)
            m_sink->HandleError(QStringLiteral("DatabaseException"), PersonStatementText(segment),
                                QStringLiteral("Window1.SearchChanged"), &e);
    }
}

// The member-function pointer picks which lazily prepared statement to run, and kind fills the
// third field of every row.
void DirectorySearch::searchTable(Statement &(DirectorySearch::*statementOf)(), const QString &reportText,
                                  const QString &kind, const QString &text, QList<ResultRow> &rows)
{
    Statement *statement = nullptr;
    try {
        statement = &(this->*statementOf)();
        statement->bindText(1, QLatin1Char('%') + text + QLatin1Char('%'));
        while (statement->step())
            rows.append({statement->text(0), statement->text(1), kind, statement->text(2)});
        statement->reset();
    } catch (const DatabaseException &e) {
        if (statement)
            statement->reset();
        if (m_sink)
            m_sink->HandleError(QStringLiteral("DatabaseException"), reportText, QStringLiteral("Window1.SearchChanged"),
                                &e);
    }
}

int DirectorySearch::LikePatternLimit(Database &db)
{
    // Passing -1 as the new value reads the current limit without changing it.
    return sqlite3_limit(db.handle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
}
