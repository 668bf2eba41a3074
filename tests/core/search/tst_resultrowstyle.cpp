/*
 * Tests for result-row presentation and for ActionsByKind. They check which part of a row's text
 * is bolded for the typed text, the alternating row backgrounds, the badge colours and where the
 * badge sits. They also check which kinds count as persons, and which record settings and menu
 * items a key and kind produce. The data-driven tests list their cases in *_data functions, and
 * each case fetches its columns and compares the result of one call.
 */
#include "core/records/ActionsByKind.h"
#include "core/search/ResultRowStyle.h"

#include <QTest>

using Range = ResultRowStyle::Range;
// The declaration lets Range serve as a QTest column type and be read back with QFETCH.
Q_DECLARE_METATYPE(Range)

class ResultRowStyleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boldRange_data();
    void boldRange();
    void rowBackgrounds_alternate();
    void badge_isPlacedFromTheListWidth();
    void personKinds_data();
    void personKinds();
    void actionsByKind_data();
    void actionsByKind();
};

void ResultRowStyleTest::boldRange_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Range>("bold");
    // A Range is a start and a length in row characters: "smi" starts at index 5 of "John Smith"
    // and runs for 3. Range{} means nothing is bold.
    QTest::newRow("case ignored") << "John Smith" << "smi" << Range{5, 3};
    QTest::newRow("first of several") << "Ann Annan (ann@x.org)" << "ann" << Range{0, 3};
    // "nan" does not occur in "Joanne", so the bold range is the one inside "Annan", at index 9.
    QTest::newRow("later occurrence only") << "Joanne Annan" << "nan" << Range{9, 3};
    QTest::newRow("not in the row text") << "Anna Lee" << "Lee, Anna" << Range{};
    QTest::newRow("nothing typed") << "Anna Lee" << "" << Range{};
    QTest::newRow("percent is literal") << "100% Fun" << "0%" << Range{2, 2};
    // A LIKE with "a_n" would match "Ann" in this row, but bolding matches the text literally, so
    // nothing is bold.
    QTest::newRow("wildcard matches nothing literally") << "Anna Lee" << "a_n" << Range{};
    QTest::newRow("underscore literal") << "Ten_Percent" << "n_p" << Range{2, 3};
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
    // Backgrounds alternate by row parity: even rows get 239, odd rows get 247.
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
    QCOMPARE(ResultRowStyle::BadgeRect(300, QSize(20, 11)), QRect(225, 4, 30, 15));
}

void ResultRowStyleTest::personKinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("person");
    // Case varies among these kinds, and "Upgrade" counts as a person kind while "Postgraduate"
    // below does not.
    for (const char *kind : {"Nursery", "None", "student", "K", "PK", "facstaff", "parents", "students", "alumni",
                             "Grade 5", "grade 12", "KINDERGARTEN GRADE", "Students", "pk", "Upgrade"})
        QTest::newRow(kind) << QString(kind) << true;
    for (const char *kind : {"course", "class", "", "Postgraduate", "staff", "Course"})
        QTest::newRow(kind[0] ? kind : "empty") << QString(kind) << false;
}

void ResultRowStyleTest::personKinds()
{
    QFETCH(QString, kind);
    QFETCH(bool, person);
    QCOMPARE(ActionsByKind::IsPersonKind(kind), person);
}

void ResultRowStyleTest::actionsByKind_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected"); // caption|picture|record copy iam portal email impersonate|menu text
    QTest::addColumn<int>("menu");
    const int all = int(ActionsByKind::MenuItems::AllRecordItems);
    const int record = int(ActionsByKind::MenuItems::RecordPageOnly);
    const int unchanged = int(ActionsByKind::MenuItems::Unchanged);
    // "111111" means that all six action flags are on.
    const QString person = "Person Record|person|111111|Go to Person Record";
    QTest::newRow("facstaff") << "1" << "facstaff" << person << all;
    QTest::newRow("student with a grade") << "2" << "Grade 7" << person << all;
    QTest::newRow("student without a grade") << "3" << "student" << person << all;
    QTest::newRow("parents") << "4" << "parents" << person << all;
    QTest::newRow("alumni") << "5" << "alumni" << person << all;
    // A course turns on only the record and copy flags, and its menu is limited to the record
    // page.
    QTest::newRow("course") << "c" << "course" << "Course Record|file|110000|Go to Course Record" << record;
    QTest::newRow("course, other case") << "c" << "Course" << "Course Record|file|110000|Go to Course Record"
                                        << record;
    QTest::newRow("class") << "k" << "class" << "Class Record|file|110000|Go to Class Record" << record;
    // An unknown kind gets no settings, yet its menu is still limited to the record page.
    QTest::newRow("unknown kind") << "9" << "Postgraduate" << "none" << record;
    // With no key there are never settings, but the menu still depends on the kind: all items for
    // a person kind, unchanged for a course.
    QTest::newRow("no key, person kind") << "" << "facstaff" << "none" << all;
    QTest::newRow("no key, course") << "" << "course" << "none" << unchanged;
}

void ResultRowStyleTest::actionsByKind()
{
    QFETCH(QString, key);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QFETCH(int, menu);
    const auto settings = ActionsByKind::For(key, kind);
    // The result stays "none" when For gives no settings.
    QString got = "none";
    if (settings) {
        QString flags;
        // The flags are read in the same order as the expected column's third field: record, copy,
        // iam, portal, email, impersonate.
        for (bool on : {settings->record, settings->copy, settings->iam, settings->portal, settings->email,
                        settings->impersonate})
            flags += on ? '1' : '0';
        got = QStringList({settings->recordCaption,
                           settings->recordPicture == ActionsByKind::RecordPicture::Person ? "person" : "file", flags,
                           settings->recordMenuText})
                  .join('|');
    }
    QCOMPARE(got, expected);
    // MenuItemsFor is checked separately from For, since it has an answer even when For has none.
    QCOMPARE(int(ActionsByKind::MenuItemsFor(key, kind)), menu);
}

QTEST_GUILESS_MAIN(ResultRowStyleTest)
#include "tst_resultrowstyle.moc"
