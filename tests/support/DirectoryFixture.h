#pragma once

#include <QString>

class Database;

// Rows for the directory cache tables, as the sync stores them.
struct DirectoryFixture
{
    struct Person
    {
        QString first{};
        QString last{};
        QString preferred{};
        QString email{};
        QString grade{};
        QString role = QStringLiteral("facstaff");
        QString key{};
        QString display{}; // empty: "Last, First"
        QString username{};
    };

    static void addPerson(Database &db, const Person &person);
    // count people of the given last name, in one transaction: first names, grades
    // and kinds vary by position, addresses and keys are unique.
    static void addPeople(Database &db, const QString &last, int count);
    static void addCourse(Database &db, const QString &key, const QString &courseId, const QString &display);
    static void addClass(Database &db, const QString &key, const QString &description, const QString &display);
    static void clear(Database &db);
};
