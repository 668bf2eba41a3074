// The search's text tests against the linked engine: LIKE "%text%" and LOWER,
// with and without wildcards, and which texts the directory index leaves to the
// SQL. An engine that folds more letters, or a pattern test that places its
// pieces differently, fails here.
#include "EngineTexts.h"

#include "core/search/DirectoryIndex.h"
#include "core/search/LikePattern.h"
#include "core/storage/Database.h"
#include "core/storage/LocalDatabase.h"

#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace EngineTexts;

class LikePatternTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void likeAndLower_agreeWithTheEngine();
    void likePattern_agreesWithTheEngine();
    void runsOfAnyOne_agreeWithTheEngine();
    void answers_leavesOddCodePointsToTheSql_data();
    void answers_leavesOddCodePointsToTheSql();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    int m_file = 0;
};

// Runs before each test, so each test gets its own database: the counter names the files
// engine-1.sqlite, engine-2.sqlite and so on, and the application's schema is applied to each one.
void LikePatternTest::init()
{
    m_db = std::make_unique<Database>();
    m_db->create(m_dir.filePath(QString("engine-%1.sqlite").arg(++m_file)), QByteArray(64, 'e'));
    m_db->execute(LocalDatabase::SchemaScript());
}

void LikePatternTest::likeAndLower_agreeWithTheEngine()
{
    // The fixed seed makes all 30000 cases the same on every run, so a failing case comes back
    // when the test is run again.
    QRandomGenerator random(1512);
    // One step gives both of the engine's answers: whether ?2 matches ?1, and whether ?1 and ?3
    // are equal once lowered.
    Statement like = m_db->prepare("SELECT ?1 LIKE ?2, LOWER(?1) = LOWER(?3)");
    int matches = 0;
    int checked = 0;
    for (int i = 0; i < 30000; ++i) {
        const QString haystack = randomText(random, 0, 10);
        QString needle;
        // For half of the non-empty haystacks the needle is cut from the haystack itself, with
        // some letters' case flipped, so matches are common. The other needles are 1 to 3 random
        // characters. mid() stops at the end of the haystack, so a cut piece can be shorter than
        // asked.
        if (!haystack.isEmpty() && random.bounded(2) == 0) {
            const int start = random.bounded(int(haystack.size()));
            needle = flipSomeCase(random, haystack.mid(start, 1 + random.bounded(3)));
        } else {
            needle = randomText(random, 1, 3);
        }
        // Texts that the index leaves to the SQL are skipped and not counted. For them the
        // engine's LIKE is not a folded substring test, as the last test shows.
        if (!DirectoryIndex::Answers(needle))
            continue;
        // One time in four, equality is tested against the haystack with some case flipped, which
        // should fold equal. Otherwise it is tested against the needle, which mostly differs.
        const QString equalTo = random.bounded(4) == 0 ? flipSomeCase(random, haystack) : needle;
        like.bindText(1, haystack);
        like.bindText(2, "%" + needle + "%");
        like.bindText(3, equalTo);
        QVERIFY(like.step());
        const bool engineLike = like.int64(0) == 1;
        const bool engineEqual = like.int64(1) == 1;
        // The reset lets the same statement be bound and stepped again on the next round.
        like.reset();
        const QByteArray folded = DirectoryIndex::Fold(haystack.toUtf8());
        const bool ours = DirectoryIndex::FoldedContains(folded, DirectoryIndex::Fold(needle.toUtf8()));
        QVERIFY2(ours == engineLike,
                 qPrintable(QString("'%1' LIKE '%%2%': engine %3").arg(haystack, needle).arg(engineLike)));
        const bool oursEqual = folded == DirectoryIndex::Fold(equalTo.toUtf8());
        QVERIFY2(oursEqual == engineEqual,
                 qPrintable(QString("LOWER('%1') = LOWER('%2'): engine %3").arg(haystack, equalTo).arg(engineEqual)));
        matches += engineLike;
        ++checked;
    }
    // Both outcomes well represented.
    QVERIFY(checked > 20000);
    // The counts rule out a check that passes by always giving one answer. With 25000 checked, the
    // matches must be above 5000 and below 20000.
    QVERIFY(matches > checked / 5 && matches < checked * 4 / 5);
}

void LikePatternTest::likePattern_agreesWithTheEngine()
{
    // Texts with wildcards against short names (short enough that the engine's
    // own search over every way of matching stays quick), names holding "%" and
    // "_" too.
    QRandomGenerator random(2323);
    Statement like = m_db->prepare("SELECT ?1 LIKE ?2");
    // Doubled wildcards are included, so runs of "%" and "_" and their mixes are also compared.
    const QStringList wildcards = {"%", "_", "%%", "_%", "%_", "__"};
    int matches = 0;
    int checked = 0;
    for (int i = 0; i < 30000; ++i) {
        QString haystack = randomText(random, 0, 9);
        // One haystack in five gets a literal "%" or "_" at a random position from 0 to its
        // length. This way the pattern's wildcards are also matched against those characters.
        if (random.bounded(5) == 0)
            haystack.insert(random.bounded(int(haystack.size()) + 1), random.bounded(2) ? "%" : "_");
        QString text;
        // Each of the 1 to 4 pieces is a wildcard half the time. Otherwise it is usually a
        // case-flipped slice of the haystack. When the haystack is empty, it is always random
        // text.
        const int parts = 1 + random.bounded(4);
        for (int part = 0; part < parts; ++part) {
            if (random.bounded(2) == 0) {
                text += wildcards[random.bounded(int(wildcards.size()))];
            } else if (!haystack.isEmpty() && random.bounded(3) != 0) {
                const int start = random.bounded(int(haystack.size()));
                text += flipSomeCase(random, haystack.mid(start, 1 + random.bounded(3)));
            } else {
                text += randomText(random, 1, 2);
            }
        }
        if (!DirectoryIndex::Answers(text))
            continue;
        like.bindText(1, haystack);
        like.bindText(2, "%" + text + "%");
        QVERIFY(like.step());
        const bool engine = like.int64(0) == 1;
        like.reset();
        // LikePattern gets the text without the surrounding "%" that the engine is given, so
        // Matches must find the pattern anywhere in the name to agree.
        const bool ours =
            LikePattern(DirectoryIndex::Fold(text.toUtf8())).Matches(DirectoryIndex::Fold(haystack.toUtf8()));
        QVERIFY2(ours == engine, qPrintable(QString("'%1' LIKE '%%2%': engine %3").arg(haystack, text).arg(engine)));
        matches += engine;
        ++checked;
    }
    QVERIFY(checked > 20000);
    QVERIFY(matches > checked / 5 && matches < checked * 4 / 5);
}

