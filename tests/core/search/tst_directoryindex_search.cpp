// The directory index's searches against the SQL search on a hostile
// directory: texts as typed, wildcards, texts as long as the engine takes, and
// tables cut into ranges searched on several threads. An engine that sorts ties
// differently fails here. (Its LIKE and LOWER alone: tst_likepattern.)
#include "DirectoryIndexFixture.h"

#include "core/errors/Exceptions.h"
#include "core/search/DirectorySearch.h"

#include <QScopeGuard>
#include <QTest>

using namespace DirectoryIndexTesting;

class DirectoryIndexSearchTest : public QObject, protected DirectoryIndexFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { initTest(); }
    void search_equalsTheSql();
    void search_equalsTheSql_forLongTexts();
    void search_equalsTheSql_inManyRanges();
};

void DirectoryIndexSearchTest::search_equalsTheSql()
{
    const Directory d = hostileDirectory(20261212, 420, 60);
    QStringList texts = typedTexts(d, 77, 2600);
    // What a role press with an empty field searches, and blanks alone.
    texts << "" << " " << "  " << ", " << "'";
    // Wildcards alone, at the ends, between and as the last names' own letters.
    texts << "%" << "%%" << "_" << "__" << "_%_" << "%_%" << "a%" << "%n" << "l_e" << "L%E" << "an%ee" << "a%n%n"
          << "%lee" << "lee%" << "100%" << "100\\%" << "a_b" << "o'%" << ", %" << "_n_" << "é%" << "%ø" << "Σ_"
          << "中_" << "😀%";
    texts += wildcardTexts(d, 5, 500);
    compareWithSql(d, texts);
}

void DirectoryIndexSearchTest::search_equalsTheSql_forLongTexts()
{
    // The engine refuses a LIKE pattern over its limit (50,000 bytes unless
    // built otherwise): any search with such a text finds nothing.
    const int limit = DirectorySearch::LikePatternLimit(*m_db);
    QCOMPARE(limit, 50000);
    Statement like = m_db->prepare("SELECT 'x' LIKE ?1");
    like.bindText(1, QString(limit, 'x'));
    QVERIFY(like.step());
    like.reset();
    like.bindText(1, QString(limit + 1, 'x'));
    QVERIFY_THROWS_EXCEPTION(DatabaseException, like.step());
    like.reset();

    // Names as long as the longest text that fits, and one longer; the texts in
    // bytes ("é" takes two).
    const QString fits(limit - 2, 'x');
    const QString over = fits + "x";
    Directory d = hostileDirectory(31, 40, 8);
    d.people.append({"Ann", "Lee", std::nullopt, std::nullopt, std::nullopt, "facstaff", "long", over});
    d.courses.append({fits, "C", "c-long"});
    d.classes.append({"é" + QString(limit, 'y'), "D", "k-long"});
    QStringList texts = {fits, over, QString(limit, 'x'), "%" + fits.left(limit - 4) + "%", fits.left(limit - 3) + "_",
                         QString(limit / 2 - 1, QChar(0xE9)), QString(limit / 2, QChar(0xE9)), "é" + QString(limit - 4, 'y')};
    // Each fits or misses the limit by the text's own length.
    QCOMPARE(DirectorySearch::PatternTooLong(fits.toUtf8(), limit), false);
    QCOMPARE(DirectorySearch::PatternTooLong(over.toUtf8(), limit), true);
    compareWithSql(d, texts);
    DirectorySearch sql(m_db.get(), &m_sink);
    QCOMPARE(sql.Search(fits, DirectorySearch::Courses).size(), 1);
    QCOMPARE(sql.Search(over, DirectorySearch::All).size(), 0);
    QCOMPARE(m_sink.reports.size(), 0);
}

void DirectoryIndexSearchTest::search_equalsTheSql_inManyRanges()
{
    // Tables cut into ranges of a row or a few, searched on several threads:
    // hits on both sides of every cut, full ties split between ranges, persons
    // without a sort key gathered from all ranges, wildcards included.
    const auto restore = qScopeGuard([] { DirectoryIndex::SetMinRowsPerRange(16384); });
    Directory d = hostileDirectory(8080, 400, 80);
    // Runs of full ties long enough to cross several cuts.
    for (int i = 0; i < 60; ++i) {
        PersonRow twin = d.people[i % 3];
        twin.key = QString("run%1").arg(i);
        d.people.insert(100 + i, twin);
    }
    // "_" over characters of two, three and four bytes.
    const QStringList wide = {"Lée", "L中e", "L😀e", "A😀😀n", "Ké中😀n", "L😀"};
    for (int i = 0; i < wide.size(); ++i)
        d.people.insert(7 * i, {"Ann", wide[i], std::nullopt, std::nullopt, std::nullopt, "students",
                                QString("w%1").arg(i), wide[i] + ", Ann"});
    QStringList texts = typedTexts(d, 4711, 200);
    texts << "" << "a" << "an" << "lee" << "%" << "_" << "__" << "l_e" << "a%n" << ", " << " " << "zzq" << "a__n"
          << "k___n" << "l_" << "_e" << "é_😀" << "l__e";
    texts += wildcardTexts(d, 42, 80);
    for (const quint32 rows : {1u, 3u, 40u}) {
        DirectoryIndex::SetMinRowsPerRange(rows);
        compareWithSql(d, texts);
    }
}

QTEST_GUILESS_MAIN(DirectoryIndexSearchTest)
#include "tst_directoryindex_search.moc"
