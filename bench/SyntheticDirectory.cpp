/*
 * Writes a SyntheticSchool's people, courses and classes into the tables of the same names in a
 * single transaction. Each table has one prepared statement that is bound, executed and reset for
 * every row. Columns not taken directly from the school, such as the preferred name, the grade and
 * each display string, are derived here.
 */
#include "SyntheticDirectory.h"

#include "SyntheticSchool.h"

#include "core/storage/Database.h"

void SyntheticDirectory::fill(Database &db, int people, int courses, int classes, quint32 seed)
{
    const SyntheticSchool school(people, courses, classes, seed);
    // With BEGIN, all the inserts commit together at the COMMIT at the end.
    db.execute(QStringLiteral("BEGIN;"));
    Statement person = db.prepare(QStringLiteral(
        "INSERT INTO people (person_pk, first_name, last_name, preferred_name, username, email_1, current_grade, "
        "role, display_string) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
    for (const SyntheticSchool::Person &p : school.people()) {
        // The preferred name falls back to the nickname, then to an empty string.
        const QString preferred = p.hasPreferredName ? p.preferredName : p.hasNickName ? p.nickName : QString();
        // A grade of "None", in any case, is stored as "student"; every other grade is kept as it
        // is.
        const QString grade =
            p.grade.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0 ? QStringLiteral("student") : p.grade;
        person.bindText(1, QString::number(p.personPk));
        person.bindText(2, p.firstName);
        person.bindText(3, p.lastName);
        person.bindText(4, preferred);
        person.bindText(5, p.username);
        person.bindText(6, p.email);
        person.bindText(7, grade);
        person.bindText(8, SyntheticSchool::resourceKey(p.role));
        // The display string is "Last, First", for example "Smith, Ann".
        person.bindText(9, p.lastName + ", " + p.firstName);
        person.execute();
        person.reset();
    }
    Statement course = db.prepare(QStringLiteral(
        "INSERT INTO courses (internal_course_id, course_id, course_name, subject, display_string) VALUES (?1, ?2, ?3, "
        "?4, ?5)"));
    for (const SyntheticSchool::Course &c : school.courses()) {
        course.bindText(1, QString::number(c.id));
        course.bindText(2, c.courseId);
        course.bindText(3, c.courseName);
        course.bindText(4, c.subject);
        // For example, "Algebra (MATH1)".
        course.bindText(5, c.courseName + " (" + c.courseId + ")");
        course.execute();
        course.reset();
    }
    Statement klass = db.prepare(QStringLiteral(
        "INSERT INTO classes (class_pk, class_id, school_level, course, description, display_string) VALUES (?1, ?2, "
        "?3, ?4, ?5, ?6)"));
    for (const SyntheticSchool::Class &c : school.classes()) {
        klass.bindText(1, QString::number(c.classPk));
        klass.bindText(2, c.classId);
        klass.bindText(3, c.schoolLevel);
        klass.bindText(4, c.course);
        klass.bindText(5, c.description);
        // The text after the first "section " in the description is kept. Course "MATH1",
        // description "Algebra section 3" and level "Upper" give "MATH1 - 3 (Upper)". With no
        // "section " in the description, the middle part is empty.
        klass.bindText(6, c.course + " - " + c.description.section(QLatin1String("section "), 1) + " (" + c.schoolLevel
                              + ")");
        klass.execute();
        klass.reset();
    }
    db.execute(QStringLiteral("COMMIT;"));
}
