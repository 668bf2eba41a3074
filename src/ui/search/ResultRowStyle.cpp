/*
 * Works out row appearance from plain values: the bold run of the typed text, the alternating
 * backgrounds and the badge's rectangle.
 */
#include "ResultRowStyle.h"

ResultRowStyle::Range ResultRowStyle::BoldRange(const QString &rowText, const QString &typed)
{
    if (typed.isEmpty())
        return {};
    // Row "Main Street" with typed "street" gives {5, 6}.
    const qsizetype start = rowText.indexOf(typed, 0, Qt::CaseInsensitive);
    if (start < 0)
        return {};
    return {int(start), int(typed.size())};
}

QColor ResultRowStyle::RowBackground(int row)
{
    return row % 2 == 0 ? QColor(239, 239, 239) : QColor(247, 247, 247);
}

QRect ResultRowStyle::BadgeRect(int listWidth, const QSize &textSize)
{
    return QRect(listWidth - 75, 4, textSize.width() + 10, textSize.height() + 4);
}
