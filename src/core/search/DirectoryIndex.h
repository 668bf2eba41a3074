#pragma once

#include "ResultRow.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

class Database;
class LikePattern;
struct RawRows;

// The directory cache held in memory for searching as the user types. It answers
// a search with the same rows in the same order as the search's SQL statements do
// on this engine:
// - LIKE "%text%" folds the 26 ASCII letters only; every other character must
//   match exactly; "%" and "_" in the text are wildcards (LikePattern);
// - a tested expression with a NULL part is NULL and matches nothing;
// - persons without a sort key (none of the three rank tests, or no last name)
//   come first by first name, then ranks 1, 2, 3 by last name and first name,
//   texts compared byte by byte, NULL first; full ties keep the table's order.
//
// Each table keeps one buffer of the tested texts, ASCII-folded, each followed by
// the byte 0xFF, which never occurs in UTF-8, so that a match spans neither two
// texts nor two rows; a person's text that another of its texts holds is left
// out, as it can match only where that one does. Rows are stored sorted as the output needs them, so a
// search is one pass over a buffer. Immutable once loaded; shared by the window
// and the result lists that show its rows.
class DirectoryIndex
{
public:
    enum Table : quint8 { People, Courses, Classes };

    // The rows a search found, as positions in the index, in list order.
    struct Hits
    {
        std::vector<quint32> persons;
        std::vector<quint32> courses;
        std::vector<quint32> classes;

        qsizetype count() const { return qsizetype(persons.size() + courses.size() + classes.size()); }
    };

    // The byte that ends each tested text; it never occurs in UTF-8.
    static constexpr char kEnd = char(0xFF);

    // The statements a load runs, in order (for reports).
    static QString PersonLoadText();
    static QString CourseLoadText();
    static QString ClassLoadText();

    // Reads the three tables in one read transaction. Throws DatabaseException,
    // or InvalidArgumentException for a stored text that is not UTF-8. When
    // cancel becomes true the load stops early and returns null.
    static std::shared_ptr<const DirectoryIndex> Load(Database &db, const std::atomic_bool *cancel = nullptr);

    // True when the index answers this text exactly, the LIKE wildcards "%" and
    // "_" included. Texts with NUL, U+0080 or the code points the engine reads
    // as U+FFFD (U+FFFD, U+FFFE, U+FFFF) are left to the SQL.
    static bool Answers(const QString &text);

    // Runs one search; the text must be one the index answers. A text too long
    // for the engine's LIKE patterns finds nothing, as with the SQL search.
    // A large table is searched in ranges of rows on the machine's cores; the
    // rows found keep the order of one pass.
    Hits Search(const QString &text, int segment) const;
    // A table with fewer rows than twice this is searched in one range (16384
    // unless set; tests set it low to cut small tables into many ranges).
    static void SetMinRowsPerRange(quint32 rows);

    // The cells of a row, as the SQL search builds them.
    ResultRow Row(Table table, quint32 position) const;
    QString RowText(Table table, quint32 position) const;
    QString Detail(Table table, quint32 position) const;
    QString Kind(Table table, quint32 position) const;
    QString Key(Table table, quint32 position) const;

    qsizetype personCount() const { return m_people.count(); }
    qsizetype courseCount() const { return m_courses.count(); }
    qsizetype classCount() const { return m_classes.count(); }
    // Bytes the index holds.
    size_t memoryBytes() const;

    // The UTF-8 text with its ASCII capitals made small, as LIKE compares them.
    static QByteArray Fold(QByteArrayView utf8);
    // One byte of UTF-8 text as Fold leaves it.
    static constexpr char FoldedByte(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }
    // True when needle occurs in haystack, both folded: LIKE "%needle%" for a
    // needle the index answers that has no wildcards.
    static bool FoldedContains(QByteArrayView haystack, QByteArrayView needle);

private:
    // Texts of a table: the tested buffer and the stored cells.
    struct Store
    {
        std::string tested;             // folded tested texts, each ended by 0xFF
        std::vector<quint32> rowStart;  // where each row's tested texts begin; one more at the end
        std::string cells;              // the cells' UTF-8, row after row
        std::vector<quint32> cellStart; // fieldCount offsets per row, one more at the end
        int fieldCount = 0;

        qsizetype count() const { return rowStart.empty() ? 0 : qsizetype(rowStart.size() - 1); }
        QString cell(quint32 row, int field) const;
        size_t memoryBytes() const;
    };

    // What the order of persons needs beside the tested texts: where its last
    // name and display string, as LIKE reads them (up to the first NUL) and
    // folded, lie in the tested texts (the last name in rankTexts when it is
    // apart from them).
    struct PersonRank
    {
        quint32 lastOffset = 0;
        quint32 lastLength = 0;
        quint32 displayOffset = 0;
        quint32 displayLength = 0;
        quint8 flags = 0;
        quint8 role = 0; // the segment whose role filter the row passes; 0 for none
    };
    enum : quint8 { LastNull = 1, DisplayNull = 2, LastHasNul = 4, AnyTested = 8, LastApart = 16 };

    // A person's texts as the index tests them, and what a person takes in
    // each buffer (or where it begins there).
    struct PersonTexts;
    struct PersonBytes
    {
        quint64 tested = 0, cells = 0, rank = 0;
    };

    void loadPersons(Database &db, const std::atomic_bool *cancel);
    // Lays out the persons read, in the order given (row numbers of raw): their
    // tested texts, ranks and cells. Returns each row's stored position.
    std::vector<quint32> layOutPersons(const RawRows &raw, const std::vector<quint32> &order);
    // Where each person, in the order given, begins in each buffer; one more
    // at the end, the buffers' sizes. Throws InvalidArgumentException when a
    // buffer would be too large.
    static std::vector<PersonBytes> personStarts(const RawRows &raw, const std::vector<quint32> &order,
                                                 const std::vector<size_t> &ranges, bool mayHoldNul);
    void sizePersonBuffers(size_t n, const PersonBytes &total);
    // Writes row r of raw, whose texts are t, as the person stored at s.
    void writePerson(const RawRows &raw, quint32 r, const PersonTexts &t, size_t s, const PersonBytes &at);
    // Where the person's last name and display string lie, its flags and
    // role; a last name apart from the tested texts is written at apartAt.
    PersonRank rankOf(const RawRows &raw, quint32 r, const PersonTexts &t, quint32 rowAt, quint32 apartAt);
    void loadTable(Database &db, const QString &sql, Store &store, const std::atomic_bool *cancel);
    // The needle is the folded text; a text with wildcards also comes as its
    // pattern, and is then matched by it.
    int personRank(quint32 row, QByteArrayView needle, const LikePattern *pattern) const;
    void searchPersons(QByteArrayView needle, const LikePattern *pattern, int segment,
                       std::vector<quint32> &out) const;
    static void searchTable(const Store &store, QByteArrayView needle, const LikePattern *pattern,
                            std::vector<quint32> &out);

    Store m_people;
    Store m_courses;
    Store m_classes;
    std::vector<PersonRank> m_rank;
    std::string m_rankTexts; // last names apart from the tested texts
    // Persons by first name (NULL first) and table order: where rows without a
    // sort key go.
    std::vector<quint32> m_byFirstName;
    std::vector<quint32> m_firstNameOrder; // position of each row in m_byFirstName
    // The longest LIKE pattern the engine of the loaded database takes, in bytes.
    int m_likePatternLimit = 0;
};
