/*
 * Tests the delegate that paints a result row and the layout it uses. The first test paints a row
 * into an image at scales 1 and 2 and scans the pixels left of the badge for text ink. It checks
 * that the text starts at the field's left edge, never passes the field's right end and, when cut,
 * reaches close to that end. The second test checks ResultRowText::Layout directly: one line that
 * is never wider than the field, holding the whole text when it fits, or else a prefix and an
 * ellipsis that leave no room for one more character. Whether a row is cut is worked out from this
 * machine's font metrics, so the expectations follow the fonts installed.
 */
#include "core/search/ResultListModel.h"
#include "ui/search/ResultRowStyle.h"
#include "ui/search/ResultRowText.h"
#include "ui/search/ResultItemDelegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>
#include <QtMath>

namespace {

constexpr int ListWidth = 479;

// Left edge of the row text and the right end of its field, in cell coordinates.
constexpr int TextLeft = 4;
// The field is 8 pixels narrower than TextWidth, with 4 pixels kept free on each side.
constexpr int TextRight = ResultRowStyle::TextWidth - 4;

// The row font, as the delegate draws it.
QFont rowFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(ResultRowStyle::TextPixelSize);
    return font;
}

// The text's width on one line with the typed part in bold, measured with this
// machine's fonts; whether a row is cut depends on them.
qreal naturalWidth(const QString &text, const QString &typed)
{
    // The width is measured in three runs: plain before the bold range, bold inside it, and plain
    // after it.
    const ResultRowStyle::Range bold = ResultRowStyle::BoldRange(text, typed);
    QFont boldFont = rowFont();
    boldFont.setWeight(QFont::Bold);
    // With no bold range, start and end are both the text's length, so the whole text is measured
    // plain. For "John Smith" typed "smi" the range is {5, 3}: "John " is plain, "Smi" is bold and
    // "th" is plain.
    const int start = bold.isEmpty() ? int(text.size()) : bold.start;
    // qMin keeps end within the text when the range would run past its last character.
    const int end = bold.isEmpty() ? int(text.size()) : qMin<int>(bold.start + bold.length, int(text.size()));
    const QFontMetricsF plain(rowFont());
    return plain.horizontalAdvance(text.left(start)) + QFontMetricsF(boldFont).horizontalAdvance(text.mid(start, end - start))
        + plain.horizontalAdvance(text.mid(end));
}

// Both edges stay at -1 until ink is found, and they are always set together, so checking right
// alone is enough.
struct Ink
{
    int left = -1;
    int right = -1; // last column, in logical pixels, that holds dark text
    bool isEmpty() const { return right < 0; }
};

// Draws one row as the list does and finds where its text's ink lies.
Ink drawnText(const QString &text, const QString &typed, bool selected, qreal scale)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), text, Qt::DisplayRole);
    model.setData(model.index(0, 0), QStringLiteral("facstaff"), ResultListModel::KindRole);
    // The delegate asks a function for the typed text; the lambda holds its own copy.
    ResultItemDelegate delegate([typed] { return typed; });

    // The image is sized in device pixels and the device pixel ratio is set on it, so the delegate
    // paints in the same logical 479-pixel-wide cell at both scales.
    QImage image(QSize(ListWidth, ResultRowStyle::RowHeight) * scale, QImage::Format_ARGB32);
    image.setDevicePixelRatio(scale);
    // Magenta is never taken for ink: its green of 0 fails the light-text test, and its lightness
    // of about 127 fails the dark-text test.
    image.fill(Qt::magenta);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, ListWidth, ResultRowStyle::RowHeight);
    option.font = QApplication::font();
    option.palette = QApplication::palette();
    // Dark blue fails the light-text test because its red and green are 0, so white text on it
    // stands out.
    option.palette.setColor(QPalette::Highlight, QColor(0, 0, 160));
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::StateFlag(0));
    {
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0, 0));
    }
    // Text is black on grey, or white on the highlight.
    Ink ink;
    // Only columns left of the badge are scanned, so the badge's own text is never counted. The
    // badge's left edge is at 479 - 75 = 404 logical pixels, which is 808 device pixels at scale
    // 2.
    const int badgeLeft = int((ListWidth - 75) * scale);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < badgeLeft; ++x) {
            const QColor c = image.pixelColor(x, y);
            // On grey rows (lightness around 240), text counts when it is dark. On the highlight,
            // text counts when all three channels are light.
            const bool inked = selected ? c.red() > 120 && c.blue() > 120 && c.green() > 120 : c.lightness() < 120;
            if (!inked)
                continue;
            // Truncating division maps device columns to logical ones; at scale 2, columns 10 and
            // 11 both become logical column 5.
            const int logical = int(x / scale);
            if (ink.left < 0 || logical < ink.left)
                ink.left = logical;
            ink.right = qMax(ink.right, logical);
        }
    }
    return ink;
}

} // namespace

class ResultItemDelegateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowText_isShownUpToTheWidth_data();
    void rowText_isShownUpToTheWidth();
    void rowTextLayout_isOneLineCutAtTheLastCharacterThatFits_data();
    void rowTextLayout_isOneLineCutAtTheLastCharacterThatFits();
};

