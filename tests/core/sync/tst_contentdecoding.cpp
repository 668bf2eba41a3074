// The content codings of directory replies: a page decodes whole or fails, and
// decoding stops as soon as the page passes the size a page may have, however
// far its compressed body would inflate.
#include "core/errors/Exceptions.h"
#include "core/sync/ContentDecoding.h"

#include "ProcessMemory.h"
#include "support/Compression.h"

#include <QTest>

using TestCompression::compressed;

namespace {

constexpr qsizetype MiB = 1024 * 1024;

// The reason and message of the NetworkException the call throws, "reason: message"; empty when it throws none.
template<typename F>
QString networkFailure(F &&call)
{
    try {
        call();
    } catch (const NetworkException &e) {
        return e.reason() + ": " + e.message();
    }
    return QString();
}

} // namespace

class ContentDecodingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pageAtTheLimit_decodesWhole_data();
    void pageAtTheLimit_decodesWhole();
    void pagePastTheLimit_isRefused_data();
    void pagePastTheLimit_isRefused();
    void bomb_stopsAtTheLimit_data();
    void bomb_stopsAtTheLimit();
};

void ContentDecodingTest::pageAtTheLimit_decodesWhole_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::newRow("none") << QByteArray();
    QTest::newRow("identity") << QByteArray("identity");
    QTest::newRow("gzip") << QByteArray("gzip");
    QTest::newRow("deflate") << QByteArray("deflate");
    QTest::newRow("deflate, then gzip") << QByteArray("deflate, gzip");
}

void ContentDecodingTest::pageAtTheLimit_decodesWhole()
{
    QFETCH(QByteArray, encoding);
    QByteArray page = "[" + QByteArray(MiB - 2, ' ') + "]";
    QByteArray body = page;
    for (const QByteArray &coding : encoding.split(',')) {
        if (!coding.trimmed().isEmpty() && coding.trimmed() != "identity")
            body = compressed(body, coding.trimmed());
    }
    QCOMPARE(ContentDecoding::Decode(encoding, body, MiB), page);
}

void ContentDecodingTest::pagePastTheLimit_isRefused_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("body");
    const QByteArray page = "[" + QByteArray(MiB - 1, ' ') + "]";
    QTest::newRow("none") << QByteArray() << page;
    QTest::newRow("identity") << QByteArray("identity") << page;
    QTest::newRow("gzip") << QByteArray("gzip") << compressed(page, "gzip");
    QTest::newRow("deflate") << QByteArray("deflate") << compressed(page, "deflate");
    // The inner coding passes the limit, the outer one does not.
    QTest::newRow("deflate, then gzip") << QByteArray("deflate, gzip")
                                        << compressed(compressed(page, "deflate"), "gzip");
    // Several gzip members that each stay under the limit.
    QTest::newRow("gzip members") << QByteArray("gzip") << compressed(QByteArray(MiB / 2, ' '), "gzip").repeated(3);
}

void ContentDecodingTest::pagePastTheLimit_isRefused()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, body);
    QCOMPARE(networkFailure([&] { ContentDecoding::Decode(encoding, body, MiB); }),
             QString("PageTooLarge: The page was larger than the limit of 1 MiB."));
}

void ContentDecodingTest::bomb_stopsAtTheLimit_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::newRow("gzip") << QByteArray("gzip");
    QTest::newRow("deflate") << QByteArray("deflate");
}

void ContentDecodingTest::bomb_stopsAtTheLimit()
{
    QFETCH(QByteArray, encoding);
    // About 250 KB that would inflate to 256 MiB.
    const QByteArray body = TestCompression::compressedBlanks(encoding, 256 * MiB);
    QVERIFY(body.size() < MiB);
    resetPeakProcessMemory();
    const double before = processMemoryMiB("VmRSS:");
    if (before < 0)
        QSKIP("This platform does not tell the process's memory.");
    QCOMPARE(networkFailure([&] { ContentDecoding::Decode(encoding, body, MiB); }),
             QString("PageTooLarge: The page was larger than the limit of 1 MiB."));
    // The decoding stopped near the limit: far from what the body inflates to.
    const double growth = processMemoryMiB("VmHWM:") - before;
    QVERIFY2(growth < 32, qPrintable(QString("%1 MiB").arg(growth)));
}

QTEST_GUILESS_MAIN(ContentDecodingTest)
#include "tst_contentdecoding.moc"
