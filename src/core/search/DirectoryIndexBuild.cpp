#include "DirectoryIndex.h"

#include "DirectorySearch.h"
#include "PersonRows.h"
#include "RawRows.h"

#include "core/errors/Exceptions.h"
#include "core/storage/Database.h"

#include <QFuture>
#include <QtConcurrentMap>
#include <QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

// Loading the index: the directory tables read in one pass and laid out for searching.

namespace {

constexpr char kEnd = char(0xFF); // never occurs in UTF-8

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

void requireUtf8(std::string_view text)
{
    if (!isStrictUtf8(text))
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
    return PersonRows::LoadText();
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
    using namespace PersonRows;
    RawRows raw;
    if (!PersonRows::Read(db, raw, cancel))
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
    using namespace PersonRows;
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
    // The first pass goes through the rows as they were read, one after the
    // other, which the memory serves far faster than the rows in their stored
    // order; the sizes are then summed up in that order.
    std::vector<Size> rowSizes(n);
    QtConcurrent::blockingMap(chunks, [&](size_t from) {
        Texts t;
        for (size_t r = from; r < std::min(n, from + kRows); ++r) {
            textsOf(quint32(r), t);
            Size &size = rowSizes[r];
            size.tested = t.keptBytes;
            std::string_view cells[6];
            cellsOf(quint32(r), cells);
            for (const std::string_view cell : cells)
                size.cells += cell.size();
            size.rank = t.lastAt == std::string::npos ? t.last.size() : 0;
        }
    });
    for (size_t s = 0; s < n; ++s) {
        const Size &size = rowSizes[order[s]];
        sizes[s + 1].tested = sizes[s].tested + size.tested;
        sizes[s + 1].cells = sizes[s].cells + size.cells;
        sizes[s + 1].rank = sizes[s].rank + size.rank;
    }
    rowSizes = std::vector<Size>();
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
    for (size_t s = 0; s < n; ++s)
        storedAt[order[s]] = quint32(s);
    // The second pass too reads the rows one after the other, and writes each
    // where it is stored.
    QtConcurrent::blockingMap(chunks, [&](size_t from) {
        Texts t;
        for (size_t row = from; row < std::min(n, from + kRows); ++row) {
            const quint32 r = quint32(row);
            const size_t s = storedAt[r];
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
                // A NULL cell is an empty view without data: nothing to copy.
                if (!cells[c].empty())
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
