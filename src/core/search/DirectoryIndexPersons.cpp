#include "DirectoryIndex.h"

#include "DirectorySearch.h"
#include "PersonRows.h"
#include "RawRows.h"

#include "core/errors/Exceptions.h"

#include <QtConcurrentMap>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

// Laying out the persons read for searching: each person's tested texts, cells
// and rank, in two passes over the rows on the machine's cores.

namespace {

// The passes over the persons go range by range, on the machine's cores.
constexpr size_t kRowsPerRange = 32768;

std::vector<size_t> rangeStarts(size_t n)
{
    std::vector<size_t> starts;
    for (size_t at = 0; at < n; at += kRowsPerRange)
        starts.push_back(at);
    return starts;
}

// The text as LIKE reads it: up to its first NUL. mayHoldNul false promises
// that it holds none.
std::string_view readable(std::string_view text, bool mayHoldNul)
{
    return mayHoldNul ? text.substr(0, text.find('\0')) : text;
}

void appendFoldedTo(std::string &out, std::string_view text)
{
    for (const char c : text)
        out.push_back(DirectoryIndex::FoldedByte(c));
}

// The cells a person is listed with: first, last and preferred name, e-mail,
// kind (the grade, else the role), record key.
void personCells(const RawRows &raw, quint32 r, std::string_view (&cells)[6])
{
    using namespace PersonRows;
    cells[0] = raw.bytes(r, First);
    cells[1] = raw.bytes(r, Last);
    cells[2] = raw.bytes(r, Preferred);
    cells[3] = raw.bytes(r, Email);
    cells[4] = raw.bytes(r, Grade).empty() ? raw.bytes(r, Role) : raw.bytes(r, Grade);
    cells[5] = raw.bytes(r, RecordKey);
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

// A person's tested texts, in the order the person search tests them, and
// which of them the index keeps: a text that another of the same person holds
// (" Lee" in "Ann Lee", the display string "Lee, Ann" beside the name
// "Lee, Ann") matches "%...%" only where the other does, so it adds nothing to
// the person's test and is left out. Then where the last name and the display
// string, as LIKE reads them, lie in what is kept (the display string always
// does; the last name most often).
struct DirectoryIndex::PersonTexts
{
    std::string bytes; // folded, one after the other
    size_t begin[5] = {}, end[5] = {};
    bool present[5] = {}, kept[5] = {};
    size_t keptBytes = 0;      // kept texts, each with its end byte
    size_t lastAt = 0;         // within the kept texts; npos: not there
    size_t displayAt = 0;
    std::string last, display; // folded

    // Reads the texts of row r. mayHoldNul false promises that no text of raw
    // holds a NUL.
    void read(const RawRows &raw, quint32 r, bool mayHoldNul)
    {
        join(raw, r, mayHoldNul);
        keep();
        placeRankTexts(raw, r, mayHoldNul);
    }

    std::string_view text(int i) const { return std::string_view(bytes).substr(begin[i], end[i] - begin[i]); }

private:
    // The five texts the search tests, each as SQL's || joins its parts (not
    // present when a part is NULL) and LIKE reads it (up to the first NUL).
    void join(const RawRows &raw, quint32 r, bool mayHoldNul)
    {
        using namespace PersonRows;
        using Part = std::pair<std::string_view, bool>; // text, NULL
        const std::string_view comma(", ", 2);
        const std::string_view blank(" ", 1);
        const auto part = [&raw, r](int column) { return Part(raw.bytes(r, column), raw.isNull(r, column)); };
        const Part lines[5][3] = {{part(First), {blank, false}, part(Last)},
                                  {part(Preferred), {blank, false}, part(Last)},
                                  {part(Last), {comma, false}, part(First)},
                                  {part(Last), {comma, false}, part(Preferred)},
                                  {part(Display), {}, {}}};
        bytes.clear();
        for (int i = 0; i < 5; ++i) {
            const int parts = i == 4 ? 1 : 3;
            bool null = false;
            for (int k = 0; k < parts; ++k)
                null = null || lines[i][k].second;
            present[i] = !null;
            begin[i] = end[i] = bytes.size();
            if (null)
                continue;
            for (int k = 0; k < parts; ++k) {
                const std::string_view read = readable(lines[i][k].first, mayHoldNul);
                appendFoldedTo(bytes, read);
                if (read.size() != lines[i][k].first.size())
                    break;
            }
            end[i] = bytes.size();
        }
    }

    // Leaves out each text that another of the person's holds.
    void keep()
    {
        keptBytes = 0;
        for (int i = 0; i < 5; ++i) {
            kept[i] = present[i];
            for (int j = 0; j < 5 && kept[i]; ++j) {
                if (j == i || !present[j])
                    continue;
                const std::string_view a = text(i);
                const std::string_view b = text(j);
                // Equal texts: the first stays.
                if ((b.size() > a.size() || (b.size() == a.size() && j < i)) && b.find(a) != std::string_view::npos)
                    kept[i] = false;
            }
            if (kept[i])
                keptBytes += text(i).size() + 1;
        }
    }

    // Where the last name and the display string lie in the kept texts.
    void placeRankTexts(const RawRows &raw, quint32 r, bool mayHoldNul)
    {
        using namespace PersonRows;
        last.clear();
        display.clear();
        appendFoldedTo(last, readable(raw.bytes(r, Last), mayHoldNul));
        appendFoldedTo(display, readable(raw.bytes(r, Display), mayHoldNul));
        lastAt = findKept(last);
        displayAt = findKept(display);
        if (displayAt == std::string::npos)
            displayAt = 0; // NULL: nothing is read there
    }

    size_t findKept(const std::string &wanted) const
    {
        size_t at = 0;
        for (int i = 0; i < 5; ++i) {
            if (!kept[i])
                continue;
            const size_t found = text(i).find(wanted);
            if (found != std::string_view::npos)
                return at + found;
            at += text(i).size() + 1;
        }
        return std::string::npos;
    }
};

std::vector<quint32> DirectoryIndex::layOutPersons(const RawRows &raw, const std::vector<quint32> &order)
{
    const size_t n = order.size();
    // Most directories hold no NUL at all: then no text needs cutting.
    const bool mayHoldNul = std::memchr(raw.arena.data(), 0, raw.arena.size()) != nullptr;
    // First pass: what each person takes in each buffer, and so where each
    // begins. Then the second pass writes every person in its place.
    const std::vector<size_t> ranges = rangeStarts(n);
    const std::vector<PersonBytes> starts = personStarts(raw, order, ranges, mayHoldNul);
    sizePersonBuffers(n, starts[n]);
    std::vector<quint32> storedAt(n);
    for (size_t s = 0; s < n; ++s)
        storedAt[order[s]] = quint32(s);
    // The second pass too reads the rows one after the other, and writes each
    // where it is stored.
    QtConcurrent::blockingMap(ranges, [&](size_t from) {
        PersonTexts t;
        for (size_t row = from; row < std::min(n, from + kRowsPerRange); ++row) {
            const quint32 r = quint32(row);
            const size_t s = storedAt[r];
            t.read(raw, r, mayHoldNul);
            writePerson(raw, r, t, s, starts[s]);
        }
    });
    m_people.rowStart[n] = quint32(starts[n].tested);
    m_people.cellStart[n * 6] = quint32(starts[n].cells);
    return storedAt;
}

std::vector<DirectoryIndex::PersonBytes> DirectoryIndex::personStarts(const RawRows &raw,
                                                                      const std::vector<quint32> &order,
                                                                      const std::vector<size_t> &ranges,
                                                                      bool mayHoldNul)
{
    const size_t n = order.size();
    // The pass goes through the rows as they were read, one after the other,
    // which the memory serves far faster than the rows in their stored order;
    // the sizes are then summed up in that order.
    std::vector<PersonBytes> rowSizes(n);
    QtConcurrent::blockingMap(ranges, [&](size_t from) {
        PersonTexts t;
        for (size_t r = from; r < std::min(n, from + kRowsPerRange); ++r) {
            t.read(raw, quint32(r), mayHoldNul);
            PersonBytes &size = rowSizes[r];
            size.tested = t.keptBytes;
            std::string_view cells[6];
            personCells(raw, quint32(r), cells);
            for (const std::string_view cell : cells)
                size.cells += cell.size();
            size.rank = t.lastAt == std::string::npos ? t.last.size() : 0;
        }
    });
    std::vector<PersonBytes> starts(n + 1);
    for (size_t s = 0; s < n; ++s) {
        const PersonBytes &size = rowSizes[order[s]];
        starts[s + 1].tested = starts[s].tested + size.tested;
        starts[s + 1].cells = starts[s].cells + size.cells;
        starts[s + 1].rank = starts[s].rank + size.rank;
    }
    rowSizes = std::vector<PersonBytes>();
    if (starts[n].tested > 0xF0000000u || starts[n].cells > 0xF0000000u || starts[n].rank > 0xF0000000u)
        throw InvalidArgumentException(QStringLiteral("The directory is too large to hold in memory."));
    return starts;
}

void DirectoryIndex::sizePersonBuffers(size_t n, const PersonBytes &total)
{
    m_people.fieldCount = 6;
    m_people.tested.resize(size_t(total.tested));
    m_people.cells.resize(size_t(total.cells));
    m_rankTexts.resize(size_t(total.rank));
    m_people.rowStart.resize(n + 1);
    m_people.cellStart.resize(n * 6 + 1);
    m_rank.resize(n);
}

void DirectoryIndex::writePerson(const RawRows &raw, quint32 r, const PersonTexts &t, size_t s, const PersonBytes &at)
{
    const quint32 rowAt = quint32(at.tested);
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
    personCells(raw, r, cells);
    quint32 cell = quint32(at.cells);
    for (int c = 0; c < 6; ++c) {
        m_people.cellStart[s * 6 + size_t(c)] = cell;
        // A NULL cell is an empty view without data: nothing to copy.
        if (!cells[c].empty())
            std::memcpy(m_people.cells.data() + cell, cells[c].data(), cells[c].size());
        cell += quint32(cells[c].size());
    }

    m_rank[s] = rankOf(raw, r, t, rowAt, quint32(at.rank));
}

DirectoryIndex::PersonRank DirectoryIndex::rankOf(const RawRows &raw, quint32 r, const PersonTexts &t, quint32 rowAt,
                                                  quint32 apartAt)
{
    using namespace PersonRows;
    // What ranking the person needs: where its last name and display string
    // lie, as LIKE reads them, and its role's segment.
    PersonRank rank;
    quint8 apart = 0;
    if (t.lastAt == std::string::npos) {
        rank.lastOffset = apartAt;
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
    return rank;
}
