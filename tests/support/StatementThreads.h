#pragma once

#include <QString>

#include <thread>
#include <vector>

// Records, for every connection opened while an instance exists, the thread
// each statement runs on: a test learns where the program ran a statement.
class StatementThreads
{
public:
    StatementThreads();
    ~StatementThreads();
    StatementThreads(const StatementThreads &) = delete;
    StatementThreads &operator=(const StatementThreads &) = delete;

    // The threads that ran a statement whose text holds text, in order.
    static std::vector<std::thread::id> Of(const QString &text);
};
