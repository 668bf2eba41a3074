#include "DirectoryIndex.h"

#include "DirectorySearch.h"
#include "RawRows.h"

#include "core/errors/Exceptions.h"
#include "core/storage/Database.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrentMap>
#include <QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <string_view>

// Loading the index: the directory tables read in one pass and laid out for searching.

namespace {

constexpr char kEnd = char(0xFF); // never occurs in UTF-8

const QString kPersonLoad = QStringLiteral(
    "SELECT id, first_name, last_name, preferred_name, email_1, current_grade, role, person_pk, display_string "
    "FROM people ORDER BY id");
const QString kPersonRangeLoad = QStringLiteral(
    "SELECT id, first_name, last_name, preferred_name, email_1, current_grade, role, person_pk, display_string "
    "FROM people WHERE id >= ?1 AND id < ?2 ORDER BY id");
const QString kCourseLoad =
    QStringLiteral("SELECT id, display_string, course_id, internal_course_id FROM courses ORDER BY id");
const QString kClassLoad = QStringLiteral("SELECT id, display_string, description, class_pk FROM classes ORDER BY id");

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
        if ((c & 0xE0) == 0xC0) {
            more = 1, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, min = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= more)
            return false;
        for (int k = 1; k <= more; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[k] & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += more + 1;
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
// (where LIKE stops reading), folded, and the end byte. mayHoldNul false
// promises that no part holds a NUL.
void appendTested(std::string &out, std::initializer_list<std::pair<std::string_view, bool>> parts, bool mayHoldNul)
{
    for (const auto &[text, null] : parts) {
        if (null)
            return;
    }
    for (const auto &[text, null] : parts) {
        const size_t nul = mayHoldNul ? text.find('\0') : std::string_view::npos;
        appendFolded(out, text.substr(0, nul));
        if (nul != std::string_view::npos)
            break;
    }
    out.push_back(kEnd);
}

// The person load's columns after the key; named where a function opens it.
namespace PersonColumn {
enum : int { First, Last, Preferred, Email, Grade, Role, RecordKey, Display };
} // namespace PersonColumn

// Joins the parts' rows into raw, in the parts' order, copying them on the
// machine's cores.
void joinRows(RawRows &raw, std::vector<RawRows> &parts)
{
    std::vector<quint64> arenaAt(parts.size() + 1, 0);
    std::vector<size_t> cellAt(parts.size() + 1, 0);
    for (size_t i = 0; i < parts.size(); ++i) {
        arenaAt[i + 1] = arenaAt[i] + parts[i].arena.size();
        cellAt[i + 1] = cellAt[i] + parts[i].offsets.size();
    }
    if (arenaAt.back() > 0xF0000000u)
        throw InvalidArgumentException(QStringLiteral("The directory is too large to hold in memory."));
    raw.columns = parts.empty() ? 0 : parts[0].columns;
    raw.arena.resize(size_t(arenaAt.back()));
    raw.offsets.resize(cellAt.back());
    raw.lengths.resize(cellAt.back());
    std::vector<size_t> order(parts.size());
    std::iota(order.begin(), order.end(), size_t(0));
    QtConcurrent::blockingMap(order, [&](size_t i) {
        RawRows &part = parts[i];
        std::memcpy(raw.arena.data() + arenaAt[i], part.arena.data(), part.arena.size());
        const quint32 base = quint32(arenaAt[i]);
        for (size_t c = 0; c < part.offsets.size(); ++c)
            raw.offsets[cellAt[i] + c] = part.offsets[c] + base;
        std::copy(part.lengths.begin(), part.lengths.end(), raw.lengths.begin() + qsizetype(cellAt[i]));
        part = RawRows();
    });
}

// Reads every person, in key order, into raw. A large table is read in key
// ranges by readers of their own on the machine's cores (the engine decrypts
// and decodes one page at a time on one thread). The calling connection holds
// its read lock meanwhile, so no write can land between the readers: they all
// see what it sees. A range whose reader cannot open or read is read on the
// calling connection. False when cancelled.
bool readPersonRows(Database &db, RawRows &raw, const std::atomic_bool *cancel)
{
    qint64 low = 0;
    qint64 high = -1;
    {
        // Each a lookup in the key's tree (MIN and MAX together would scan).
        Statement bounds = db.prepare(
            QStringLiteral("SELECT (SELECT MIN(id) FROM people), (SELECT MAX(id) FROM people)"));
        if (bounds.step() && !bounds.isNull(0)) {
            low = bounds.int64(0);
            high = bounds.int64(1);
        }
    }
    constexpr qint64 kMinKeys = 65536;
    const qint64 span = high - low + 1;
    const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    // More readers than cores: a reader also waits for the file.
    const qint64 parts = std::min<qint64>(std::min(threads * 2, 16), span / kMinKeys);
    if (parts <= 1) {
        Statement statement = db.prepare(kPersonLoad);
        return readRows(statement, raw, cancel);
    }
    struct Part
    {
        qint64 from = 0, to = 0; // keys [from, to)
        RawRows rows;
        bool read = false;
    };
    std::vector<Part> ranges(static_cast<size_t>(parts), Part{});
    for (qint64 i = 0; i < parts; ++i) {
        ranges[size_t(i)].from = low + span * i / parts;
        ranges[size_t(i)].to = low + span * (i + 1) / parts;
    }
    const auto readRange = [cancel](Database &from, Part &part) {
        Statement statement = from.prepare(kPersonRangeLoad);
        statement.bindInt64(1, part.from);
        statement.bindInt64(2, part.to);
        part.rows = RawRows();
        part.read = readRows(statement, part.rows, cancel);
    };
    QtConcurrent::blockingMap(ranges, [&db, &readRange](Part &part) {
        try {
            std::unique_ptr<Database> reader = db.openReader();
            reader->execute(QStringLiteral("BEGIN"));
            readRange(*reader, part);
            reader->execute(QStringLiteral("COMMIT"));
        } catch (...) {
            part.read = false; // read again below
        }
    });
    std::vector<RawRows> rows;
    rows.reserve(ranges.size());
    for (Part &part : ranges) {
        if (cancel && cancel->load())
            return false;
        if (!part.read)
            readRange(db, part);
        if (!part.read)
            return false;
        rows.push_back(std::move(part.rows));
    }
    joinRows(raw, rows);
    return true;
}

// Reads every person. False when cancelled; throws InvalidArgumentException
// for a name or display string that is not UTF-8.
bool readPersons(Database &db, RawRows &raw, const std::atomic_bool *cancel)
{
    using namespace PersonColumn;
    if (!readPersonRows(db, raw, cancel))
        return false;
    // Checked range by range on the machine's cores.
    const size_t n = size_t(raw.count());
    constexpr size_t kRows = 65536;
    std::vector<size_t> starts;
    for (size_t r = 0; r < n; r += kRows)
        starts.push_back(r);
    std::atomic_bool bad{false};
    QtConcurrent::blockingMap(starts, [&raw, &bad, n](size_t start) {
        for (size_t r = start; r < std::min(n, start + kRows) && !bad.load(std::memory_order_relaxed); ++r) {
            for (int c : {First, Last, Preferred, Display}) {
                if (!isUtf8(raw.bytes(r, c)))
                    bad.store(true);
            }
        }
    });
    if (bad.load())
        requireUtf8(std::string_view("\xC0", 1));
    return true;
}

// The segment whose role filter a person with this role passes; 0 for none.
quint8 roleSegment(std::string_view role)
{
    return role == "facstaff" ? DirectorySearch::FacStaff
        : role == "students"  ? DirectorySearch::Students
        : role == "parents"   ? DirectorySearch::Parents
        : role == "alumni"    ? DirectorySearch::Alumni
                              : 0;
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

std::shared_ptr<const DirectoryIndex> DirectoryIndex::Load(Database &db, const std::atomic_bool *cancel)
{
    auto index = std::shared_ptr<DirectoryIndex>(new DirectoryIndex);
    index->m_likePatternLimit = DirectorySearch::LikePatternLimit(db);
    // One read transaction: the three tables as one moment saw them.
    db.execute(QStringLiteral("BEGIN"));
    try {
        index->loadPersons(db, cancel);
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
    if (cancel && cancel->load())
        return nullptr;
    return index;
}

void DirectoryIndex::loadPersons(Database &db, const std::atomic_bool *cancel)
{
    using namespace PersonColumn;
    RawRows raw;
    if (!readPersons(db, raw, cancel))
        return;
    const size_t n = size_t(raw.count());
    // Each step below takes a while on a large directory: a cancelled load
    // stops between them.
    const auto cancelled = [cancel] { return cancel && cancel->load(); };
    if (cancelled())
        return;

    // Stored order: by last name, first name (NULL first) and table order;
    // persons without a last name last, as they never have a sort key.
    QFuture<std::vector<quint32>> lastRanksLater = QtConcurrent::run([&raw] { return valueRanks(raw, Last); });
    const std::vector<quint32> firstRanks = valueRanks(raw, First);
    const std::vector<quint32> lastRanks = lastRanksLater.result();
    std::vector<quint64> keys(n);
    for (size_t r = 0; r < n; ++r) {
        const quint64 last = lastRanks[r] == 0 ? 0xFFFFFFFFull : lastRanks[r];
        keys[r] = (last << 32) | firstRanks[r];
    }
    if (cancelled())
        return;
    const std::vector<quint32> storedAt = layOutPersons(raw, sortedRows(keys));
    if (cancelled())
        return;

    // Where persons without a sort key go: by first name (NULL first), then
    // table order.
    for (size_t r = 0; r < n; ++r)
        keys[r] = firstRanks[r];
    const std::vector<quint32> byFirst = sortedRows(keys);
    m_byFirstName.resize(n);
    m_firstNameOrder.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const quint32 stored = storedAt[byFirst[i]];
        m_byFirstName[i] = stored;
        m_firstNameOrder[stored] = quint32(i);
    }
}

std::vector<quint32> DirectoryIndex::layOutPersons(const RawRows &raw, const std::vector<quint32> &order)
{
    using namespace PersonColumn;
    const size_t n = order.size();
    // Most directories hold no NUL at all: then no text needs cutting.
    const bool mayHoldNul = std::memchr(raw.arena.data(), 0, raw.arena.size()) != nullptr;
    const auto readable = [mayHoldNul](std::string_view text) {
        return mayHoldNul ? text.substr(0, text.find('\0')) : text;
    };
    const auto appendFoldedTo = [](std::string &out, std::string_view text) {
        for (const char c : text)
            out.push_back((c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c);
    };

    // A person's tested texts, in the order the person search tests them, and
    // which of them the index keeps: a text that another of the same person
    // holds (" Lee" in "Ann Lee", the display string "Lee, Ann" beside the
    // name "Lee, Ann") matches "%...%" only where the other does, so it adds
    // nothing to the person's test and is left out. Then where the last name
    // and the display string, as LIKE reads them, lie in what is kept (the
    // display string always does; the last name most often).
    struct Texts
    {
        std::string bytes; // folded, one after the other
        size_t begin[5] = {}, end[5] = {};
        bool present[5] = {}, kept[5] = {};
        size_t keptBytes = 0;      // kept texts, each with its end byte
        size_t lastAt = 0;         // within the kept texts; npos: not there
        size_t displayAt = 0;
        std::string last, display; // folded
    };
    const std::string_view comma(", ", 2);
    const std::string_view blank(" ", 1);
    const auto textsOf = [&](quint32 r, Texts &t) {
        using Part = std::pair<std::string_view, bool>; // text, NULL
        const auto part = [&raw, r](int column) { return Part(raw.bytes(r, column), raw.isNull(r, column)); };
        const Part lines[5][3] = {{part(First), {blank, false}, part(Last)},
                                  {part(Preferred), {blank, false}, part(Last)},
                                  {part(Last), {comma, false}, part(First)},
                                  {part(Last), {comma, false}, part(Preferred)},
                                  {part(Display), {}, {}}};
        t.bytes.clear();
        for (int i = 0; i < 5; ++i) {
            const int parts = i == 4 ? 1 : 3;
            bool null = false;
            for (int k = 0; k < parts; ++k)
                null = null || lines[i][k].second;
            t.present[i] = !null;
            t.begin[i] = t.end[i] = t.bytes.size();
            if (null)
                continue;
            // SQL's || joins the parts; LIKE reads up to the first NUL.
            for (int k = 0; k < parts; ++k) {
                const std::string_view read = readable(lines[i][k].first);
                appendFoldedTo(t.bytes, read);
                if (read.size() != lines[i][k].first.size())
                    break;
            }
            t.end[i] = t.bytes.size();
        }
        const auto text = [&t](int i) { return std::string_view(t.bytes).substr(t.begin[i], t.end[i] - t.begin[i]); };
        t.keptBytes = 0;
        for (int i = 0; i < 5; ++i) {
            t.kept[i] = t.present[i];
            for (int j = 0; j < 5 && t.kept[i]; ++j) {
                if (j == i || !t.present[j])
                    continue;
                const std::string_view a = text(i);
                const std::string_view b = text(j);
                // Equal texts: the first stays.
                if ((b.size() > a.size() || (b.size() == a.size() && j < i)) && b.find(a) != std::string_view::npos)
                    t.kept[i] = false;
            }
            if (t.kept[i])
                t.keptBytes += text(i).size() + 1;
        }
        t.last.clear();
        t.display.clear();
        appendFoldedTo(t.last, readable(raw.bytes(r, Last)));
        appendFoldedTo(t.display, readable(raw.bytes(r, Display)));
        const auto findKept = [&](const std::string &wanted) {
            size_t at = 0;
            for (int i = 0; i < 5; ++i) {
                if (!t.kept[i])
                    continue;
                const size_t found = text(i).find(wanted);
                if (found != std::string_view::npos)
                    return at + found;
                at += text(i).size() + 1;
            }
            return std::string::npos;
        };
        t.lastAt = findKept(t.last);
        t.displayAt = findKept(t.display);
        if (t.displayAt == std::string::npos)
            t.displayAt = 0; // NULL: nothing is read there
    };

    // First pass, range by range on the machine's cores: what each person
    // takes in each buffer. Then where each begins; then the second pass
    // writes every person in its place.
    struct Size
    {
        quint64 tested = 0, cells = 0, rank = 0;
    };
    std::vector<Size> sizes(n + 1);
    constexpr size_t kRows = 32768;
    std::vector<size_t> chunks;
    for (size_t at = 0; at < n; at += kRows)
        chunks.push_back(at);
    const auto cellsOf = [&raw](quint32 r, std::string_view (&cells)[6]) {
        // First, last and preferred name, e-mail, kind (the grade, else the
        // role), record key.
        cells[0] = raw.bytes(r, First);
        cells[1] = raw.bytes(r, Last);
        cells[2] = raw.bytes(r, Preferred);
        cells[3] = raw.bytes(r, Email);
        cells[4] = raw.bytes(r, Grade).empty() ? raw.bytes(r, Role) : raw.bytes(r, Grade);
        cells[5] = raw.bytes(r, RecordKey);
    };
    QtConcurrent::blockingMap(chunks, [&](size_t from) {
        Texts t;
        for (size_t s = from; s < std::min(n, from + kRows); ++s) {
            const quint32 r = order[s];
            textsOf(r, t);
            Size &size = sizes[s + 1];
            size.tested = t.keptBytes;
            std::string_view cells[6];
            cellsOf(r, cells);
            for (const std::string_view cell : cells)
                size.cells += cell.size();
            size.rank = t.lastAt == std::string::npos ? t.last.size() : 0;
        }
    });
    for (size_t s = 1; s <= n; ++s) {
        sizes[s].tested += sizes[s - 1].tested;
        sizes[s].cells += sizes[s - 1].cells;
        sizes[s].rank += sizes[s - 1].rank;
    }
    if (sizes[n].tested > 0xF0000000u || sizes[n].cells > 0xF0000000u || sizes[n].rank > 0xF0000000u)
        throw InvalidArgumentException(QStringLiteral("The directory is too large to hold in memory."));

    m_people.fieldCount = 6;
    m_people.tested.resize(size_t(sizes[n].tested));
    m_people.cells.resize(size_t(sizes[n].cells));
    m_rankTexts.resize(size_t(sizes[n].rank));
    m_people.rowStart.resize(n + 1);
    m_people.cellStart.resize(n * 6 + 1);
    m_rank.resize(n);
    std::vector<quint32> storedAt(n);
    QtConcurrent::blockingMap(chunks, [&](size_t from) {
        Texts t;
        for (size_t s = from; s < std::min(n, from + kRows); ++s) {
            const quint32 r = order[s];
            storedAt[r] = quint32(s);
            textsOf(r, t);
            const quint32 rowAt = quint32(sizes[s].tested);
            m_people.rowStart[s] = rowAt;
            char *tested = m_people.tested.data() + rowAt;
            for (int i = 0; i < 5; ++i) {
                if (!t.kept[i])
                    continue;
                const size_t length = t.end[i] - t.begin[i];
                std::memcpy(tested, t.bytes.data() + t.begin[i], length);
                tested += length;
                *tested++ = kEnd;
            }

            std::string_view cells[6];
            cellsOf(r, cells);
            quint32 cell = quint32(sizes[s].cells);
            for (int c = 0; c < 6; ++c) {
                m_people.cellStart[s * 6 + size_t(c)] = cell;
                std::memcpy(m_people.cells.data() + cell, cells[c].data(), cells[c].size());
                cell += quint32(cells[c].size());
            }

            // What ranking the person needs: where its last name and display
            // string lie, as LIKE reads them, and its role's segment.
            PersonRank &rank = m_rank[s];
            quint8 apart = 0;
            if (t.lastAt == std::string::npos) {
                rank.lastOffset = quint32(sizes[s].rank);
                std::memcpy(m_rankTexts.data() + rank.lastOffset, t.last.data(), t.last.size());
                apart = LastApart;
            } else {
                rank.lastOffset = rowAt + quint32(t.lastAt);
            }
            rank.displayOffset = rowAt + quint32(t.displayAt);
            rank.lastLength = quint32(t.last.size());
            rank.displayLength = quint32(t.display.size());
            rank.flags = apart | (raw.isNull(r, Last) ? LastNull : 0) | (raw.isNull(r, Display) ? DisplayNull : 0)
                | (t.last.size() != raw.bytes(r, Last).size() ? LastHasNul : 0) | (t.keptBytes ? AnyTested : 0);
            rank.role = raw.isNull(r, Role) ? 0 : roleSegment(raw.bytes(r, Role));
        }
    });
    m_people.rowStart[n] = quint32(sizes[n].tested);
    m_people.cellStart[n * 6] = quint32(sizes[n].cells);
    return storedAt;
}

void DirectoryIndex::loadTable(Database &db, const QString &sql, Store &store, const std::atomic_bool *cancel)
{
    // Columns after the key: display string, detail, record key.
    enum Column { Display, DetailText, RecordKey };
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
    std::sort(order.begin(), order.end(),
              [&ranks](quint32 a, quint32 b) { return ranks[a] != ranks[b] ? ranks[a] < ranks[b] : a < b; });
    store.fieldCount = 3;
    store.rowStart.reserve(order.size() + 1);
    store.cellStart.reserve(order.size() * 3 + 1);
    for (quint32 r : order) {
        store.rowStart.push_back(quint32(store.tested.size()));
        appendTested(store.tested, {{raw.bytes(r, Display), false}}, true);
        for (int c : {Display, DetailText, RecordKey}) {
            store.cellStart.push_back(quint32(store.cells.size()));
            store.cells.append(raw.bytes(r, c));
        }
    }
    store.rowStart.push_back(quint32(store.tested.size()));
    store.cellStart.push_back(quint32(store.cells.size()));
}
