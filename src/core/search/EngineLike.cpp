#include "EngineLike.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

constexpr uint32_t AnyRun = '%';
constexpr uint32_t AnyOne = '_';

// The value bits of a lead byte (0xC0 and above), as the engine takes them.
uint32_t leadBits(unsigned char byte)
{
    if (byte < 0xE0)
        return byte & 0x1F;
    if (byte < 0xF0)
        return byte & 0x0F;
    if (byte < 0xF8)
        return byte & 0x07;
    if (byte < 0xFC)
        return byte & 0x03;
    if (byte < 0xFE)
        return byte & 0x01;
    return 0;
}

// One character as the engine reads it, from at, which moves past it: a byte
// below 0xC0 is itself (a stray continuation byte too); a lead byte takes every
// continuation byte after it, however many; an overlong form, a surrogate,
// U+FFFE and U+FFFF read as U+FFFD. The NUL at the end reads as 0.
uint32_t readCharacter(const unsigned char *text, size_t &at)
{
    uint32_t c = text[at++];
    if (c >= 0xC0) {
        c = leadBits(static_cast<unsigned char>(c));
        while ((text[at] & 0xC0) == 0x80)
            c = (c << 6) + (0x3F & text[at++]);
        if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE)
            c = 0xFFFD;
    }
    return c;
}

