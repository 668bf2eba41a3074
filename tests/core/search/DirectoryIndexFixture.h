#pragma once

// What the tests of the directory index against the engine share: a hostile
// directory written to a fresh database for each test, texts as a user types
// them, and the comparison of every search with the SQL search.
#include "core/search/DirectoryIndex.h"
#include "core/storage/Database.h"
#include "support/RecordingErrorSink.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace DirectoryIndexTesting {

using Text = std::optional<QString>; // nullopt: NULL

struct PersonRow
{
    Text first, last, preferred, email, grade, role, key, display;
    // The row's key in the table (id); none: the next the table gives.
    std::optional<qint64> id = std::nullopt;
};

struct TableRow
{
    Text display, detail, key;
};

struct Directory
{
    QList<PersonRow> people;
    QList<TableRow> courses;
    QList<TableRow> classes;
};

// Keys of persons are spread this far apart (1: as inserted).
extern int s_keyStep;

void write(Database &db, const Directory &d);
Directory hostileDirectory(quint32 seed, int persons, int others);
// Texts as a user types them: runs of extensions of pieces of stored names, and
// short texts of odd characters.
QStringList typedTexts(const Directory &d, quint32 seed, int wanted);
// Texts as a user types them with wildcards: pieces of stored names with some
// characters made "_" and "%" put between others.
QStringList wildcardTexts(const Directory &d, quint32 seed, int wanted);

} // namespace DirectoryIndexTesting

// The base of each test class of the index: its init calls initTest.
class DirectoryIndexFixture
{
protected:
    // A fresh database with the program's schema, and no reports.
    void initTest();

    // Compares the index with the SQL for every text and segment; on the first
    // difference reports the smallest directory that still shows it.
    void compareWithSql(DirectoryIndexTesting::Directory d, const QStringList &texts);
    std::optional<QString> difference(const DirectoryIndex &index, const QString &text, int segment);

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    RecordingErrorSink m_sink;
    int m_file = 0;
};
