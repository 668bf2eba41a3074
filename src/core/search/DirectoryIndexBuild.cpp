#include "DirectoryIndex.h"

#include "DirectorySearch.h"
#include "PersonRows.h"
#include "RawRows.h"

#include "core/errors/Exceptions.h"
#include "core/storage/Database.h"

#include <QFuture>
#include <QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <string_view>

// Loading the index: the directory tables read in one pass and laid out for
// searching (the persons' layout in DirectoryIndexPersons.cpp).

namespace {

const QString kCourseLoad =
    QStringLiteral("SELECT id, display_string, course_id, internal_course_id FROM courses ORDER BY id");
const QString kClassLoad = QStringLiteral("SELECT id, display_string, description, class_pk FROM classes ORDER BY id");

void appendFolded(std::string &out, std::string_view text)
{
    const size_t start = out.size();
    out.append(text);
    for (size_t i = start; i < out.size(); ++i)
        out[i] = DirectoryIndex::FoldedByte(out[i]);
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
    out.push_back(DirectoryIndex::kEnd);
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
