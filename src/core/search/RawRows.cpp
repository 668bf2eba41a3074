/*
 * Reads a load statement's rows into one byte arena with an offset and a length per cell, checks
 * texts for strict UTF-8, and orders rows by integers instead of text. readRows fills a RawRows;
 * valueRanks gives each row the rank of its value in a column, in the byte order compareBytes
 * defines; sortedRows radix-sorts row numbers by 64-bit keys. Ranks can thus serve as sort keys,
 * so rows are compared by integers rather than by their bytes.
 */
#include "RawRows.h"

#include "core/errors/Exceptions.h"
#include "core/storage/Statement.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

// Texts compared as the engine's BINARY collation does: bytes, then length.
int compareBytes(std::string_view a, std::string_view b)
{
    // Compares only the shared prefix. When that is equal the shorter text sorts first, so "ab"
    // sorts before "abc".
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0)
        return c;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace

bool readRows(Statement &statement, RawRows &rows, const std::atomic_bool *cancel)
{
    // Column 0 is the key and is not stored, so rows.columns counts only the columns after it.
    rows.columns = statement.columnCount() - 1;
    size_t n = 0;
    while (statement.step()) {
        // The cancel flag is read only once every 4096 rows, which keeps the atomic load out of
        // most steps.
        if (cancel && (++n & 4095) == 0 && cancel->load())
            return false;
        for (int c = 1; c <= rows.columns; ++c) {
            const QByteArrayView value = statement.utf8(c);
            // A NULL gets offset 0 and length Null, while an empty text gets a real offset and
            // length 0, so the two stay apart.
            if (value.isNull()) {
                rows.offsets.push_back(0);
                rows.lengths.push_back(RawRows::Null);
            } else {
                rows.offsets.push_back(quint32(rows.arena.size()));
                rows.lengths.push_back(quint32(value.size()));
                rows.arena.append(value.data(), size_t(value.size()));
            }
            // Checked after each cell, so the arena never grows past 0xF0000000 bytes by more than
            // one value, and stored offsets fit in quint32.
            if (rows.arena.size() > 0xF0000000u)
                throw InvalidArgumentException(QStringLiteral("The directory is too large to hold in memory."));
        }
    }
    return true;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isStrictUtf8(std::string_view text)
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
        // The lead byte sets how many continuation bytes follow and the smallest code point that
        // form may hold. C0 80 decodes to 0, which is below 0x80, and is rejected as overlong.
        if ((c & 0xE0) == 0xC0) {
            more = 1, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, min = 0x10000, code = c & 0x07;
        } else {
            // Reached for a stray continuation byte (10xxxxxx) and for leads F8 to FF.
            return false;
        }
        // Fewer than `more` bytes follow the lead. A final E2 leaves end - p = 1, which is at most
        // 2, so the sequence is cut short.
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

std::vector<quint32> valueRanks(const RawRows &rows, int column)
{
    const size_t n = size_t(rows.count());
    // Ids are handed out in the order values are first seen. The views point into rows.arena.
    std::unordered_map<std::string_view, quint32> ids;
    ids.reserve(n / 4 + 16);
    std::vector<std::string_view> distinct;
    std::vector<quint32> idOf(n, RawRows::Null);
    for (size_t r = 0; r < n; ++r) {
        if (rows.isNull(r, column))
            continue;
        // A repeated value finds its existing entry and reuses its id.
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
        // A NULL row kept idOf Null and keeps rank 0.
        if (idOf[r] != RawRows::Null)
            ranks[r] = rankOfId[idOf[r]];
    }
    return ranks;
}

std::vector<quint32> sortedRows(const std::vector<quint64> &keys)
{
    // Least significant digit first, 16 bits a pass, each pass stable: rows
    // with equal keys keep their order. Passes whose digit all keys share are
    // skipped (the keys are ranks, mostly far below 2^32).
    const size_t n = keys.size();
    std::vector<quint32> rows(n);
    for (size_t r = 0; r < n; ++r)
        rows[r] = quint32(r);
    std::vector<quint32> spare(n);
    // There is one slot per 16-bit digit plus one, shifted up by one, so the prefix sum below
    // yields each digit's first output place.
    std::vector<size_t> counts(65536 + 1);
    for (int shift = 0; shift < 64; shift += 16) {
        std::fill(counts.begin(), counts.end(), 0);
        for (size_t r = 0; r < n; ++r)
            ++counts[((keys[r] >> shift) & 0xFFFF) + 1];
        // If the first key's digit count equals n, every key shares that digit and the pass would
        // not change the order.
        if (n == 0 || counts[((keys[0] >> shift) & 0xFFFF) + 1] == n)
            continue;
        for (size_t d = 1; d <= 65536; ++d)
            counts[d] += counts[d - 1];
        // Walking rows in their current order keeps the pass stable. Keys [3, 1, 3] give [1, 0,
        // 2].
        for (const quint32 row : rows)
            spare[counts[(keys[row] >> shift) & 0xFFFF]++] = row;
        rows.swap(spare);
    }
    return rows;
}
