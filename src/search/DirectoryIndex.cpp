/*
 * Copies the people, courses and classes tables into memory in one read transaction and answers
 * substring searches from that copy. Each table becomes a Store: a "tested" byte string of folded
 * search texts, each ended by kEnd, with per-row offsets, plus a cells arena of shown fields with
 * per-cell offsets. Rows are kept in a stored order fixed at load. A search folds the needle,
 * scans the tested bytes, maps each hit back to its row, and for persons sorts hits into four rank
 * buckets. Row, RowText, Detail, Kind and Key read fields back by stored position.
 */
#include "DirectoryIndex.h"

#include "DirectorySearch.h"

#include "app/Database.h"
#include "app/Exceptions.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A needle made by toUtf8 never holds this byte, so no match can cross from one search text into
// the next.
constexpr char kEnd = char(0xFF); // never occurs in UTF-8
// Marks a NULL column in RawRows lengths, and a row without a value id in valueRanks.
constexpr quint32 kNull = 0xFFFFFFFFu;

// Column 0 of each load query is id, used only for ORDER BY. readRows skips it, so the Column
// enums below count from the column after it.
const QString kPersonLoad = QStringLiteral(
    "SELECT id, first_name, last_name, preferred_name, email_1, current_grade, role, person_pk, display_string "
    "FROM people ORDER BY id");
const QString kCourseLoad =
    QStringLiteral("SELECT id, display_string, course_id, internal_course_id FROM courses ORDER BY id");
const QString kClassLoad = QStringLiteral("SELECT id, display_string, description, class_pk FROM classes ORDER BY id");

// Where needle occurs in data at or after from; size when nowhere. Needle is not
// empty. A first-and-last-byte filter picks the places worth comparing.
size_t find(const char *data, size_t size, const char *needle, size_t length, size_t from)
{
    if (length > size)
        return size;
    size_t i = from;
#if defined(__SSE2__)
    // Tests 16 candidate starts at once. Bit k of mask is set where the needle's first byte is at
    // i+k and its last byte is at i+k+length-1.
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[length - 1]);
    // Runs only while the second load, 16 bytes from i+length-1, stays inside data. The tail is
    // left to the plain loop below.
    while (i + length - 1 + 16 <= size) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + length - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask) {
            // The lowest set bit comes first, so hits are found in ascending position and the
            // leftmost one is returned.
            const size_t at = i + size_t(std::countr_zero(mask));
            // The first and last bytes already matched, so only the length-2 bytes between them
            // are compared. Needles of one or two bytes need no compare at all.
            if (length <= 2 || std::memcmp(data + at + 1, needle + 1, length - 2) == 0)
                return at;
            mask &= mask - 1;
        }
        i += 16;
    }
#endif
    // Handles the tail after the SSE2 loop, or the whole search without SSE2. memchr looks for the
    // first byte only among the places where a full needle still fits.
    while (i + length <= size) {
        const void *hit = std::memchr(data + i, needle[0], size - length + 1 - i);
        if (!hit)
            return size;
        const size_t at = size_t(static_cast<const char *>(hit) - data);
        if (std::memcmp(data + at, needle, length) == 0)
            return at;
        i = at + 1;
    }
    return size;
}

// Calls take(row) once for each row of the store, in row order, whose tested
// texts hold needle (not empty). A match never spans two rows: every row's
// texts end in a byte that UTF-8 never holds.
template <typename Store, typename Take>
void forEachMatchingRow(const Store &store, QByteArrayView needle, Take take)
{
    const quint32 n = quint32(store.count());
    const char *data = store.tested.data();
    const size_t size = store.tested.size();
    const quint32 *starts = store.rowStart.data();
    size_t from = 0;
    quint32 row = 0;
    for (;;) {
        const size_t at = find(data, size, needle.data(), size_t(needle.size()), from);
        if (at == size)
            break;
        // The row holding the match: most often the next one or so.
        while (row + 1 < n && starts[row + 1] <= at) {
            if (row + 2 < n && starts[row + 2] <= at)
                row = quint32(std::upper_bound(starts + row + 2, starts + n, quint32(at)) - starts - 1);
            else
                ++row;
        }
        take(row);
        // Resumes at the next row's start, so a row with several hits is taken once. starts[n] is
        // the end sentinel, so row + 1 is always in range.
        from = starts[row + 1];
    }
}

