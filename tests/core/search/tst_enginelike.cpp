// The search's own LIKE for the engine's connection against the engine's LIKE:
// the same answer for any bytes, in bounded time, and it stops when told.
#include "core/search/EngineLike.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <sqlite3.h>

namespace {

// Pieces of UTF-8 and of what is not: letters in both cases, the wildcards,
// U+0080 and a lone 0x80 (looked for byte by byte after "%"), a stray
// continuation byte, a lone lead byte, U+FFFD to U+FFFF, a surrogate, an
// overlong NUL, a four-byte character, 0xFF and a NUL inside the value.
const QList<QByteArray> kPieces = {
    "a", "A", "b", "B", "n", " ", "%", "_", "\xC3\xA9", "\xC3\x89", "\xC3\x80", QByteArray("\xC2\x80"), "\x80",
    "\xA9", "\xC3", "\xEF\xBF\xBD", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xED\xA0\x80", QByteArray("\xC0\x80", 2),
    "\xF0\x9F\x98\x80", "\xFF", "\xE2\x82\xAC", QByteArray(1, '\0')};

// Joins up to maxPieces random pieces, possibly none. Without wildcards the "%" and "_" picks are
// skipped rather than redrawn, so the result can be shorter.
QByteArray randomBytes(QRandomGenerator &random, int maxPieces, bool wildcards)
{
    QByteArray s;
    const int n = random.bounded(maxPieces + 1);
    for (int i = 0; i < n; ++i) {
        const QByteArray &piece = kPieces[random.bounded(int(kPieces.size()))];
        if (!wildcards && (piece == "%" || piece == "_"))
            continue;
        s += piece;
    }
    return s;
}

// A connection in memory; with the search's LIKE when asked.
struct Connection
{
    // Opens a new database in memory. With own set, it installs the search's LIKE with the stop
    // flag and keeps the install's result in rc. The statement puts the pattern in ?1 and the text
    // in ?2.
    explicit Connection(bool own, const std::atomic_bool *stop = nullptr)
    {
        sqlite3_open(":memory:", &db);
        if (own)
            rc = EngineLike::Install(db, stop);
        sqlite3_prepare_v2(db, "SELECT ?2 LIKE ?1", -1, &like, nullptr);
    }
    ~Connection()
    {
        sqlite3_finalize(like);
        sqlite3_close(db);
    }
    // 1, 0, NULL as -1, or the error code.
    int test(const QByteArray *pattern, const QByteArray *text)
    {
        // Reset and cleared on each call so a side left unbound is NULL and keeps nothing from the
        // previous call.
        sqlite3_reset(like);
        sqlite3_clear_bindings(like);
        // Sizes are given, so NUL bytes inside a value are kept. SQLITE_STATIC holds because the
        // caller's arrays outlive the step.
        if (pattern)
            sqlite3_bind_text(like, 1, pattern->constData(), int(pattern->size()), SQLITE_STATIC);
        if (text)
            sqlite3_bind_text(like, 2, text->constData(), int(text->size()), SQLITE_STATIC);
        const int step = sqlite3_step(like);
        if (step != SQLITE_ROW)
            return 1000 + sqlite3_reset(like);
        return sqlite3_column_type(like, 0) == SQLITE_NULL ? -1 : sqlite3_column_int(like, 0);
    }

    sqlite3 *db = nullptr;
    sqlite3_stmt *like = nullptr;
    int rc = SQLITE_OK;
};

} // namespace

class EngineLikeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anyBytes_answerAsTheEngine();
    void nullsAndTooLongPatterns_asTheEngine();
    void textsTheEngineBacktracksOn_answerAtOnce_data();
    void textsTheEngineBacktracksOn_answerAtOnce();
    void stopFlag_failsTheStatement();
};

void EngineLikeTest::anyBytes_answerAsTheEngine()
{
    Connection engine(false);
    Connection own(true);
    QCOMPARE(own.rc, SQLITE_OK);
    QRandomGenerator random(3615);
    int matches = 0;
    for (int i = 0; i < 150000; ++i) {
        // One text in four may hold wildcards, which are then plain characters to match.
        const QByteArray text = randomBytes(random, 9, random.bounded(4) == 0);
        QByteArray pattern;
        // Half of the non-empty texts get a pattern cut from themselves, so matches are common;
        // the other patterns are random.
        if (!text.isEmpty() && random.bounded(2) == 0) {
            // A piece of the text, with wildcards put in and around it.
            const int start = random.bounded(int(text.size()));
            pattern = text.mid(start, 1 + random.bounded(4));
            for (int k = random.bounded(4); k > 0; --k)
                pattern.insert(random.bounded(int(pattern.size()) + 1), random.bounded(2) ? "%" : "_");
            if (random.bounded(3))
                pattern = "%" + pattern + "%";
        } else {
            pattern = randomBytes(random, 7, true);
        }
        const int expected = engine.test(&pattern, &text);
        // With both sides bound the engine must answer 0 or 1, never NULL or an error.
        QVERIFY2(expected == 0 || expected == 1, qPrintable(QString::number(expected)));
        if (own.test(&pattern, &text) != expected) {
            QFAIL(qPrintable(QString("pattern %1, text %2: the engine says %3")
                                 .arg(QString::fromLatin1(pattern.toHex(' ')), QString::fromLatin1(text.toHex(' ')))
                                 .arg(expected)));
        }
        matches += expected;
    }
    // Both answers were met often.
    QVERIFY(matches > 20000);
    QVERIFY(matches < 130000);
}

