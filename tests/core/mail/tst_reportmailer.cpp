// The report mail's message and what the mail library's codes mean, without
// a server.
#include "core/mail/ReportMailer.h"

#include <QRegularExpression>
#include <QTest>
#include <curl/curl.h>

namespace {

// Undoes quoted-printable: soft line breaks and =XX escapes.
QByteArray decodeQuotedPrintable(const QByteArray &encoded)
{
    // Walks the bytes once: a byte other than '=' is copied; "=" followed by CRLF is a soft line
    // break and is dropped; otherwise the two bytes after '=' are read as hex, so "=C3" gives the
    // byte 0xC3.
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded.at(i) != '=') {
            out += encoded.at(i);
        } else if (encoded.mid(i + 1, 2) == "\r\n") {
            // Together with the loop's ++i this skips '=' and both bytes after it.
            i += 2;
        } else {
            out += char(encoded.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        }
    }
    return out;
}

} // namespace

class ReportMailerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mailMessage_headersAndBody_data();
    void mailMessage_headersAndBody();
    void mailOutcome_fromTheLibrarysCode_data();
    void mailOutcome_fromTheLibrarysCode();
};

void ReportMailerTest::mailMessage_headersAndBody_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("body");

    // The report's LF line ends are expected as CRLF, and a body with no overlong line stays 8bit.
    QTest::newRow("report") << "Debian 12\n\nVersion 1.0\nApp.StageCode: 3\nkind\nplace\ndetail\n\n"
                            << QByteArray("8bit")
                            << QByteArray("Debian 12\r\n\r\nVersion 1.0\r\nApp.StageCode: 3\r\nkind\r\nplace\r\ndetail"
                                          "\r\n\r\n");
    // Non-ASCII letters go out as raw UTF-8 under 8bit, and lines starting with dots are expected
    // unchanged in the message.
    QTest::newRow("letters and a leading dot") << QString::fromUtf8("Ærøskøbing\n.\n..x\n") << QByteArray("8bit")
                                               << QString::fromUtf8("Ærøskøbing\r\n.\r\n..x\r\n").toUtf8();
    // CRLF, a lone CR and a lone LF each become one CRLF.
    QTest::newRow("line ends of every kind") << "a\r\nb\rc\n" << QByteArray("8bit") << QByteArray("a\r\nb\r\nc\r\n");
    // 400 times "x= " plus "é" is 1201 characters, 1202 bytes in UTF-8, more than a line may hold;
    // this case expects quoted-printable, and its '=' signs and spaces give the decoder escapes to
    // undo.
    const QString longLine = QString("x= ").repeated(400) + QString::fromUtf8("é");
    QTest::newRow("line longer than SMTP allows") << "short\n" + longLine + "\n"
        << QByteArray("quoted-printable") << ("short\r\n" + longLine + "\r\n").toUtf8();
}

void ReportMailerTest::mailMessage_headersAndBody()
{
    QFETCH(QString, report);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, body);

    // A fixed time at +01:00 so that the Date header can be compared exactly.
    const QDateTime date(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::OffsetFromUTC, 3600);
    const QByteArray message = ReportMailer::Message("reports@example.test", "Bug Report", report, date);
    // Headers end at the first empty line; the body starts after its four bytes.
    const qsizetype split = message.indexOf("\r\n\r\n");
    QVERIFY(split > 0);
    // Splitting on LF leaves each header's CR at its end, which is why the expected headers end
    // with "\r", except the last one, whose CRLF lies inside the separator cut off by left(split).
    const QList<QByteArray> headers = message.left(split).split('\n');
    QByteArray sent = message.mid(split + 4);

    QCOMPARE(headers.size(), 8);
    // Day, month and year without a weekday; the next line checks that it parses back to the same
    // instant as an RFC 2822 date.
    QCOMPARE(headers[0], QByteArray("Date: 04 Mar 2026 05:06:07 +0100\r"));
    QCOMPARE(QDateTime::fromString(QString::fromLatin1(headers[0].mid(6).trimmed()), Qt::RFC2822Date), date);
    QCOMPARE(headers[1], QByteArray("From: reports@example.test\r"));
    QCOMPARE(headers[2], QByteArray("To: reports@example.test\r"));
    QCOMPARE(headers[3], QByteArray("Subject: Bug Report\r"));
    // A 36-character id of hex digits and hyphens, followed by "@example.test".
    QVERIFY2(QRegularExpression("^Message-ID: <[0-9a-f-]{36}@example\\.test>\r$")
                 .match(QString::fromLatin1(headers[4]))
                 .hasMatch(),
             headers[4]);
    QCOMPARE(headers[5], QByteArray("MIME-Version: 1.0\r"));
    QCOMPARE(headers[6], QByteArray("Content-Type: text/plain; charset=UTF-8\r"));
    QCOMPARE(headers[7], QByteArray("Content-Transfer-Encoding: " + encoding));

    // Each split line still holds its CR, so 999 allows 998 characters; quoted-printable lines are
    // held to 76 characters plus CR.
    for (const QByteArray &line : sent.split('\n')) {
        QVERIFY(line.size() <= 999);
        if (encoding == "quoted-printable")
            QVERIFY(line.size() <= 77);
    }
    // CR and LF only in pairs.
    const QByteArray unpaired = QByteArray(sent).replace("\r\n", "");
    QVERIFY(!unpaired.contains('\r') && !unpaired.contains('\n'));
    if (encoding == "quoted-printable")
        sent = decodeQuotedPrintable(sent);
    QCOMPARE(sent, body);
}

