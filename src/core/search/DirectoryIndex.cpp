/*
 * Searches an in-memory copy of the directory's people, courses and classes, and reads rows back
 * out of it. Search folds the typed text and builds a LIKE pattern only when the text has
 * wildcards. It then fills a hit list for each table the segment covers: persons grouped by a rank
 * from their last and display names, other tables in row order. Rows are read back by table and
 * position from a Store of packed UTF-8 cells.
 */
#include "DirectoryIndex.h"

#include "DirectorySearch.h"
#include "LikePattern.h"
#include "TableScan.h"

#include <algorithm>
#include <numeric>
#include <optional>

// The index: searching it and reading its rows. Loading is in DirectoryIndexBuild.cpp.

using namespace TableScan;

void DirectoryIndex::SetMinRowsPerRange(quint32 rows)
{
    // Stored atomically in a static member, so one setting is shared by every index.
    s_minRowsPerRange.store(rows);
}

QByteArray DirectoryIndex::Fold(QByteArrayView utf8)
{
    // Each byte is mapped on its own through FoldedByte, so the result has the same length as the
    // input.
    QByteArray out(utf8.data(), utf8.size());
    for (char &c : out)
        c = FoldedByte(c);
    return out;
}

bool DirectoryIndex::FoldedContains(QByteArrayView haystack, QByteArrayView needle)
{
    // An empty needle is found in every text; otherwise find returns the haystack's size when the
    // needle is absent.
    if (needle.isEmpty())
        return true;
    const size_t size = size_t(haystack.size());
    return find(haystack.data(), size, needle.data(), size_t(needle.size()), 0) != size;
}

