/*
 * Checks ResultRowStyle's calculations without a display: where the typed text is bolded in a
 * row's text, the alternating row backgrounds, the badge's text colors, and the badge's rectangle
 * worked out from the list's width and the size of its text.
 */
#include "ui/search/ResultRowStyle.h"

#include <QTest>

using Range = ResultRowStyle::Range;
// Declaring the metatype lets Range be a test data column that QFETCH can read.
Q_DECLARE_METATYPE(Range)

class ResultRowStyleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boldRange_data();
    void boldRange();
    void rowBackgrounds_alternate();
    void badge_isPlacedFromTheListWidth();
};

void ResultRowStyleTest::boldRange_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Range>("bold");
    // A Range is {start, length}. Matching ignores case, so "smi" is found in "John Smith" at
    // index 5 with length 3.
    QTest::newRow("case ignored") << "John Smith" << "smi" << Range{5, 3};
    // Only the first occurrence is bolded, even when the typed text appears more than once.
    QTest::newRow("first of several") << "Ann Annan (ann@x.org)" << "ann" << Range{0, 3};
    QTest::newRow("later occurrence only") << "Joanne Annan" << "nan" << Range{9, 3};
    // A typed text that does not appear as a whole gives the empty Range.
    QTest::newRow("not in the row text") << "Anna Lee" << "Lee, Anna" << Range{};
    QTest::newRow("nothing typed") << "Anna Lee" << "" << Range{};
    // "%" and "_" are matched as plain characters, never as wildcards, so "a_n" matches nothing in
    // "Anna Lee".
    QTest::newRow("percent is literal") << "100% Fun" << "0%" << Range{2, 2};
    QTest::newRow("wildcard matches nothing literally") << "Anna Lee" << "a_n" << Range{};
    QTest::newRow("underscore literal") << "Ten_Percent" << "n_p" << Range{2, 3};
    // Case is ignored beyond ASCII too: "öb" matches "Öb" starting at index 4, just after "Zoë ".
    QTest::newRow("non-ascii letters") << QString::fromUtf8("Zoë Öberg") << QString::fromUtf8("öb") << Range{4, 2};
}

void ResultRowStyleTest::boldRange()
{
    QFETCH(QString, row);
    QFETCH(QString, typed);
    QFETCH(Range, bold);
    QCOMPARE(ResultRowStyle::BoldRange(row, typed), bold);
}

void ResultRowStyleTest::rowBackgrounds_alternate()
{
    // Even rows and odd rows alternate between the two greys.
    QCOMPARE(ResultRowStyle::RowBackground(0), QColor(239, 239, 239));
    QCOMPARE(ResultRowStyle::RowBackground(1), QColor(247, 247, 247));
    QCOMPARE(ResultRowStyle::RowBackground(2), QColor(239, 239, 239));
    QCOMPARE(ResultRowStyle::BadgeText(false), QColor(Qt::white));
    QCOMPARE(ResultRowStyle::BadgeText(true), QColor(Qt::black));
}

void ResultRowStyleTest::badge_isPlacedFromTheListWidth()
{
    // 10 wider and 4 higher than its text, its left edge at the list's width less
    // 75, whatever the cell's width.
    QCOMPARE(ResultRowStyle::BadgeRect(479, QSize(38, 12)), QRect(404, 4, 48, 16));
    // The same rule with other numbers: the left edge is 300 - 75 = 225, the width is 20 + 10 =
    // 30, the height is 11 + 4 = 15, and the top is 4.
    QCOMPARE(ResultRowStyle::BadgeRect(300, QSize(20, 11)), QRect(225, 4, 30, 15));
}

QTEST_GUILESS_MAIN(ResultRowStyleTest)
#include "tst_resultrowstyle.moc"
