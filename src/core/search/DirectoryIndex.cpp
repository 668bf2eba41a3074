#include "DirectoryIndex.h"

#include "DirectorySearch.h"
#include "LikePattern.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <optional>

#include <QThreadPool>
#include <QtConcurrentMap>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The index: searching it and reading its rows. Loading is in DirectoryIndexBuild.cpp.

namespace {

constexpr char kEnd = char(0xFF); // ends each tested text

// Calls visit(at) for each place at or after from where needle (not empty)
// occurs in data, in order. visit returns where to go on from: a place after
// at, or size (or more) to stop. A first-and-last-byte filter picks the places
// worth comparing, sixteen bytes at a time; places in the same sixteen bytes
// are visited without starting over.
template <typename Visit>
void scan(const char *data, size_t size, const char *needle, size_t length, size_t from, Visit visit)
{
    if (length > size)
        return;
    size_t i = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[length - 1]);
    while (i + length - 1 + 16 <= size) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + length - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        size_t next = i + 16;
        while (mask) {
            const size_t at = i + size_t(std::countr_zero(mask));
            mask &= mask - 1;
            if (length > 2 && std::memcmp(data + at + 1, needle + 1, length - 2) != 0)
                continue;
            const size_t on = visit(at);
            if (on >= size)
                return;
            if (on >= i + 16) {
                next = on;
                break;
            }
            // Places before where to go on from are skipped.
            mask &= ~0u << (on - i);
        }
        i = next;
    }
#endif
    while (i + length <= size) {
        const void *hit = std::memchr(data + i, needle[0], size - length + 1 - i);
        if (!hit)
            return;
        const size_t at = size_t(static_cast<const char *>(hit) - data);
        if (std::memcmp(data + at, needle, length) != 0) {
            i = at + 1;
            continue;
        }
        i = visit(at);
        if (i >= size)
            return;
    }
}

// Where needle (not empty) occurs in data at or after from; size when nowhere.
size_t find(const char *data, size_t size, const char *needle, size_t length, size_t from)
{
    size_t found = size;
    scan(data, size, needle, length, from, [&found, size](size_t at) {
        found = at;
        return size;
    });
    return found;
}

// Rows [begin, end) of a table, searched as one piece of work.
struct RowRange
{
    quint32 begin = 0;
    quint32 end = 0;
};

// Splits a table's rows into ranges of about equal tested bytes, for searching
// them on the machine's cores; a small table is one range. Ranges start at row
// starts, and no match spans two rows, so a match is never cut.
std::atomic<quint32> s_minRowsPerRange{16384}; // below this, threads cost more than they save

template <typename Store>
std::vector<RowRange> rangesOf(const Store &store)
{
    const quint32 n = quint32(store.count());
    const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    // Several ranges a thread, so that a core slowed by other work holds up little.
    const quint32 wanted = std::min<quint32>(quint32(threads) * 4, n / std::max(1u, s_minRowsPerRange.load()));
    if (wanted <= 1)
        return {RowRange{0, n}};
    std::vector<RowRange> ranges;
    ranges.reserve(wanted);
    const quint32 *starts = store.rowStart.data();
    const quint64 bytes = starts[n];
    quint32 begin = 0;
    for (quint32 i = 1; i <= wanted && begin < n; ++i) {
        quint32 end = n;
        if (i < wanted) {
            const quint32 target = quint32(bytes * i / wanted);
            end = quint32(std::lower_bound(starts + begin, starts + n, target) - starts);
        }
        if (end > begin) {
            ranges.push_back({begin, end});
            begin = end;
        }
    }
    return ranges;
}

// Runs work(range, i) for every range, on the machine's cores and the calling
// thread, and returns when all are done.
template <typename Work>
void onEveryRange(const std::vector<RowRange> &ranges, Work work)
{
    if (ranges.size() == 1) {
        work(ranges[0], size_t(0));
        return;
    }
    std::vector<size_t> order(ranges.size());
    std::iota(order.begin(), order.end(), size_t(0));
    QtConcurrent::blockingMap(order, [&ranges, &work](size_t i) { work(ranges[i], i); });
}

