#pragma once

#include "LikePattern.h"

#include <QByteArrayView>
#include <QThreadPool>
#include <QtConcurrentMap>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <numeric>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Scanning a table of the directory index for the rows a search finds: a buffer
// of tested texts, each ended by a byte UTF-8 never holds, cut into ranges of
// rows that the machine's cores search at once.
namespace TableScan {

constexpr char kEnd = char(0xFF); // ends each tested text; never occurs in UTF-8

// Calls visit(at) for each place at or after from where needle (not empty)
// occurs in data, in order. visit returns where to go on from: a place after
// at, or size (or more) to stop. A first-and-last-byte filter picks the places
// worth comparing, sixteen bytes at a time; places in the same sixteen bytes
// are visited without starting over.
//
// With follow, a place counts only where follow's byte lies at one of its
// offsets from it (a filter: visit still decides).
template <typename Visit>
void scan(const char *data, size_t size, const char *needle, size_t length, size_t from, Visit visit,
          const LikePattern::Follow *follow = nullptr)
{
    if (length > size)
        return;
    size_t i = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[length - 1]);
    const __m128i followed = _mm_set1_epi8(follow ? follow->byte : 0);
    const size_t reach = follow ? std::max(length - 1, follow->maxOffset) : length - 1;
    while (i + reach + 16 <= size) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + length - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        if (follow && mask) {
            __m128i seen = _mm_setzero_si128();
            for (size_t offset = follow->minOffset; offset <= follow->maxOffset; ++offset) {
                const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + offset));
                seen = _mm_or_si128(seen, _mm_cmpeq_epi8(c, followed));
            }
            mask &= unsigned(_mm_movemask_epi8(seen));
        }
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
inline size_t find(const char *data, size_t size, const char *needle, size_t length, size_t from)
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
inline std::atomic<quint32> s_minRowsPerRange{16384}; // below this, threads cost more than they save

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
void forEachRowWith(const Store &store, QByteArrayView needle, RowRange range, Accept accept, Take take,
                    const LikePattern::Follow *follow = nullptr)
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
    }, follow);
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
            take, pattern.AnchorFollow());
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


} // namespace TableScan