uint32_t lower(uint32_t c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

uint32_t upper(uint32_t c)
{
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

// A character of the pattern outside a "%" run against one of the text.
bool sameCharacter(uint32_t c, uint32_t read)
{
    if (c == read)
        return true;
    if (c < 0x80 && read < 0x80 && lower(c) == lower(read))
        return true;
    return c == AnyOne && read != 0;
}

bool matchCharacters(const std::vector<uint32_t> &characters, const unsigned char *text, size_t &at)
{
    for (const uint32_t c : characters) {
        if (!sameCharacter(c, readCharacter(text, at)))
            return false;
    }
    return true;
}

// Reads n characters; false when the text ends first.
bool skipCharacters(size_t n, const unsigned char *text, size_t &at)
{
    for (size_t i = 0; i < n; ++i) {
        if (readCharacter(text, at) == 0)
            return false;
    }
    return true;
}

// A set of places in the tested text, one bit each.
class Places
{
public:
    void reset(size_t count)
    {
        m_words.assign((count + 63) / 64, 0);
    }
    void clear() { std::fill(m_words.begin(), m_words.end(), 0); }
    bool test(size_t at) const { return (m_words[at / 64] >> (at % 64)) & 1; }
    void set(size_t at) { m_words[at / 64] |= uint64_t(1) << (at % 64); }
    template<typename F>
    bool forEach(F &&visit) const
    {
        for (size_t w = 0; w < m_words.size(); ++w) {
            for (uint64_t bits = m_words[w]; bits; bits &= bits - 1) {
                if (!visit(w * 64 + size_t(std::countr_zero(bits))))
                    return false;
            }
        }
        return true;
    }
    void swap(Places &other) { m_words.swap(other.m_words); }

private:
    std::vector<uint64_t> m_words;
};

// What the connection's LIKE was installed with.
struct Installed
{
    const std::atomic_bool *stop = nullptr;
    bool blobsNeverMatch = false;
};

void destroyPattern(void *pattern)
{
    delete static_cast<EngineLike *>(pattern);
}

// like(pattern, text), with the engine's checks in the engine's order.
void likeFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    const auto *installed = static_cast<const Installed *>(sqlite3_user_data(context));
    if (installed->blobsNeverMatch
        && (sqlite3_value_type(argv[0]) == SQLITE_BLOB || sqlite3_value_type(argv[1]) == SQLITE_BLOB)) {
        sqlite3_result_int(context, 0);
        return;
    }
    const unsigned char *pattern = sqlite3_value_text(argv[0]);
    const unsigned char *text = sqlite3_value_text(argv[1]);
    const int patternBytes = sqlite3_value_bytes(argv[0]);
    if (patternBytes > sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
        sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    if (!pattern || !text)
        return; // NULL
    try {
        // The pattern is read once per statement while its value stays.
        const auto *like = static_cast<const EngineLike *>(sqlite3_get_auxdata(context, 0));
        std::unique_ptr<EngineLike> unkept;
        if (!like) {
            sqlite3_set_auxdata(context, 0, new EngineLike(pattern), destroyPattern);
            like = static_cast<const EngineLike *>(sqlite3_get_auxdata(context, 0));
            if (!like) {
                unkept = std::make_unique<EngineLike>(pattern);
                like = unkept.get();
            }
        }
        switch (like->Matches(text, installed->stop)) {
        case EngineLike::Result::Match:
            sqlite3_result_int(context, 1);
            break;
        case EngineLike::Result::NoMatch:
            sqlite3_result_int(context, 0);
            break;
        case EngineLike::Result::Stopped:
            sqlite3_result_error_code(context, SQLITE_INTERRUPT);
            break;
        }
    } catch (const std::bad_alloc &) {
        sqlite3_result_error_nomem(context);
    } catch (...) {
        sqlite3_result_error(context, "LIKE failed", -1);
    }
}

} // namespace

EngineLike::EngineLike(const unsigned char *pattern)
{
    size_t at = 0;
    uint32_t c = 0;
    while ((c = readCharacter(pattern, at)) != 0 && c != AnyRun)
        m_head.push_back(c);
    while (c == AnyRun) {
        Run run;
        while ((c = readCharacter(pattern, at)) == AnyRun || c == AnyOne) {
            if (c == AnyOne)
                ++run.anyOne;
        }
        if (c == 0) {
            run.toEnd = true;
            m_runs.push_back(std::move(run));
            return;
        }
        run.first = c;
        while ((c = readCharacter(pattern, at)) != 0 && c != AnyRun)
            run.rest.push_back(c);
        m_runs.push_back(std::move(run));
    }
}

EngineLike::Result EngineLike::Matches(const unsigned char *text, const std::atomic_bool *stop) const
{
    size_t at = 0;
    if (!matchCharacters(m_head, text, at))
        return Result::NoMatch;
    if (m_runs.empty())
        return text[at] == 0 ? Result::Match : Result::NoMatch;

    // Where each run may begin, one run after the other: every place the
    // engine would try, each once. One run that looks for a character (the
    // usual "%text%") begins at one place only, and needs no sets.
    const bool oneScan = m_runs.size() == 1 || (m_runs.size() == 2 && m_runs[1].toEnd);
    thread_local Places entries;
    thread_local Places next;
    thread_local Places scanned;
    if (!oneScan) {
        const size_t places = std::strlen(reinterpret_cast<const char *>(text)) + 1;
        entries.reset(places);
        next.reset(places);
        scanned.reset(places);
        entries.set(at);
    }
    unsigned steps = 0;
    const auto stopped = [&steps, stop] { return stop && (++steps & 0xFF) == 0 && stop->load(std::memory_order_relaxed); };

    for (size_t r = 0; r < m_runs.size(); ++r) {
        const Run &run = m_runs[r];
        const bool last = r + 1 == m_runs.size();
        const Run *following = last ? nullptr : &m_runs[r + 1];
        Result result = Result::NoMatch;
        bool reached = false;
        if (!oneScan) {
            next.clear();
            scanned.clear();
        }
        // A byte looked for: the places from scannedFrom on have been walked
        // (each walk runs to the text's end, so a later start within it finds
        // nothing new).
        size_t scannedFrom = std::numeric_limits<size_t>::max();
        const auto firstVisit = [&](size_t t) {
            if (oneScan)
                return true;
            if (scanned.test(t))
                return false;
            scanned.set(t);
            return true;
        };
        // After the characters of the run: the end of the pattern, or the next run.
        const auto matchedAt = [&](size_t from) {
            size_t end = from;
            if (!matchCharacters(run.rest, text, end))
                return false;
            if (last) {
                if (text[end] != 0)
                    return false;
                result = Result::Match;
                return true;
            }
            if (following->toEnd) {
                if (!skipCharacters(following->anyOne, text, end))
                    return false;
                result = Result::Match;
                return true;
            }
            next.set(end);
            reached = true;
            return false;
        };
        const auto walk = [&](size_t entry) {
            if (stopped()) {
                result = Result::Stopped;
                return false;
            }
            size_t from = entry;
            if (!skipCharacters(run.anyOne, text, from))
                return true;
            if (run.toEnd) {
                result = Result::Match;
                return false;
            }
            if (run.first <= 0x80) {
                // Looked for byte by byte, in either case of an ASCII letter.
                if (from >= scannedFrom)
                    return true;
                const size_t until = scannedFrom;
                scannedFrom = from;
                const char stops[3] = {static_cast<char>(lower(run.first)), static_cast<char>(upper(run.first)), 0};
                const char *chars = reinterpret_cast<const char *>(text);
                for (size_t t = from + std::strcspn(chars + from, stops); t < until && text[t] != 0;
                     t += 1 + std::strcspn(chars + t + 1, stops)) {
                    if (stopped()) {
                        result = Result::Stopped;
                        return false;
                    }
                    if (matchedAt(t + 1))
                        return false;
                }
            } else {
                // Looked for character by character.
                size_t t = from;
                while (firstVisit(t)) {
                    if (stopped()) {
                        result = Result::Stopped;
                        return false;
                    }
                    const uint32_t read = readCharacter(text, t);
                    if (read == 0)
                        break;
                    if (read == run.first && matchedAt(t))
                        return false;
                }
            }
            return true;
        };
        const bool walked = oneScan ? walk(at) : entries.forEach(walk);
        if (!walked)
            return result;
        if (!reached)
            return Result::NoMatch;
        entries.swap(next);
    }
    return Result::NoMatch;
}

int EngineLike::Install(sqlite3 *db, const std::atomic_bool *stop)
{
    auto *installed = new (std::nothrow) Installed{stop, sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS") != 0};
    if (!installed)
        return SQLITE_NOMEM;
    // The destructor runs also when the function cannot be made.
    return sqlite3_create_function_v2(
        db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, installed, likeFunction, nullptr, nullptr,
        [](void *data) { delete static_cast<Installed *>(data); });
}
