#include "DirectoryIndex.h"

#include "DirectorySearch.h"
#include "RawRows.h"

#include "core/errors/Exceptions.h"
#include "core/storage/Database.h"

#include <algorithm>
#include <string_view>

// Loading the index: the directory tables read in one pass and laid out for searching.

namespace {

constexpr char kEnd = char(0xFF); // never occurs in UTF-8

const QString kPersonLoad = QStringLiteral(
    "SELECT id, first_name, last_name, preferred_name, email_1, current_grade, role, person_pk, display_string "
    "FROM people ORDER BY id");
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
// (where LIKE stops reading), folded, and the end byte.
void appendTested(std::string &out, std::initializer_list<std::pair<std::string_view, bool>> parts)
{
    for (const auto &[text, null] : parts) {
        if (null)
            return;
    }
    for (const auto &[text, null] : parts) {
        const size_t nul = text.find('\0');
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

// Reads every person. False when cancelled; throws InvalidArgumentException
// for a name or display string that is not UTF-8.
bool readPersons(Database &db, RawRows &raw, const std::atomic_bool *cancel)
{
    using namespace PersonColumn;
    {
        Statement statement = db.prepare(kPersonLoad);
        if (!readRows(statement, raw, cancel))
            return false;
    }
    const size_t n = size_t(raw.count());
    for (size_t r = 0; r < n; ++r) {
        for (int c : {First, Last, Preferred, Display})
            requireUtf8(raw.bytes(r, c));
    }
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

    // Stored order: by last name, first name (NULL first) and table order;
    // persons without a last name last, as they never have a sort key.
    const std::vector<quint32> lastRanks = valueRanks(raw, Last);
    const std::vector<quint32> firstRanks = valueRanks(raw, First);
    std::vector<quint64> keys(n);
    for (size_t r = 0; r < n; ++r) {
        const quint64 last = lastRanks[r] == 0 ? 0xFFFFFFFFull : lastRanks[r];
        keys[r] = (last << 32) | firstRanks[r];
    }
    const std::vector<quint32> storedAt = layOutPersons(raw, sortedRows(keys));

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
    m_people.fieldCount = 6;
    m_people.rowStart.reserve(n + 1);
    m_people.cellStart.reserve(n * 6 + 1);
    m_people.tested.reserve(raw.arena.size() * 2);
    m_people.cells.reserve(raw.arena.size());
    m_rank.resize(n);
    m_rankTexts.reserve(raw.arena.size() / 2);
    std::vector<quint32> storedAt(n);
    for (size_t s = 0; s < n; ++s) {
        const quint32 r = order[s];
        storedAt[r] = quint32(s);

        // The texts a search tests, in the order the person search tests them.
        const auto part = [&raw, r](int column) {
            return std::pair<std::string_view, bool>(raw.bytes(r, column), raw.isNull(r, column));
        };
        const std::string_view comma(", ", 2);
        const std::string_view blank(" ", 1);
        std::string &tested = m_people.tested;
        const size_t rowStart = tested.size();
        m_people.rowStart.push_back(quint32(rowStart));
        appendTested(tested, {part(First), {blank, false}, part(Last)});
        appendTested(tested, {part(Preferred), {blank, false}, part(Last)});
        appendTested(tested, {part(Last), {comma, false}, part(First)});
        appendTested(tested, {part(Last), {comma, false}, part(Preferred)});
        appendTested(tested, {part(Display)});

        // What ranking the person needs: the last name and display string as
        // LIKE reads them (up to the first NUL), folded, and its role's segment.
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
        rank.flags = (raw.isNull(r, Last) ? LastNull : 0) | (raw.isNull(r, Display) ? DisplayNull : 0)
            | (lastRead.size() != last.size() ? LastHasNul : 0) | (tested.size() != rowStart ? AnyTested : 0);
        if (!raw.isNull(r, Role))
            rank.role = roleSegment(raw.bytes(r, Role));

        // The cells: first, last and preferred name, e-mail, kind (the grade,
        // else the role), record key.
        std::string &cells = m_people.cells;
        for (int c : {First, Last, Preferred, Email}) {
            m_people.cellStart.push_back(quint32(cells.size()));
            cells.append(raw.bytes(r, c));
        }
        m_people.cellStart.push_back(quint32(cells.size()));
        cells.append(raw.bytes(r, Grade).empty() ? raw.bytes(r, Role) : raw.bytes(r, Grade));
        m_people.cellStart.push_back(quint32(cells.size()));
        cells.append(raw.bytes(r, RecordKey));
    }
    m_people.rowStart.push_back(quint32(m_people.tested.size()));
    m_people.cellStart.push_back(quint32(m_people.cells.size()));
    if (m_people.tested.size() > 0xF0000000u || m_people.cells.size() > 0xF0000000u)
        throw InvalidArgumentException(QStringLiteral("The directory is too large to hold in memory."));
    m_people.tested.shrink_to_fit();
    m_people.cells.shrink_to_fit();
    m_rankTexts.shrink_to_fit();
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
        appendTested(store.tested, {{raw.bytes(r, Display), false}});
        for (int c : {Display, DetailText, RecordKey}) {
            store.cellStart.push_back(quint32(store.cells.size()));
            store.cells.append(raw.bytes(r, c));
        }
    }
    store.rowStart.push_back(quint32(store.tested.size()));
    store.cellStart.push_back(quint32(store.cells.size()));
}