// Lowers only ASCII A to Z. Every byte of a multi-byte UTF-8 sequence is 0x80 or above, so
// non-ASCII letters keep their case.
void appendFolded(std::string &out, std::string_view text)
{
    const size_t start = out.size();
    out.append(text);
    for (size_t i = start; i < out.size(); ++i) {
        const char c = out[i];
        if (c >= 'A' && c <= 'Z')
            out[i] = char(c + ('a' - 'A'));
    }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more;
        unsigned min;
        unsigned code;
        // The lead byte gives the number of continuation bytes, the smallest code point that
        // length may hold, and its payload bits. Stray continuation bytes and lead bytes from 0xF8
        // up fail.
        if ((c & 0xE0) == 0xC0) {
            more = 1, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, min = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        // There must be more bytes after the lead byte. With more=2 and only two bytes left, end -
        // p is 2, so the text fails.
        if (end - p <= more)
            return false;
        for (int k = 1; k <= more; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[k] & 0x3F);
        }
        // The length's minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
        // Surrogates and values past U+10FFFF also fail.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

// Texts compared as the engine's BINARY collation does: bytes, then length.
int compareBytes(std::string_view a, std::string_view b)
{
    // On a shared prefix the shorter text comes first, so "ab" sorts before "abc".
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0)
        return c;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The rows as read: every column's bytes in one arena.
struct RawRows
{
    std::string arena;
    std::vector<quint32> offsets; // per row and column; the length follows
    std::vector<quint32> lengths; // kNull for NULL
    int columns = 0;

    qsizetype count() const { return columns ? qsizetype(offsets.size() / size_t(columns)) : 0; }
    bool isNull(size_t row, int column) const { return lengths[row * size_t(columns) + size_t(column)] == kNull; }
    std::string_view bytes(size_t row, int column) const
    {
        const size_t i = row * size_t(columns) + size_t(column);
        return lengths[i] == kNull ? std::string_view() : std::string_view(arena.data() + offsets[i], lengths[i]);
    }
};

// For each row, the rank of its value in the column among the column's distinct
// values in byte order: 0 for NULL, 1 for the smallest value, and so on. Rows
// then sort by integers, most names being shared by many rows.
std::vector<quint32> valueRanks(const RawRows &rows, int column)
{
    // Gives each distinct value an id in first-seen order, sorts the ids by bytes, then maps each
    // row's id to a 1-based rank. The values b, a, NULL, b give the ranks 2, 1, 0, 2.
    const size_t n = size_t(rows.count());
    // Keys are views into rows.arena and are valid only while rows is alive and unchanged.
    std::unordered_map<std::string_view, quint32> ids;
    ids.reserve(n / 4 + 16);
    std::vector<std::string_view> distinct;
    std::vector<quint32> idOf(n, kNull);
    for (size_t r = 0; r < n; ++r) {
        if (rows.isNull(r, column))
            continue;
        const auto [at, added] = ids.try_emplace(rows.bytes(r, column), quint32(distinct.size()));
        if (added)
            distinct.push_back(at->first);
        idOf[r] = at->second;
    }
    std::vector<quint32> byValue(distinct.size());
    for (size_t i = 0; i < byValue.size(); ++i)
        byValue[i] = quint32(i);
    std::sort(byValue.begin(), byValue.end(),
              [&distinct](quint32 a, quint32 b) { return compareBytes(distinct[a], distinct[b]) < 0; });
    std::vector<quint32> rankOfId(distinct.size());
    for (size_t i = 0; i < byValue.size(); ++i)
        rankOfId[byValue[i]] = quint32(i + 1);
    std::vector<quint32> ranks(n, 0);
    for (size_t r = 0; r < n; ++r) {
        if (idOf[r] != kNull)
            ranks[r] = rankOfId[idOf[r]];
    }
    return ranks;
}

// Row numbers sorted by key, then by row number (table order).
std::vector<quint32> sortedRows(const std::vector<quint64> &keys)
{
    std::vector<std::pair<quint64, quint32>> pairs(keys.size());
    for (size_t r = 0; r < keys.size(); ++r)
        pairs[r] = {keys[r], quint32(r)};
    // std::sort is not stable, but the row number in each pair breaks ties, so equal keys keep
    // table order.
    std::sort(pairs.begin(), pairs.end());
    std::vector<quint32> rows(keys.size());
    for (size_t i = 0; i < pairs.size(); ++i)
        rows[i] = pairs[i].second;
    return rows;
}

// Reads every row of the statement, columns 1 to the last (column 0 is the key,
// whose order the statement keeps). False when cancelled.
bool readRows(Statement &statement, RawRows &rows, const std::atomic_bool *cancel)
{
    // rows.columns leaves out the key column. Its value is never stored; only the order it gave
    // the rows is kept.
    rows.columns = statement.columnCount() - 1;
    size_t n = 0;
    while (statement.step()) {
        // The cancel flag is read once every 4096 rows. A cancel returns false with rows partly
        // filled, and the callers then drop them.
        if (cancel && (++n & 4095) == 0 && cancel->load())
            return false;
        for (int c = 1; c <= rows.columns; ++c) {
            const QByteArrayView value = statement.utf8(c);
            // A null view is recorded as NULL with kNull. A non-null view of zero length is an
            // empty text.
            if (value.isNull()) {
                rows.offsets.push_back(0);
                rows.lengths.push_back(kNull);
            } else {
                rows.offsets.push_back(quint32(rows.arena.size()));
                rows.lengths.push_back(quint32(value.size()));
                rows.arena.append(value.data(), size_t(value.size()));
            }
            // Offsets are quint32, so the arena is capped below 4 GiB. The check runs after every
            // column is appended.
            if (rows.arena.size() > 0xF0000000u)
                throw InvalidArgumentException(QStringLiteral("The directory is too large to hold in memory."));
        }
    }
    return true;
}

void requireUtf8(std::string_view text)
{
    if (!isUtf8(text))
        throw InvalidArgumentException(QStringLiteral("A stored name is not UTF-8 text."));
}

// Appends the tested text of an expression of parts joined as SQL's || joins
// them: nothing when a part is NULL; otherwise the parts up to the first NUL
// (where LIKE stops reading), folded, and the end byte.
void appendTested(std::string &out, std::initializer_list<std::pair<std::string_view, bool>> parts)
{
    // A NULL part makes the whole joined text NULL, which LIKE never matches. In that case neither
    // bytes nor an end byte are added.
    for (const auto &[text, null] : parts) {
        if (null)
            return;
    }
    for (const auto &[text, null] : parts) {
        // Cuts at the first NUL and drops every later part. Parts "ab\0c", " " and "x" test as
        // "ab".
        const size_t nul = text.find('\0');
        appendFolded(out, text.substr(0, nul));
        if (nul != std::string_view::npos)
            break;
    }
    // Every non-NULL text adds at least this byte. loadPersons relies on this to tell from a grown
    // tested string that some text was not NULL.
    out.push_back(kEnd);
}

} // namespace

