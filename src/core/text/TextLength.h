#pragma once

#include <QString>

// Lengths as a reader counts them: in characters (code points), so that one
// character outside the basic plane, stored as two UTF-16 units, counts once.
class TextLength
{
public:
    static qsizetype Characters(const QString &text);
};
