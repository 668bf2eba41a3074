#pragma once

#include "ResultRow.h"

#include "core/storage/Statement.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <array>

class Database;
class ErrorSink;

// The search over the cached directory: persons, then courses, then classes, as
// the role segment covers them. The typed text is always bound as a value; "%"
// and "_" in it act as LIKE wildcards. Statements are prepared once per
// connection and reused at every keystroke.
class DirectorySearch
{
public:
    enum Segment { All = 0, FacStaff, Students, Parents, Alumni, Courses, Classes, SegmentCount };

    DirectorySearch(Database *db, ErrorSink *sink);

    Database *database() const { return m_db; }

    // Runs one search and returns the rows in list order. A database failure is
    // reported for its query alone; the rows that query gave so far stay and the
    // next query still runs. A text too long for the engine's LIKE patterns
    // finds nothing and reports nothing.
    QList<ResultRow> Search(const QString &text, int segment);

    // True when the text puts a "%" inside the LIKE pattern. The engine then
    // tries every way of matching it, which for some texts and names takes
    // hours ("a%" forty-one times against forty "a"), and nothing interrupts a
    // single LIKE. Without one it takes at most (name length) x (text length)
    // steps per name. SearchRouter never has the engine run such a text on
    // the main thread.
    static bool MayBacktrack(const QString &text) { return text.contains(QLatin1Char('%')); }

    // The longest LIKE pattern the engine of this connection takes, in bytes.
    static int LikePatternLimit(Database &db);
    // True when "%" + text + "%" is longer than the limit: the engine refuses
    // such a pattern (an error for any row it tests), so nothing can match it.
    static bool PatternTooLong(QByteArrayView utf8Text, int limit) { return utf8Text.size() + 2 > limit; }

    static bool CoversPersons(int segment) { return segment >= All && segment <= Alumni; }
    static bool CoversCourses(int segment) { return segment == All || segment == Courses; }
    static bool CoversClasses(int segment) { return segment == All || segment == Classes; }
    // " AND role='students'" and the like; empty for "All".
    static QString RoleFilter(int segment);

    // The statements as reports show them.
    static QString PersonQueryText();
    static QString OrderText();
    static QString PersonStatementText(int segment);
    static QString CourseStatementText();
    static QString ClassStatementText();

    // "First "Preferred" Last (email)" as the list shows a person; the e-mail
    // only when it has more than one character.
    static QString PersonText(const QString &first, const QString &last, const QString &preferred,
                              const QString &email);
    // True for two or more characters (code points).
    static bool HasMoreThanOneCharacter(const QString &text);

private:
    Statement &personStatement(int segment);
    Statement &courseStatement();
    Statement &classStatement();
    void searchPersons(const QString &text, int segment, QList<ResultRow> &rows);
    void searchTable(Statement &(DirectorySearch::*statement)(), const QString &reportText, const QString &kind,
                     const QString &text, QList<ResultRow> &rows);

    Database *m_db;
    ErrorSink *m_sink;
    int m_likePatternLimit = -1; // read from the connection once
    std::array<Statement, 5> m_persons;
    Statement m_courses;
    Statement m_classes;
};
