#pragma once

#include <QStyledItemDelegate>
#include <functional>

// Draws a result row: alternating grey background or the highlight, the row text
// with the typed text in bold, and a rounded badge with the record's kind.
class ResultItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // typedText gives the search field's text at paint time.
    ResultItemDelegate(std::function<QString()> typedText, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Dark appearance, from the window colour of the palette.
    static bool IsDarkAppearance(const QPalette &palette);

private:
    std::function<QString()> m_typedText;
};
