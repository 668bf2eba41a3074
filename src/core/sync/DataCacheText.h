#pragma once

#include <QString>

// The line that tells how old the cached directory is: "Last data cached: "
// and the time of the last completed sync, or what the running one does.
inline QString DataCacheText(const QString &state)
{
    return QStringLiteral("Last data cached: ") + state;
}
