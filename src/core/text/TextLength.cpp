/*
 * Takes one off the UTF-16 length for each high-then-low surrogate pair. A lone surrogate counts
 * as one.
 */
#include "TextLength.h"

qsizetype TextLength::Characters(const QString &text)
{
    qsizetype count = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate()) {
            --count;
            ++i;
        }
    }
    return count;
}
