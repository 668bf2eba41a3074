#pragma once

#include <QString>
#include <functional>

// Diagnostics for the system log. Levels are numbered from 1000 (emergency) to
// 1007 (debug), one above the other as the system log's own priorities are
// (1003 error, 1006 information).
class SystemLog
{
public:
    static constexpr int Error = 1003;
    static constexpr int Information = 1006;

    static void write(int level, const QString &text);

    // Tests watch the lines written; an empty function restores the system log.
    using Observer = std::function<void(int level, const QString &text)>;
    static void setObserver(Observer observer);
};
