/*
 * Writes directory cache rows directly through prepared statements, binding every field as text.
 * addPeople batches many addPerson calls inside one transaction, and clear empties the people,
 * courses and classes tables.
 */
#include "DirectoryFixture.h"

#include "core/storage/Database.h"

void DirectoryFixture::addPerson(Database &db, const Person &p)
{
    Statement s = db.prepare("INSERT INTO people (person_pk, first_name, last_name, preferred_name, username, email_1, "
                             "current_grade, role, display_string) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    s.bindText(1, p.key);
    s.bindText(2, p.first);
    s.bindText(3, p.last);
    s.bindText(4, p.preferred);
    s.bindText(5, p.username);
    s.bindText(6, p.email);
    s.bindText(7, p.grade);
    s.bindText(8, p.role);
    // Only a null display falls back. For example, first Ann and last Lee give "Lee, Ann", while
    // an empty but non-null display is stored as empty.
    s.bindText(9, p.display.isNull() ? p.last + ", " + p.first : p.display);
    s.execute();
}

void DirectoryFixture::addPeople(Database &db, const QString &last, int count)
{
    // The inserts sit in one transaction, so the rows commit together rather than one commit per
    // row.
    db.execute("BEGIN");
    for (int i = 0; i < count; ++i) {
        addPerson(db, {.first = QString("Ann%1").arg(i % 7), .last = last, .email = QString("a%1@x.org").arg(i),
                       .grade = i % 3 ? "" : "Grade 4", .role = i % 2 ? "students" : "parents",
                       .key = last + QString::number(i)});
    }
    db.execute("COMMIT");
}

void DirectoryFixture::addCourse(Database &db, const QString &key, const QString &courseId, const QString &display)
{
    // ?3 fills both course_name and display_string, and subject is always empty.
    Statement s = db.prepare(
        "INSERT INTO courses (internal_course_id, course_id, course_name, subject, display_string) VALUES (?1, ?2, ?3, "
        "'', ?3)");
    s.bindText(1, key);
    s.bindText(2, courseId);
    s.bindText(3, display);
    s.execute();
}

void DirectoryFixture::addClass(Database &db, const QString &key, const QString &description, const QString &display)
{
    // ?1 serves as both class_pk and class_id, and school_level and course are always empty.
    Statement s = db.prepare("INSERT INTO classes (class_pk, class_id, school_level, course, description, "
                             "display_string) VALUES (?1, ?1, '', '', ?2, ?3)");
    s.bindText(1, key);
    s.bindText(2, description);
    s.bindText(3, display);
    s.execute();
}

void DirectoryFixture::clear(Database &db)
{
    db.execute("DELETE FROM people; DELETE FROM courses; DELETE FROM classes;");
}
