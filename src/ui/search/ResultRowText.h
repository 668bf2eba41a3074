#pragma once

#include "ResultRowStyle.h"

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <memory>

// The row text of a result row as it is drawn: one line that never wraps, the
// bold run in bold, and, when the text is wider than its field, cut at the last
// character that leaves room for "…", which ends it. Widths are measured with
// the fonts actually drawn, the bold run's included.
class ResultRowText
{
public:
    static constexpr QChar Ellipsis = QChar(0x2026);

    // The laid-out text, one line, no wider than width. Its text() is what is
    // shown: the whole text, or a cut one ending in "…".
    static std::unique_ptr<QTextLayout> Layout(const QString &text, ResultRowStyle::Range bold, const QFont &font,
                                               qreal width);
};
