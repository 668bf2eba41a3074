#pragma once

#include <QColor>
#include <QRect>
#include <QString>

// How a result row is drawn: its colours, the bold run of the matched text and
// the place of the kind badge. Widget-free so that it can be tested alone.
class ResultRowStyle
{
public:
    static constexpr int RowHeight = 22;
    static constexpr int TextPixelSize = 14;
    static constexpr int BadgePixelSize = 10;
    // The row text is drawn in a field this wide, from 5 pixels left of the
    // list's text position; it never runs under the badge.
    static constexpr int TextWidth = 384;

    struct Range
    {
        int start = -1;
        int length = 0;
        bool isEmpty() const { return start < 0 || length <= 0; }
        bool operator==(const Range &other) const = default;
    };

    // The run to draw bold: the first occurrence of the typed text in the row
    // text, ignoring letter case, as long as the typed text. Empty when the text
    // is not found (the row matched through another name form) or nothing is typed.
    static Range BoldRange(const QString &rowText, const QString &typed);

    // Background of a row that is not selected: alternating light greys.
    static QColor RowBackground(int row);
    static QColor BadgeFill() { return QColor(146, 146, 146); }
    static QColor BadgeText(bool darkAppearance) { return darkAppearance ? Qt::black : Qt::white; }
    static QColor RowText(bool selected) { return selected ? Qt::white : Qt::black; }

    // The badge for a kind text of the given size, in cell coordinates: its left
    // edge is the list's width less 75 (not the cell's), 4 from the top, 10 wider
    // and 4 higher than the text.
    static QRect BadgeRect(int listWidth, const QSize &textSize);
};
