/*
 * Paints one result row: the background (the highlight when selected, otherwise alternating
 * greys), the display text laid out by ResultRowText with the first match of the typed text in
 * bold, and a rounded badge with the KindRole text near the list's right edge. Sizes, places and
 * colours come from ResultRowStyle. The typed text is fetched through the callback each time a row
 * is painted, so the bold run follows the search field without the delegate being told. The
 * painting runs inside Guard::run, between a save and a restore of the painter's state.
 */
#include "ResultItemDelegate.h"
#include "ResultRowStyle.h"
#include "ResultRowText.h"

#include "core/errors/Guard.h"
#include "core/search/ResultListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QTextLayout>

ResultItemDelegate::ResultItemDelegate(std::function<QString()> typedText, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_typedText(std::move(typedText))
{
}

bool ResultItemDelegate::IsDarkAppearance(const QPalette &palette)
{
    // Lightness runs from 0 to 255, so a window colour below the middle counts as dark; a grey of
    // 40 gives true.
    return palette.color(QPalette::Window).lightness() < 128;
}

QSize ResultItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Every row is RowHeight (22) pixels high, whatever its text. ResultListView asks this once,
    // for row 0, and uses it for all rows.
    return QSize(option.rect.width(), ResultRowStyle::RowHeight);
}

void ResultItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Guard::run([&] {
        const QRect cell = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        // Taken from the application palette, not option.palette; it only chooses the badge's text
        // colour.
        const bool dark = IsDarkAppearance(QApplication::palette());
        painter->save();
        // Keeps the text layout and the badge from drawing into the neighbouring rows.
        painter->setClipRect(cell);
        painter->fillRect(cell, selected ? option.palette.color(QPalette::Active, QPalette::Highlight)
                                         : ResultRowStyle::RowBackground(index.row()));

        // Row text, the typed text's first occurrence in bold.
        const QString text = index.data(Qt::DisplayRole).toString();
        QFont font = option.font;
        font.setPixelSize(ResultRowStyle::TextPixelSize);
        // Starts 4 pixels inside the cell and is TextWidth less 8 wide: 384 − 8 = 376 pixels.
        const QRect textRect(cell.left() + 4, cell.top(), ResultRowStyle::TextWidth - 8, cell.height());
        // With no callback the typed text is empty, BoldRange returns an empty range and nothing
        // is drawn bold.
        const ResultRowStyle::Range bold = ResultRowStyle::BoldRange(text, m_typedText ? m_typedText() : QString());
        const std::unique_ptr<QTextLayout> layout = ResultRowText::Layout(text, bold, font, textRect.width());
        const QTextLine line = layout->lineAt(0);
        painter->setPen(ResultRowStyle::RowText(selected));
        const qreal top = textRect.top() + (textRect.height() - line.height()) / 2;
        layout->draw(painter, QPointF(textRect.left(), top));

        // Kind badge, placed from the list's width.
        const QString kind = index.data(ResultListModel::KindRole).toString();
        QFont badgeFont = option.font;
        badgeFont.setPixelSize(ResultRowStyle::BadgePixelSize);
        const QFontMetrics badgeMetrics(badgeFont);
        // The view's width, not the cell's, fixes the badge's place; the cell width is used only
        // when there is no widget.
        const int listWidth = option.widget ? option.widget->width() : cell.width();
        // For a list 400 wide and a kind text 30 by 12, BadgeRect gives (325, 4, 40, 16), which is
        // then moved by the cell's top left corner.
        QRect badge = ResultRowStyle::BadgeRect(listWidth, QSize(badgeMetrics.horizontalAdvance(kind),
                                                                  badgeMetrics.height()));
        badge.translate(cell.left(), cell.top());
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ResultRowStyle::BadgeFill());
        painter->drawRoundedRect(badge, 2, 2);
        painter->setFont(badgeFont);
        painter->setPen(ResultRowStyle::BadgeText(dark));
        // The text is inset 5 pixels on each side and 2 above and below, the 10 and 4 that
        // BadgeRect added.
        painter->drawText(QRect(badge.left() + 5, badge.top() + 2, badge.width() - 10, badge.height() - 4),
                          Qt::AlignLeft | Qt::AlignVCenter, kind);
        painter->restore();
    });
}
