#include "ResultRowText.h"

#include <QFontMetricsF>
#include <QTextOption>

namespace {

std::unique_ptr<QTextLayout> layOut(const QString &text, ResultRowStyle::Range bold, const QFont &font, qreal width)
{
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    const int end = qMin<int>(bold.start + bold.length, int(text.size()));
    if (!bold.isEmpty() && bold.start < end) {
        QTextLayout::FormatRange range;
        range.start = bold.start;
        range.length = end - bold.start;
        range.format.setFontWeight(QFont::Bold);
        layout->setFormats({range});
    }
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setLineWidth(width);
    layout->endLayout();
    return layout;
}

} // namespace

std::unique_ptr<QTextLayout> ResultRowText::Layout(const QString &text, ResultRowStyle::Range bold, const QFont &font,
                                                   qreal width)
{
    std::unique_ptr<QTextLayout> whole = layOut(text, bold, font, width);
    const QTextLine line = whole->lineAt(0);
    if (line.naturalTextWidth() <= width)
        return whole;

    // Room for "…" in the wider of the two fonts, then the last cursor position
    // (never inside a character or a cluster) whose text still fits before it.
    QFont boldFont = font;
    boldFont.setWeight(QFont::Bold);
    const qreal room = width - qMax(QFontMetricsF(font).horizontalAdvance(Ellipsis),
                                    QFontMetricsF(boldFont).horizontalAdvance(Ellipsis));
    int cut = line.xToCursor(qMax<qreal>(room, 0), QTextLine::CursorBetweenCharacters);
    while (cut > 0 && line.cursorToX(cut) > room)
        cut = whole->previousCursorPosition(cut);

    // "…" stays bold when the bold run goes on past the cut.
    ResultRowStyle::Range shownBold = bold;
    if (!bold.isEmpty()) {
        if (bold.start >= cut)
            shownBold = {};
        else if (bold.start + bold.length > cut)
            shownBold.length = cut + 1 - bold.start;
    }
    return layOut(text.left(cut) + Ellipsis, shownBold, font, width);
}