QString DirectoryIndex::PersonLoadText()
{
    return kPersonLoad;
}

QString DirectoryIndex::CourseLoadText()
{
    return kCourseLoad;
}

QString DirectoryIndex::ClassLoadText()
{
    return kClassLoad;
}

// Folds the needle the same way appendFolded folds the tested texts, so the match ignores ASCII
// case only.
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
    // An empty needle is in every text. find needs at least one byte, since it reads needle[0].
    if (needle.isEmpty())
        return true;
    const size_t size = size_t(haystack.size());
    return find(haystack.data(), size, needle.data(), size_t(needle.size()), 0) != size;
}

bool DirectoryIndex::Answers(const QString &text)
{
    // Scans the UTF-8 bytes for what this index would read differently from the engine: LIKE
    // wildcards, NUL, and the two sequences noted below. False means this index cannot answer the
    // text.
    const QByteArray utf8 = text.toUtf8();
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.constData());
    const qsizetype n = utf8.size();
    for (qsizetype i = 0; i < n; ++i) {
        switch (p[i]) {
        case '%':
        case '_':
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
    // cellStart holds fieldCount entries per row plus one end entry, so cell i ends where cell i+1
    // begins.
    const size_t i = size_t(row) * size_t(fieldCount) + size_t(field);
    return QString::fromUtf8(cells.data() + cellStart[i], qsizetype(cellStart[i + 1] - cellStart[i]));
}

size_t DirectoryIndex::Store::memoryBytes() const
{
    // Adds capacities, not sizes, so reserved but unused space is counted too.
    return tested.capacity() + cells.capacity() + (rowStart.capacity() + cellStart.capacity()) * sizeof(quint32);
}

size_t DirectoryIndex::memoryBytes() const
{
    return sizeof(*this) + m_people.memoryBytes() + m_courses.memoryBytes() + m_classes.memoryBytes()
        + m_rank.capacity() * sizeof(PersonRank) + m_rankTexts.capacity()
        + (m_byFirstName.capacity() + m_firstNameOrder.capacity()) * sizeof(quint32);
}

std::shared_ptr<const DirectoryIndex> DirectoryIndex::Load(Database &db, const std::atomic_bool *cancel)
{
    auto index = std::shared_ptr<DirectoryIndex>(new DirectoryIndex);
    // One read transaction: the three tables as one moment saw them.
    db.execute(QStringLiteral("BEGIN"));
    try {
        index->loadPersons(db, cancel);
        // A cancel stops the later table loads, yet the transaction still commits. The partly
        // built index is then dropped below.
        if (!(cancel && cancel->load()))
            index->loadTable(db, kCourseLoad, index->m_courses, cancel);
        if (!(cancel && cancel->load()))
            index->loadTable(db, kClassLoad, index->m_classes, cancel);
        db.execute(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            db.execute(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
    // Null tells the caller the load was cancelled. A complete load is handed out read-only.
    if (cancel && cancel->load())
        return nullptr;
    return index;
}

void DirectoryIndex::loadPersons(Database &db, const std::atomic_bool *cancel)
{
    // Positions after readRows drops column 0: First is first_name and Display is display_string.
    enum Column { First, Last, Preferred, Email, Grade, Role, Key, Display };
    RawRows raw;
    {
        Statement statement = db.prepare(kPersonLoad);
        if (!readRows(statement, raw, cancel))
            return;
    }
    // Only the four columns that feed the search texts must be UTF-8. One bad value fails the
    // whole load.
    const size_t n = size_t(raw.count());
    for (size_t r = 0; r < n; ++r) {
        for (int c : {First, Last, Preferred, Display})
            requireUtf8(raw.bytes(r, c));
    }

    // Stored order: by last name, first name (NULL first) and table order;
    // persons without a last name last, as they never have a sort key.
    const std::vector<quint32> lastRanks = valueRanks(raw, Last);
    const std::vector<quint32> firstRanks = valueRanks(raw, First);
    std::vector<quint64> keys(n);
    for (size_t r = 0; r < n; ++r) {
        // A missing last name gets a rank above every real one, so such persons sort last. Last
        // rank 3 and first rank 5 give the key (3 << 32) | 5.
        const quint64 last = lastRanks[r] == 0 ? 0xFFFFFFFFull : lastRanks[r];
        keys[r] = (last << 32) | firstRanks[r];
    }
    const std::vector<quint32> byLast = sortedRows(keys);

    // Six cells per person: first, last, preferred, email, grade-or-role and key.
    m_people.fieldCount = 6;
    m_people.rowStart.reserve(n + 1);
    m_people.cellStart.reserve(n * 6 + 1);
    // A size guess for five search texts per person. The strings grow past it if needed and are
    // shrunk to fit at the end.
    m_people.tested.reserve(raw.arena.size() * 2);
    m_people.cells.reserve(raw.arena.size());
    m_rank.resize(n);
    m_rankTexts.reserve(raw.arena.size() / 2);
    std::vector<quint32> storedAt(n);
    // s is the stored position and r the row as read. storedAt maps r back to s, so the first-name
    // order can later be given in stored positions.
    for (size_t s = 0; s < n; ++s) {
        const quint32 r = byLast[s];
        storedAt[r] = quint32(s);
        const auto part = [&raw, r](int column) {
            return std::pair<std::string_view, bool>(raw.bytes(r, column), raw.isNull(r, column));
        };
        const std::string_view comma(", ", 2);
        const std::string_view blank(" ", 1);
        std::string &tested = m_people.tested;
        const size_t rowStart = tested.size();
        m_people.rowStart.push_back(quint32(rowStart));
        // Five search texts per person: "first last", "preferred last", "last, first", "last,
        // preferred" and the display string. Each is left out when any of its parts is NULL.
        appendTested(tested, {part(First), {blank, false}, part(Last)});
        appendTested(tested, {part(Preferred), {blank, false}, part(Last)});
        appendTested(tested, {part(Last), {comma, false}, part(First)});
        appendTested(tested, {part(Last), {comma, false}, part(Preferred)});
        appendTested(tested, {part(Display)});

        // The rank inputs are folded copies of the last name and the display string, each cut at
        // any NUL and stored back to back from rank.offset.
        PersonRank &rank = m_rank[s];
        rank.offset = quint32(m_rankTexts.size());
        const std::string_view last = raw.bytes(r, Last);
        const std::string_view display = raw.bytes(r, Display);
        const std::string_view lastRead = last.substr(0, last.find('\0'));
        const std::string_view displayRead = display.substr(0, display.find('\0'));
        appendFolded(m_rankTexts, lastRead);
        appendFolded(m_rankTexts, displayRead);
        rank.lastLength = quint32(lastRead.size());
        rank.displayLength = quint32(displayRead.size());
        // LastHasNul marks a last name cut at a NUL, which keeps personRank from granting an exact
        // match. AnyTested is set when at least one search text was not NULL.
        rank.flags = (raw.isNull(r, Last) ? LastNull : 0) | (raw.isNull(r, Display) ? DisplayNull : 0)
            | (lastRead.size() != last.size() ? LastHasNul : 0) | (tested.size() != rowStart ? AnyTested : 0);
        if (!raw.isNull(r, Role)) {
            const std::string_view role = raw.bytes(r, Role);
            // Role texts other than these four give 0.
            rank.role = role == "facstaff" ? DirectorySearch::FacStaff
                : role == "students"       ? DirectorySearch::Students
                : role == "parents"        ? DirectorySearch::Parents
                : role == "alumni"         ? DirectorySearch::Alumni
                                           : 0;
        }

        std::string &cells = m_people.cells;
        for (int c : {First, Last, Preferred, Email}) {
            m_people.cellStart.push_back(quint32(cells.size()));
            cells.append(raw.bytes(r, c));
        }
        m_people.cellStart.push_back(quint32(cells.size()));
        // The kind cell holds the grade, or the role when the grade is empty or NULL, since a NULL
        // column reads as an empty view.
        cells.append(raw.bytes(r, Grade).empty() ? raw.bytes(r, Role) : raw.bytes(r, Grade));
        m_people.cellStart.push_back(quint32(cells.size()));
        cells.append(raw.bytes(r, Key));
    }
    // End sentinels: rowStart and cellStart each get one entry past the last row.
    // forEachMatchingRow and cell rely on these entries.
    m_people.rowStart.push_back(quint32(m_people.tested.size()));
    m_people.cellStart.push_back(quint32(m_people.cells.size()));
    if (m_people.tested.size() > 0xF0000000u || m_people.cells.size() > 0xF0000000u)
        throw InvalidArgumentException(QStringLiteral("The directory is too large to hold in memory."));

    // Where persons without a sort key go: by first name (NULL first), then
    // table order.
    for (size_t r = 0; r < n; ++r)
        keys[r] = firstRanks[r];
    const std::vector<quint32> byFirst = sortedRows(keys);
    m_byFirstName.resize(n);
    m_firstNameOrder.resize(n);
    // m_byFirstName lists stored positions in first-name order. m_firstNameOrder is its inverse:
    // for each stored position, its place in that list.
    for (size_t i = 0; i < n; ++i) {
        const quint32 stored = storedAt[byFirst[i]];
        m_byFirstName[i] = stored;
        m_firstNameOrder[stored] = quint32(i);
    }
    m_people.tested.shrink_to_fit();
    m_people.cells.shrink_to_fit();
    m_rankTexts.shrink_to_fit();
}

void DirectoryIndex::loadTable(Database &db, const QString &sql, Store &store, const std::atomic_bool *cancel)
{
    // Columns after the key: display string, detail, record key.
    enum Column { Display, Detail, Key };
    RawRows raw;
    {
        Statement statement = db.prepare(sql);
        if (!readRows(statement, raw, cancel))
            return;
    }
    const size_t n = size_t(raw.count());
    // A NULL display string matches no pattern: such rows are never listed.
    std::vector<quint32> order;
    order.reserve(n);
    for (size_t r = 0; r < n; ++r) {
        if (!raw.isNull(r, Display)) {
            requireUtf8(raw.bytes(r, Display));
            order.push_back(quint32(r));
        }
    }
    const std::vector<quint32> ranks = valueRanks(raw, Display);
    // Sorted by display rank, then table order. NULL displays were left out above, so rank 0 never
    // occurs here.
    std::sort(order.begin(), order.end(),
              [&ranks](quint32 a, quint32 b) { return ranks[a] != ranks[b] ? ranks[a] < ranks[b] : a < b; });
    store.fieldCount = 3;
    store.rowStart.reserve(order.size() + 1);
    store.cellStart.reserve(order.size() * 3 + 1);
    for (quint32 r : order) {
        store.rowStart.push_back(quint32(store.tested.size()));
        // A course or class has one search text, its display string, which is never NULL here.
        appendTested(store.tested, {{raw.bytes(r, Display), false}});
        // Three cells per row, read back as fields 0, 1 and 2 by RowText, Detail and Key.
        for (int c : {Display, Detail, Key}) {
            store.cellStart.push_back(quint32(store.cells.size()));
            store.cells.append(raw.bytes(r, c));
        }
    }
    store.rowStart.push_back(quint32(store.tested.size()));
    store.cellStart.push_back(quint32(store.cells.size()));
}

int DirectoryIndex::personRank(quint32 row, QByteArrayView needle) const
{
    const PersonRank &rank = m_rank[row];
    // The sort key joins the rank digit to the last name: NULL without one.
    if (rank.flags & LastNull)
        return 0;
    const QByteArrayView last(m_rankTexts.data() + rank.offset, qsizetype(rank.lastLength));
    // Rank 1 needs the whole folded last name to equal the needle, and a name cut at a NUL never
    // qualifies. For needle "lee", "Lee" ranks 1, "Leeds" ranks 2, and a person whose display
    // string alone holds "lee" ranks 3.
    if (!(rank.flags & LastHasNul) && last == needle)
        return 1;
    if (FoldedContains(last, needle))
        return 2;
    const QByteArrayView display(m_rankTexts.data() + rank.offset + rank.lastLength, qsizetype(rank.displayLength));
    if (!(rank.flags & DisplayNull) && FoldedContains(display, needle))
        return 3;
    // Rank 0 covers a missing last name, or no hit in the last name or display string.
    // searchPersons puts these rows first.
    return 0;
}

void DirectoryIndex::searchPersons(QByteArrayView needle, int segment, std::vector<quint32> &out) const
{
    const size_t n = size_t(m_people.count());
    // Any segment other than All is compared directly with rank.role.
    const int role = segment == DirectorySearch::All ? 0 : segment;
    std::vector<quint32> ranked[4];
    const auto take = [&](quint32 row) {
        if (role && m_rank[row].role != role)
            return;
        // ranked[0] to ranked[3] are buckets by rank. Rows arrive in stored order, so buckets 1 to
        // 3 stay in last-name order.
        ranked[personRank(row, needle)].push_back(row);
    };
    if (needle.isEmpty()) {
        // "%%" matches every tested text that is not NULL.
        for (quint32 row = 0; row < n; ++row) {
            // AnyTested picks the persons with at least one non-NULL search text.
            if (m_rank[row].flags & AnyTested)
                take(row);
        }
    } else {
        forEachMatchingRow(m_people, needle, take);
    }

    // Rows without a sort key come first, by first name.
    std::vector<quint32> &unranked = ranked[0];
    if (unranked.size() > 1) {
        // With few unranked rows, sorts them by first-name place. With many, marks them and walks
        // m_byFirstName once, linear in n. For n=1600 the switch is at 100 rows.
        if (unranked.size() < n / 16) {
            std::sort(unranked.begin(), unranked.end(),
                      [this](quint32 a, quint32 b) { return m_firstNameOrder[a] < m_firstNameOrder[b]; });
        } else {
            std::vector<bool> found(n);
            for (quint32 row : unranked)
                found[row] = true;
            unranked.clear();
            for (quint32 row : m_byFirstName) {
                if (found[row])
                    unranked.push_back(row);
            }
        }
    }
    out.clear();
    out.reserve(ranked[0].size() + ranked[1].size() + ranked[2].size() + ranked[3].size());
    // Output order: bucket 0, then exact last-name hits, then last-name contains, then
    // display-string hits.
    for (const auto &rows : ranked)
        out.insert(out.end(), rows.begin(), rows.end());
}

void DirectoryIndex::searchTable(const Store &store, QByteArrayView needle, std::vector<quint32> &out)
{
    const size_t n = size_t(store.count());
    out.clear();
    // An empty needle lists every stored row. Rows with a NULL display were dropped at load, so
    // every remaining row matches "%%".
    if (needle.isEmpty()) {
        out.resize(n);
        for (size_t row = 0; row < n; ++row)
            out[row] = quint32(row);
        return;
    }
    forEachMatchingRow(store, needle, [&out](quint32 row) { out.push_back(row); });
}

DirectoryIndex::Hits DirectoryIndex::Search(const QString &text, int segment) const
{
    // Folding the needle like the tested texts makes the match ignore ASCII case only.
    const QByteArray needle = Fold(text.toUtf8());
    Hits hits;
    // A segment may cover persons, courses and classes at once. Each hit list holds stored
    // positions.
    if (DirectorySearch::CoversPersons(segment))
        searchPersons(needle, segment, hits.persons);
    if (DirectorySearch::CoversCourses(segment))
        searchTable(m_courses, needle, hits.courses);
    if (DirectorySearch::CoversClasses(segment))
        searchTable(m_classes, needle, hits.classes);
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
    // Persons give their grade-or-role cell. Courses and classes have fixed kinds.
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
    // position must be a stored position of this index's table, as Search returns it.
    return {RowText(table, position), Detail(table, position), Kind(table, position), Key(table, position)};
}