bool DirectoryIndex::Answers(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.constData());
    const qsizetype n = utf8.size();
    // Walks raw UTF-8 bytes: a NUL anywhere, C2 followed by 80, or EF BF followed by BD or higher
    // makes the answer false; "abc" passes.
    for (qsizetype i = 0; i < n; ++i) {
        switch (p[i]) {
        case 0:
            return false;
        case 0xC2: // U+0080: after "%" the engine scans for its second byte alone
            if (i + 1 < n && p[i + 1] == 0x80)
                return false;
            break;
        case 0xEF: // U+FFFD to U+FFFF all read as U+FFFD
            if (i + 2 < n && p[i + 1] == 0xBF && p[i + 2] >= 0xBD)
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

QString DirectoryIndex::Store::cell(quint32 row, int field) const
{
    // Cells are stored row by row, fieldCount to a row, and cell i ends where cell i+1 starts:
    // with six fields, row 2 field 3 is cell 15.
    const size_t i = size_t(row) * size_t(fieldCount) + size_t(field);
    return QString::fromUtf8(cells.data() + cellStart[i], qsizetype(cellStart[i + 1] - cellStart[i]));
}

size_t DirectoryIndex::Store::memoryBytes() const
{
    // Counts reserved capacity rather than used size.
    return tested.capacity() + cells.capacity() + (rowStart.capacity() + cellStart.capacity()) * sizeof(quint32);
}

size_t DirectoryIndex::memoryBytes() const
{
    return sizeof(*this) + m_people.memoryBytes() + m_courses.memoryBytes() + m_classes.memoryBytes()
        + m_rank.capacity() * sizeof(PersonRank) + m_rankTexts.capacity()
        + (m_byFirstName.capacity() + m_firstNameOrder.capacity()) * sizeof(quint32);
}

int DirectoryIndex::personRank(quint32 row, QByteArrayView needle, const LikePattern *pattern) const
{
    // The result picks a bucket, and buckets are output from 0 upward; 0 covers rows with no last
    // name or no name match. With needle "smith", last name "smith" gives 1, "smithson" gives 2,
    // and a match only in the display name gives 3.
    const PersonRank &rank = m_rank[row];
    // The sort key joins the rank digit to the last name: NULL without one.
    if (rank.flags & LastNull)
        return 0;
    const auto like = [needle, pattern](QByteArrayView text) {
        return pattern ? pattern->Matches(text) : FoldedContains(text, needle);
    };
    // The LastApart flag says whether the last name is read from m_rankTexts or from inside the
    // tested bytes; the offset is into the chosen buffer.
    const char *lastAt = (rank.flags & LastApart ? m_rankTexts.data() : m_people.tested.data()) + rank.lastOffset;
    const QByteArrayView last(lastAt, qsizetype(rank.lastLength));
    // The exact test compares the typed text as it stands, wildcards included.
    if (!(rank.flags & LastHasNul) && last == needle)
        return 1;
    if (like(last))
        return 2;
    const QByteArrayView display(m_people.tested.data() + rank.displayOffset, qsizetype(rank.displayLength));
    if (!(rank.flags & DisplayNull) && like(display))
        return 3;
    return 0;
}

void DirectoryIndex::searchPersons(QByteArrayView needle, const LikePattern *pattern, int segment,
                                   std::vector<quint32> &out) const
{
    const size_t n = size_t(m_people.count());
    // Segment All turns off the role filter; any other segment value is compared with the row's
    // role directly.
    const int role = segment == DirectorySearch::All ? 0 : segment;
    // Each range keeps its rows by rank in row order; the ranges joined in
    // order give each rank's rows in row order, as one pass would.
    struct Found
    {
        std::vector<quint32> ranked[4];
    };
    const std::vector<RowRange> ranges = rangesOf(m_people);
    std::vector<Found> found(ranges.size());
    // Each range fills only found[i], so the ranges share no output.
    onEveryRange(ranges, [&](RowRange range, size_t i) {
        std::vector<quint32> *ranked = found[i].ranked;
        const auto take = [&](quint32 row) {
            if (role && m_rank[row].role != role)
                return;
            ranked[personRank(row, needle, pattern)].push_back(row);
        };
        if (pattern) {
            forEachRowMatching(m_people, *pattern, range, take);
        } else if (needle.isEmpty()) {
            // "%%" matches every tested text that is not NULL.
            for (quint32 row = range.begin; row < range.end; ++row) {
                if (m_rank[row].flags & AnyTested)
                    take(row);
            }
        } else {
            forEachMatchingRow(m_people, needle, range, take);
        }
    });
    std::vector<quint32> ranked[4];
    for (int rank = 0; rank < 4; ++rank) {
        size_t total = 0;
        for (const Found &f : found)
            total += f.ranked[rank].size();
        ranked[rank].reserve(total);
        for (const Found &f : found)
            ranked[rank].insert(ranked[rank].end(), f.ranked[rank].begin(), f.ranked[rank].end());
    }

    // Rows without a sort key come first, by first name.
    std::vector<quint32> &unranked = ranked[0];
    if (unranked.size() > 1) {
        // Sorting costs about k log k for k rows, while the walk below visits all n positions
        // once. With n = 6400, fewer than 100 unranked rows are sorted, and more are picked.
        if (unranked.size() < n / 64) {
            std::sort(unranked.begin(), unranked.end(),
                      [this](quint32 a, quint32 b) { return m_firstNameOrder[a] < m_firstNameOrder[b]; });
        } else {
            // Many: picked out of all rows in first-name order, range by range.
            std::vector<quint8> wanted(n);
            // Rows are marked by number, then the same ranges are reused over positions of
            // m_byFirstName, which lists rows in first-name order.
            for (quint32 row : unranked)
                wanted[row] = 1;
            std::vector<std::vector<quint32>> picked(ranges.size());
            onEveryRange(ranges, [&](RowRange range, size_t i) {
                for (quint32 at = range.begin; at < range.end; ++at) {
                    const quint32 row = m_byFirstName[at];
                    if (wanted[row])
                        picked[i].push_back(row);
                }
            });
            unranked.clear();
            for (const std::vector<quint32> &rows : picked)
                unranked.insert(unranked.end(), rows.begin(), rows.end());
        }
    }
    // Output order: unranked rows by first name, then ranks 1, 2 and 3, each in row order.
    out.clear();
    out.reserve(ranked[0].size() + ranked[1].size() + ranked[2].size() + ranked[3].size());
    for (const auto &rows : ranked)
        out.insert(out.end(), rows.begin(), rows.end());
}

void DirectoryIndex::searchTable(const Store &store, QByteArrayView needle, const LikePattern *pattern,
                                 std::vector<quint32> &out)
{
    const size_t n = size_t(store.count());
    out.clear();
    // Empty text with no wildcards returns every row from 0 to n-1 untested, unlike the persons
    // path, which keeps only rows with a tested text.
    if (needle.isEmpty() && !pattern) {
        out.resize(n);
        std::iota(out.begin(), out.end(), quint32(0));
        return;
    }
    const std::vector<RowRange> ranges = rangesOf(store);
    std::vector<std::vector<quint32>> found(ranges.size());
    onEveryRange(ranges, [&](RowRange range, size_t i) {
        const auto take = [&found, i](quint32 row) { found[i].push_back(row); };
        if (pattern)
            forEachRowMatching(store, *pattern, range, take);
        else
            forEachMatchingRow(store, needle, range, take);
    });
    for (const std::vector<quint32> &rows : found)
        out.insert(out.end(), rows.begin(), rows.end());
}

DirectoryIndex::Hits DirectoryIndex::Search(const QString &text, int segment) const
{
    const QByteArray needle = Fold(text.toUtf8());
    Hits hits;
    // A needle over the pattern limit gives empty hits for every table.
    if (DirectorySearch::PatternTooLong(needle, m_likePatternLimit))
        return hits;
    std::optional<LikePattern> pattern;
    // Without wildcards the folded needle is matched as a plain substring.
    if (LikePattern::HasWildcards(needle))
        pattern.emplace(needle);
    const LikePattern *like = pattern ? &*pattern : nullptr;
    if (DirectorySearch::CoversPersons(segment))
        searchPersons(needle, like, segment, hits.persons);
    if (DirectorySearch::CoversCourses(segment))
        searchTable(m_courses, needle, like, hits.courses);
    if (DirectorySearch::CoversClasses(segment))
        searchTable(m_classes, needle, like, hits.classes);
    return hits;
}

QString DirectoryIndex::RowText(Table table, quint32 position) const
{
    if (table == People) {
        // The first four people fields are joined into one line by PersonText; courses and classes
        // show field 0.
        return DirectorySearch::PersonText(m_people.cell(position, 0), m_people.cell(position, 1),
                                           m_people.cell(position, 2), m_people.cell(position, 3));
    }
    return (table == Courses ? m_courses : m_classes).cell(position, 0);
}

QString DirectoryIndex::Detail(Table table, quint32 position) const
{
    if (table == People)
        return m_people.cell(position, 3);
    return (table == Courses ? m_courses : m_classes).cell(position, 1);
}

QString DirectoryIndex::Kind(Table table, quint32 position) const
{
    // People carry their own kind in field 4; the other two tables have fixed kinds.
    switch (table) {
    case People:
        return m_people.cell(position, 4);
    case Courses:
        return QStringLiteral("course");
    case Classes:
        break;
    }
    return QStringLiteral("class");
}

QString DirectoryIndex::Key(Table table, quint32 position) const
{
    // Keys sit in field 5 for people and in field 2 for courses and classes.
    if (table == People)
        return m_people.cell(position, 5);
    return (table == Courses ? m_courses : m_classes).cell(position, 2);
}

ResultRow DirectoryIndex::Row(Table table, quint32 position) const
{
    return {RowText(table, position), Detail(table, position), Kind(table, position), Key(table, position)};
}