void LikePatternTest::runsOfAnyOne_agreeWithTheEngine()
{
    // Pieces that start with "_", long runs of it, and "%" between: against
    // names a character shorter than the run, as long, and longer, with
    // characters of one to four bytes.
    Statement like = m_db->prepare("SELECT ?1 LIKE ?2");
    // Every name is tested against every text, 16 x 23 = 368 checks. In the name with "😀", the
    // QString holds 17 units, the text has 16 characters, and the UTF-8 has 19 bytes. A text of 16
    // "_" agrees with the engine only if each "_" takes one whole character.
    const QStringList names = {"", "a", "ab", "abc", "éa", "aé", "中a😀", QString(15, 'x'), QString(16, 'x'),
                               QString(17, 'x'), QString(15, QChar(0xE9)), QString(8, 'x') + "😀" + QString(7, 'x'),
                               "xy" + QString(14, QChar(0x4E2D)), QString(199, 'z'), QString(200, 'z'),
                               QString(100, 'z') + "a" + QString(100, 'z')};
    // The 199- and 200-character names against 200 "_" check the boundary: only the 200-character
    // name is long enough to match.
    const QStringList texts = {"_", "__", "___", "_a", "__a", "_a_", "a_", "%_", "_%_", "_%a", "%_a%_", "_b",
                               "_é", "__😀", QString(16, '_'), QString(15, '_') + "x", "_" + QString(15, 'x'),
                               "%" + QString(16, '_'), QString(8, '_') + "%" + QString(8, '_'), QString(200, '_'),
                               QString(100, '_') + "a", "a" + QString(100, '_'), QString(199, '_') + "z"};
    for (const QString &name : names) {
        for (const QString &text : texts) {
            like.bindText(1, name);
            like.bindText(2, "%" + text + "%");
            QVERIFY(like.step());
            const bool engine = like.int64(0) == 1;
            like.reset();
            const bool ours =
                LikePattern(DirectoryIndex::Fold(text.toUtf8())).Matches(DirectoryIndex::Fold(name.toUtf8()));
            QVERIFY2(ours == engine, qPrintable(QString("'%1' LIKE '%%2%': engine %3").arg(name, text).arg(engine)));
        }
    }
}

void LikePatternTest::answers_leavesOddCodePointsToTheSql_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("answers");
    // Each row pairs a text with whether DirectoryIndex::Answers accepts it.
    QTest::newRow("name") << "O'Brien, Ann" << true;
    QTest::newRow("non-ASCII") << "Zoë Søren 中 😀" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("percent") << "a%b" << true;
    QTest::newRow("underscore") << "_" << true;
    QTest::newRow("NUL") << QString("a") + QChar(0) << false;
    QTest::newRow("U+0080") << QString(QChar(0x80)) + "x" << false;
    QTest::newRow("U+FFFD") << QString(QChar(0xFFFD)) << false;
    QTest::newRow("U+FFFF") << QString("a") + QChar(0xFFFF) << false;
    QTest::newRow("U+FFFC") << QString(QChar(0xFFFC)) << true;
}

void LikePatternTest::answers_leavesOddCodePointsToTheSql()
{
    QFETCH(QString, text);
    QFETCH(bool, answers);
    QCOMPARE(DirectoryIndex::Answers(text), answers);
    if (answers)
        return;
    // Why: for such texts the engine's LIKE is not a folded substring test.
    const QMap<QString, QString> examples = {{"U+0080", QString("Āx")}, {"U+FFFD", QString(QChar(0xFFFE))},
                                             {"U+FFFF", QString("a") + QChar(0xFFFD)}};
    const QString tag = QTest::currentDataTag();
    // The NUL row has no example, so only the three tagged rows get the engine check below.
    if (!examples.contains(tag))
        return;
    Statement like = m_db->prepare("SELECT ?1 LIKE ?2");
    like.bindText(1, examples[tag]);
    like.bindText(2, "%" + text + "%");
    QVERIFY(like.step());
    // The engine reports a match while the folded substring test reports none. For example, the
    // engine finds U+0080 followed by "x" in "Āx", so an answer from the index would differ from
    // the SQL.
    QCOMPARE(like.int64(0), 1);
    QVERIFY(!DirectoryIndex::FoldedContains(DirectoryIndex::Fold(examples[tag].toUtf8()),
                                            DirectoryIndex::Fold(text.toUtf8())));
}

QTEST_GUILESS_MAIN(LikePatternTest)
#include "tst_likepattern.moc"
