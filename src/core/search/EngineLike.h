#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

struct sqlite3;

// The engine's LIKE as the search uses it ("%" any run of characters, "_" any
// one, the 26 ASCII letters alike in either case, no escape character), decided
// as the engine decides it for any bytes: invalid UTF-8 and the characters the
// engine reads in ways of its own (a NUL ends a text, U+0080 after "%" is looked
// for byte by byte, U+FFFD to U+FFFF and surrogates read alike) included.
//
// The engine tries every way of placing each "%" in turn, which for some texts
// takes hours, and nothing stops it inside one test. Here the ways are walked
// side by side, each place of the tested text once per "%": at most (tested
// length) x (pattern length) steps, and a stop flag is asked as they go.
class EngineLike
{
public:
    enum class Result { NoMatch, Match, Stopped };

    // The pattern as the engine reads it: up to its first NUL.
    explicit EngineLike(const unsigned char *pattern);

    // text: up to its first NUL. Stopped when stop (if given) turns true first.
    Result Matches(const unsigned char *text, const std::atomic_bool *stop = nullptr) const;

    // Makes this the LIKE of the connection (the like() function with two
    // arguments, which the LIKE operator calls). A test that finds stop true
    // fails the statement with SQLITE_INTERRUPT. stop may be null, and must
    // outlive the connection otherwise. Returns the engine's result code.
    static int Install(sqlite3 *db, const std::atomic_bool *stop);

private:
    // The pattern's characters from one "%" to the next: how many "_" come
    // with the "%" (each takes one character wherever the run starts), then
    // the character looked for and the characters that follow it. A run that
    // ends the pattern matches whatever follows.
    struct Run
    {
        size_t anyOne = 0;
        bool toEnd = false;
        uint32_t first = 0;
        std::vector<uint32_t> rest;
    };

    std::vector<uint32_t> m_head; // before the first "%"
    std::vector<Run> m_runs;
};
