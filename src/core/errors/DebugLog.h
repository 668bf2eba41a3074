#pragma once

#include <QString>
#include <functional>

// The developer's diagnostics: error reports are also written here. Goes to Qt's
// message log under the category "tessorin.debug".
class DebugLog
{
public:
    static void write(const QString &text);

    using Observer = std::function<void(const QString &text)>;
    static void setObserver(Observer observer);
};