void EngineLikeTest::nullsAndTooLongPatterns_asTheEngine()
{
    Connection engine(false);
    Connection own(true);
    const QByteArray text = "Lee";
    const QByteArray pattern = "%e%";
    // Each of the four NULL combinations must give what the engine gives.
    for (const auto &[p, t] : {std::pair{&pattern, &text}, {nullptr, &text}, {&pattern, nullptr}, {nullptr, nullptr}})
        QCOMPARE(own.test(p, t), engine.test(p, t));
    sqlite3_limit(engine.db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 10);
    sqlite3_limit(own.db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 10);
    // The limit is 10 bytes on both connections: this pattern is exactly 10 bytes and the next is
    // 11.
    const QByteArray atLimit = "%aaaaaaaa%";
    const QByteArray overLimit = "%aaaaaaaaa%";
    QCOMPARE(own.test(&atLimit, &text), engine.test(&atLimit, &text));
    QCOMPARE(own.test(&overLimit, &text), 1000 + SQLITE_ERROR);
    QCOMPARE(engine.test(&overLimit, &text), 1000 + SQLITE_ERROR);
    // The error must read the same on both connections.
    QCOMPARE(QByteArray(sqlite3_errmsg(own.db)), QByteArray(sqlite3_errmsg(engine.db)));
}

void EngineLikeTest::textsTheEngineBacktracksOn_answerAtOnce_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("match");
    const QByteArray forty(40, 'a');
    // Forty-one "a"s are asked of forty characters, so there is no match; at forty they fit
    // exactly.
    QTest::newRow("a% x 41, 40 a") << "%" + QByteArray("a%").repeated(41) << forty << false;
    QTest::newRow("a% x 40, 40 a") << "%" + QByteArray("a%").repeated(40) << forty << true;
    // The text holds no U+FFFD, so the eight "a"s cannot help.
    QTest::newRow("a% x 8 U+FFFD") << "%" + QByteArray("a%").repeated(8) + "\xEF\xBF\xBD%" << forty << false;
    // Forty-one "_" need forty-one characters; the text has forty.
    QTest::newRow("_% x 41") << "%" + QByteArray("_%").repeated(41) << forty << false;
    // The text has no "c", so the pattern fails only after all 2000 pairs have been placed.
    QTest::newRow("long pattern, long text") << "%" + QByteArray("a%b%").repeated(2000) + "c%"
                                             << QByteArray("ab").repeated(3000) << false;
}

void EngineLikeTest::textsTheEngineBacktracksOn_answerAtOnce()
{
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, text);
    QFETCH(bool, match);
    // The engine would take hours over the first ones; this ends.
    Connection own(true);
    QCOMPARE(own.test(&pattern, &text), match ? 1 : 0);
}

void EngineLikeTest::stopFlag_failsTheStatement()
{
    std::atomic_bool stop{false};
    Connection own(true, &stop);
    const QByteArray pattern = "%" + QByteArray("a%").repeated(2000) + "\xEF\xBF\xBD%";
    const QByteArray text = QByteArray("a").repeated(3000);
    // QByteArray keeps a terminating NUL, so these bare pointers are terminated strings.
    const EngineLike like(reinterpret_cast<const unsigned char *>(pattern.constData()));
    QCOMPARE(like.Matches(reinterpret_cast<const unsigned char *>(text.constData()), &stop),
             EngineLike::Result::NoMatch);
    stop = true;
    // The same call as before now ends with Stopped instead of NoMatch, because the flag is
    // checked while matching.
    QCOMPARE(like.Matches(reinterpret_cast<const unsigned char *>(text.constData()), &stop),
             EngineLike::Result::Stopped);
    // Through SQL the stop fails the statement with SQLITE_INTERRUPT; once cleared, the same
    // statement answers 0 again.
    QCOMPARE(own.test(&pattern, &text), 1000 + SQLITE_INTERRUPT);
    stop = false;
    QCOMPARE(own.test(&pattern, &text), 0);
}

QTEST_GUILESS_MAIN(EngineLikeTest)
#include "tst_enginelike.moc"