void ReportMailerTest::mailOutcome_fromTheLibrarysCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("reason");
    using O = ReportMailer::Outcome;
    QTest::newRow("sent") << int(CURLE_OK) << int(O::Sent) << "";
    QTest::newRow("unknown host") << int(CURLE_COULDNT_RESOLVE_HOST) << int(O::NoConnection)
                                  << "there is no connection to the mail server.";
    QTest::newRow("refused") << int(CURLE_COULDNT_CONNECT) << int(O::NoConnection)
                             << "there is no connection to the mail server.";
    QTest::newRow("timed out") << int(CURLE_OPERATION_TIMEDOUT) << int(O::NoConnection)
                               << "there is no connection to the mail server.";
    QTest::newRow("login") << int(CURLE_LOGIN_DENIED) << int(O::LoginRefused) << "the mail server refused the login.";
    QTest::newRow("certificate") << int(CURLE_PEER_FAILED_VERIFICATION) << int(O::NotTrusted)
                                 << "the mail server's certificate is not trusted.";
    QTest::newRow("handshake") << int(CURLE_SSL_CONNECT_ERROR) << int(O::NotTrusted)
                               << "the mail server's certificate is not trusted.";
    QTest::newRow("client certificate") << int(CURLE_SSL_CERTPROBLEM) << int(O::NotTrusted)
                                        << "the mail server's certificate is not trusted.";
    QTest::newRow("send") << int(CURLE_SEND_ERROR) << int(O::MessageRefused) << "the mail server refused the message.";
    QTest::newRow("receive") << int(CURLE_RECV_ERROR) << int(O::MessageRefused)
                             << "the mail server refused the message.";
    QTest::newRow("final reply") << int(CURLE_WEIRD_SERVER_REPLY) << int(O::MessageRefused)
                                 << "the mail server refused the message.";
    // A code not mapped above counts as OtherFailure, and its reason is the library's own error
    // text.
    QTest::newRow("other") << int(CURLE_OUT_OF_MEMORY) << int(O::OtherFailure) << "the library's own text";
}

void ReportMailerTest::mailOutcome_fromTheLibrarysCode()
{
    QFETCH(int, code);
    QFETCH(int, outcome);
    QFETCH(QString, reason);
    QCOMPARE(int(ReportMailer::OutcomeOf(code)), outcome);

    ReportMailer::Result result;
    result.outcome = ReportMailer::Outcome(outcome);
    result.curlCode = code;
    // CURLE_OK is zero, so a success carries no error text.
    result.errorText = code ? "the library's own text" : "";
    const QString text = ReportMailer::FailureText(result);
    if (code == CURLE_OK) {
        QVERIFY(text.isEmpty());
        return;
    }
    // A failure text starts with a fixed lead followed by the reason for the outcome, and it also
    // carries the library's text.
    QVERIFY2(text.startsWith("The error report could not be sent: " + reason), qPrintable(text));
    QVERIFY(text.contains("the library's own text"));
}

QTEST_GUILESS_MAIN(ReportMailerTest)
#include "tst_reportmailer.moc"
