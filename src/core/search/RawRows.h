#pragma once

#include <QtGlobal>
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

class Statement;

// The rows of a load statement as read: every column's bytes in one arena, with
// NULL told apart from the empty text. Rows are numbered in the order read.
struct RawRows
{
    static constexpr quint32 Null = 0xFFFFFFFFu;

    std::string arena;
    std::vector<quint32> offsets; // per row and column; the length follows
    std::vector<quint32> lengths; // Null for NULL
    int columns = 0;

    qsizetype count() const { return columns ? qsizetype(offsets.size() / size_t(columns)) : 0; }
    bool isNull(size_t row, int column) const { return lengths[row * size_t(columns) + size_t(column)] == Null; }
    // Empty for NULL.
    std::string_view bytes(size_t row, int column) const
    {
        const size_t i = row * size_t(columns) + size_t(column);
        return lengths[i] == Null ? std::string_view() : std::string_view(arena.data() + offsets[i], lengths[i]);
    }
};

// Reads every row of the statement, columns 1 to the last (column 0 is the key,
// whose order the statement keeps), so that rows' column 0 is the statement's
// column 1. False when cancelled. Throws InvalidArgumentException when the
// texts outgrow the 32-bit offsets.
bool readRows(Statement &statement, RawRows &rows, const std::atomic_bool *cancel);

// True for strict UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF.
bool isStrictUtf8(std::string_view text);

// For each row, the rank of its value in the column among the column's distinct
// values in byte order (as the engine's BINARY collation compares them): 0 for
// NULL, 1 for the smallest value, and so on. Rows then sort by integers, most
// names being shared by many rows.
std::vector<quint32> valueRanks(const RawRows &rows, int column);

// Row numbers sorted by key, then by row number (table order).
std::vector<quint32> sortedRows(const std::vector<quint64> &keys);