// Calls take(row) once for each row of the range, in row order, whose tested
// texts hold needle (not empty) at a place where accept(place) says so. A
// match never spans two rows: every row's texts end in a byte that UTF-8
// never holds.
template <typename Store, typename Accept, typename Take>
void forEachRowWith(const Store &store, QByteArrayView needle, RowRange range, Accept accept, Take take)
{
    const quint32 n = range.end;
    const char *data = store.tested.data();
    const quint32 *starts = store.rowStart.data();
    const size_t size = starts[range.end];
    quint32 row = range.begin;
    scan(data, size, needle.data(), size_t(needle.size()), starts[range.begin], [&](size_t at) -> size_t {
        if (!accept(at))
            return at + 1;
        // The row holding the match: most often the next one or so.
        while (row + 1 < n && starts[row + 1] <= at) {
            if (row + 2 < n && starts[row + 2] <= at)
                row = quint32(std::upper_bound(starts + row + 2, starts + n, quint32(at)) - starts - 1);
            else
                ++row;
        }
        take(row);
        // On from the next row.
        return starts[row + 1];
    });
}

// The same for every place where needle occurs.
template <typename Store, typename Take>
void forEachMatchingRow(const Store &store, QByteArrayView needle, RowRange range, Take take)
{
    forEachRowWith(store, needle, range, [](size_t) { return true; }, take);
}

// Calls take(row) once for each row of the range, in row order, one of whose
// tested texts matches the pattern.
template <typename Store, typename Take>
void forEachRowMatching(const Store &store, const LikePattern &pattern, RowRange range, Take take)
{
    const char *data = store.tested.data();
    const quint32 *starts = store.rowStart.data();
    const auto test = [&](quint32 row) {
        const char *text = data + starts[row];
        const char *end = data + starts[row + 1];
        while (text < end) {
            const char *textEnd = static_cast<const char *>(std::memchr(text, kEnd, size_t(end - text)));
            if (pattern.Matches(QByteArrayView(text, textEnd - text))) {
                take(row);
                return;
            }
            text = textEnd + 1;
        }
    };
    if (pattern.IsOnePiece() && !pattern.Anchor().isEmpty()) {
        // One piece: tried where its anchor occurs, over the whole range at
        // once, as a text without wildcards is.
        forEachRowWith(
            store, pattern.Anchor(), range,
            [&pattern, data, size = size_t(starts[range.end])](size_t at) {
                return pattern.MatchesAround(data, size, at, kEnd);
            },
            take);
        return;
    }
    const QByteArrayView literal = pattern.LongestLiteral();
    if (!literal.isEmpty()) {
        // Only rows that hold the pattern's longest literal can match.
        forEachMatchingRow(store, literal, range, test);
        return;
    }
    for (quint32 row = range.begin; row < range.end; ++row)
        test(row);
}

} // namespace

void DirectoryIndex::SetMinRowsPerRange(quint32 rows)
{
    s_minRowsPerRange.store(rows);
}

QByteArray DirectoryIndex::Fold(QByteArrayView utf8)
{
    QByteArray out(utf8.data(), utf8.size());
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    }
    return out;
}

bool DirectoryIndex::FoldedContains(QByteArrayView haystack, QByteArrayView needle)
{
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
    const size_t i = size_t(row) * size_t(fieldCount) + size_t(field);
    return QString::fromUtf8(cells.data() + cellStart[i], qsizetype(cellStart[i + 1] - cellStart[i]));
}

size_t DirectoryIndex::Store::memoryBytes() const
{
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
    const PersonRank &rank = m_rank[row];
    // The sort key joins the rank digit to the last name: NULL without one.
    if (rank.flags & LastNull)
        return 0;
    const auto like = [needle, pattern](QByteArrayView text) {
        return pattern ? pattern->Matches(text) : FoldedContains(text, needle);
    };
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
    const int role = segment == DirectorySearch::All ? 0 : segment;
    // Each range keeps its rows by rank in row order; the ranges joined in
    // order give each rank's rows in row order, as one pass would.
    struct Found
    {
        std::vector<quint32> ranked[4];
    };
    const std::vector<RowRange> ranges = rangesOf(m_people);
    std::vector<Found> found(ranges.size());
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
        if (unranked.size() < n / 64) {
            std::sort(unranked.begin(), unranked.end(),
                      [this](quint32 a, quint32 b) { return m_firstNameOrder[a] < m_firstNameOrder[b]; });
        } else {
            // Many: picked out of all rows in first-name order, range by range.
            std::vector<quint8> wanted(n);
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
    if (DirectorySearch::PatternTooLong(needle, m_likePatternLimit))
        return hits;
    std::optional<LikePattern> pattern;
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
    if (table == People)
        return m_people.cell(position, 5);
    return (table == Courses ? m_courses : m_classes).cell(position, 2);
}

ResultRow DirectoryIndex::Row(Table table, quint32 position) const
{
    return {RowText(table, position), Detail(table, position), Kind(table, position), Key(table, position)};
}
