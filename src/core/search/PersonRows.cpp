#include "PersonRows.h"

#include "RawRows.h"

#include "core/errors/Exceptions.h"
#include "core/storage/Database.h"

#include <QThreadPool>
#include <QtConcurrentMap>
#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// Below this many keys a range is read with the others: readers cost more than they save.
std::atomic<qint64> s_minKeysPerRange{65536};

const QString kLoad = QStringLiteral(
    "SELECT id, first_name, last_name, preferred_name, email_1, current_grade, role, person_pk, display_string "
    "FROM people ORDER BY id");
const QString kRangeLoad = QStringLiteral(
    "SELECT id, first_name, last_name, preferred_name, email_1, current_grade, role, person_pk, display_string "
    "FROM people WHERE id >= ?1 AND id <= ?2 ORDER BY id");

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
bool readInKeyRanges(Database &db, RawRows &raw, const std::atomic_bool *cancel)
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
    // Keys may lie anywhere in 64 bits: the distance from the lowest to the
    // highest is taken unsigned, where it always fits.
    const quint64 span = high < low ? 0 : quint64(high) - quint64(low);
    const qint64 minKeys = std::max<qint64>(1, s_minKeysPerRange.load());
    const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    // More readers than cores: a reader also waits for the file.
    const quint64 parts = std::min<quint64>(quint64(std::min(threads * 2, 16)), span / quint64(minKeys));
    if (parts <= 1) {
        Statement statement = db.prepare(kLoad);
        return readRows(statement, raw, cancel);
    }
    struct Part
    {
        qint64 first = 0, last = 0; // keys [first, last]
        RawRows rows;
        bool read = false;
    };
    // Range i starts span * i / parts past the lowest key (worked out so that
    // nothing overflows) and ends just before the next one starts; the last
    // ends at the highest key. With parts at most span / minKeys the starts
    // climb by at least minKeys: the ranges cover every key once.
    std::vector<Part> ranges(static_cast<size_t>(parts), Part{});
    const auto startOf = [low, span, parts](quint64 i) {
        return qint64(quint64(low) + span / parts * i + span % parts * i / parts);
    };
    for (quint64 i = 0; i < parts; ++i) {
        ranges[size_t(i)].first = startOf(i);
        ranges[size_t(i)].last = i + 1 < parts ? startOf(i + 1) - 1 : high;
    }
    const auto readRange = [cancel](Database &from, Part &part) {
        Statement statement = from.prepare(kRangeLoad);
        statement.bindInt64(1, part.first);
        statement.bindInt64(2, part.last);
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

} // namespace

bool PersonRows::Read(Database &db, RawRows &raw, const std::atomic_bool *cancel)
{
    if (!readInKeyRanges(db, raw, cancel))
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
                if (!isStrictUtf8(raw.bytes(r, c)))
                    bad.store(true);
            }
        }
    });
    if (bad.load())
        throw InvalidArgumentException(QStringLiteral("A stored name is not UTF-8 text."));
    return true;
}


void PersonRows::SetMinKeysPerRange(qint64 keys)
{
    s_minKeysPerRange.store(keys);
}

QString PersonRows::LoadText()
{
    return kLoad;
}