void ResultItemDelegateTest::rowText_isShownUpToTheWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("selected");
    const QString john = "John Anderson (janderson15@tessorin-school-district.example.org)";
    const QString aiden = "Aiden Goldsmith (aiden.goldsmith.longname@students.tessorin-academy.example.org)";
    const QString hyphens = "Mary-Jane Smith-Jones-Worthington (mj-smith-jones-worthington@tessorin-school.example)";
    const QString solid = "Bartholomew Wolfeschlegelsteinhausenbergerdorffwelchevoralternwarengewissenhaftschaferswessen";
    QTest::newRow("short, bold in the middle") << "Anna Lee (alee@school.org)" << "lee" << false;
    QTest::newRow("long, nothing bold") << john << "" << false;
    QTest::newRow("long, bold at the start") << aiden << "aiden" << false;
    QTest::newRow("long, bold in the middle") << john << "anderson" << false;
    QTest::newRow("long, bold at the cut") << john << "tessorin-school-district" << false;
    QTest::newRow("long, bold at the end") << hyphens << "school.example)" << false;
    QTest::newRow("long, hyphens and blanks") << hyphens << "jones" << false;
    QTest::newRow("long, no blank to wrap at") << solid << "wolfe" << false;
    QTest::newRow("picked row: all bold, selected") << aiden << aiden << true;
    QTest::newRow("short picked row") << "Anna Lee (alee@school.org)" << "Anna Lee (alee@school.org)" << true;
}

// Every row shows its text up to its field's width, on one line, and a cut one
// ends with "…" at the field's end; nothing runs into the kind badge.
void ResultItemDelegateTest::rowText_isShownUpToTheWidth()
{
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(bool, selected);
    const qreal natural = naturalWidth(text, typed);
    // A row counts as cut when its measured one-line width is greater than the field.
    const bool cut = natural > TextRight - TextLeft;
    for (const qreal scale : {1.0, 2.0}) {
        const Ink ink = drawnText(text, typed, selected, scale);
        QVERIFY2(!ink.isEmpty(), qPrintable(QString("scale %1").arg(scale)));
        const QString where = QString("scale %1: ink from %2 to %3").arg(scale).arg(ink.left).arg(ink.right);
        // The first ink may sit a pixel left of TextLeft or up to 3 pixels right of it, to allow
        // for antialiasing and the glyph's side bearing.
        QVERIFY2(ink.left >= TextLeft - 1 && ink.left <= TextLeft + 3, qPrintable(where));
        QVERIFY2(ink.right <= TextRight, qPrintable(where));
        // A cut row ends in the ellipsis at the field's end, so its ink must reach within 12
        // pixels of TextRight.
        if (cut)
            QVERIFY2(ink.right >= TextRight - 12, qPrintable(where));
        else
            QVERIFY2(ink.right <= TextLeft + qCeil(natural) + 1, qPrintable(where));
    }
}

void ResultItemDelegateTest::rowTextLayout_isOneLineCutAtTheLastCharacterThatFits_data()
{
    // Reuses the same rows; this test leaves the selected column unread.
    rowText_isShownUpToTheWidth_data();
}

void ResultItemDelegateTest::rowTextLayout_isOneLineCutAtTheLastCharacterThatFits()
{
    QFETCH(QString, text);
    QFETCH(QString, typed);
    const QFont font = rowFont();
    const qreal width = TextRight - TextLeft;
    const bool cut = naturalWidth(text, typed) > width;
    const ResultRowStyle::Range bold = ResultRowStyle::BoldRange(text, typed);
    const auto layout = ResultRowText::Layout(text, bold, font, width);
    // Text with no blank to wrap at must still be laid out on a single line.
    QCOMPARE(layout->lineCount(), 1);
    QVERIFY(layout->lineAt(0).naturalTextWidth() <= width);
    const QString shown = layout->text();
    if (!cut) {
        QCOMPARE(shown, text);
        return;
    }
    QVERIFY2(shown.endsWith(ResultRowText::Ellipsis), qPrintable(shown));
    // chopped(1) drops the one-character ellipsis; what remains must be the start of the original
    // text.
    const QString kept = shown.chopped(1);
    QVERIFY(text.startsWith(kept));
    // One more character would not have fitted.
    const QString longer = text.left(kept.size() + 1) + ResultRowText::Ellipsis;
    ResultRowStyle::Range longerBold = bold;
    // The bold range is clamped to the longer text. For example, a range of {40, 24} with a
    // 50-character text gets length min(24, 10) = 10.
    if (!bold.isEmpty())
        longerBold.length = qMin(bold.length, int(longer.size()) - bold.start);
    // Laid out at a width of 10000, the text stays on one line at its natural width.
    const auto tooLong = ResultRowText::Layout(longer, longerBold, font, 10000);
    // That longer cut must be wider than the field less an 8-pixel margin, so the shown cut keeps
    // every character that fits.
    QVERIFY2(tooLong->lineAt(0).naturalTextWidth() > width - 8, qPrintable(shown));
}

QTEST_MAIN(ResultItemDelegateTest)
#include "tst_resultitemdelegate.moc"
