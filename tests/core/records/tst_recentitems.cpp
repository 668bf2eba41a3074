#include "core/records/RecentItems.h"

#include <QTest>

class RecentItemsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyPickIsListed_theLatestOfATextIsRestored();
};

void RecentItemsTest::everyPickIsListed_theLatestOfATextIsRestored()
{
    RecentItems recents;
    QVERIFY(recents.Texts().isEmpty());
    recents.Add("Kim Smith", "1003", "parents");
    recents.Add("Smithsonian Studies", "c-1", "course");
    // Two records may show the same text: it is listed twice, and the later pick
    // is the one it brings back.
    recents.Add("Kim Smith", "1007", "Grade 5");
    QCOMPARE(recents.Texts(), QStringList({"Kim Smith", "Smithsonian Studies", "Kim Smith"}));
    QCOMPARE(recents.KeyOf("Kim Smith"), QString("1007"));
    QCOMPARE(recents.KindOf("Kim Smith"), QString("Grade 5"));
    QCOMPARE(recents.KeyOf("Smithsonian Studies"), QString("c-1"));
    QCOMPARE(recents.KindOf("Smithsonian Studies"), QString("course"));
    // Texts match exactly.
    QCOMPARE(recents.KeyOf("kim smith"), QString());
    QCOMPARE(recents.KindOf("Never picked"), QString());
}

QTEST_APPLESS_MAIN(RecentItemsTest)
#include "tst_recentitems.moc"
