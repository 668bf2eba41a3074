// The texts of error reports and of the report mail, without windows.
#include "core/errors/AppException.h"
#include "core/errors/ErrorReport.h"
#include "core/errors/Exceptions.h"
#include "core/errors/ReportMailer.h"

#include <QRegularExpression>
#include <QTest>
#include <curl/curl.h>
#include <stdexcept>

Q_DECLARE_METATYPE(ExceptionInfo)

namespace {

// Undoes quoted-printable: soft line breaks and =XX escapes.
QByteArray decodeQuotedPrintable(const QByteArray &encoded)
{
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded.at(i) != '=') {
            out += encoded.at(i);
        } else if (encoded.mid(i + 1, 2) == "\r\n") {
            i += 2;
        } else {
            out += char(encoded.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        }
    }
    return out;
}

template <typename E> ExceptionInfo caught(E thrown)
{
    try {
        throw thrown;
    } catch (const std::exception &e) {
        return ExceptionInfo::of(e);
    }
}

} // namespace

class ErrorReportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reportText_data();
    void reportText();
    void exceptionInfo_ofOwnAndForeignExceptions_data();
    void exceptionInfo_ofOwnAndForeignExceptions();
    void serialNumber_fromTheRegistryListing_data();
    void serialNumber_fromTheRegistryListing();
    void mailMessage_headersAndBody_data();
    void mailMessage_headersAndBody();
    void mailOutcome_fromTheLibrarysCode_data();
    void mailOutcome_fromTheLibrarysCode();
};

void ErrorReportTest::reportText_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("withException");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("stack");
    QTest::addColumn<QString>("expected");

    const QString head = "Debian 12\nDEVICE\nVersion 1.0\nApp.StageCode: 3\n";
    QTest::newRow("no exception")
        << "No Role Match" << "A1B2" << "Window1.EnableActions" << false << "" << "" << QStringList()
        << head + "No Role Match\nWindow1.EnableActions\nA1B2\n\n";
    QTest::newRow("empty detail")
        << "Not Match Found" << "" << "Window1.GetURL" << false << "" << "" << QStringList()
        << head + "Not Match Found\nWindow1.GetURL\n\n\n";
    QTest::newRow("exception without stack")
        << "DatabaseException" << "App.DB.Connect" << "App.Open" << true << "file is not a database"
        << "SQLITE_NOTADB" << QStringList()
        << head + "DatabaseException\nApp.Open\nApp.DB.Connect\nStack Trace\nfile is not a database\nSQLITE_NOTADB\n"
                  "\n\n";
    QTest::newRow("exception with stack")
        << "NetworkException" << "https://x.example/api" << "Window1.URLConnection2.ContentReceived" << true
        << "Host not found" << "" << QStringList({"frame one", "frame two"})
        << head + "NetworkException\nWindow1.URLConnection2.ContentReceived\nhttps://x.example/api\nStack Trace\n"
                  "Host not found\n\n\nframe one\nframe two\n";
    QTest::newRow("multi-line detail and message")
        << "DatabaseException" << "SELECT *\nFROM people;" << "Window1.SearchChanged" << true << "near \"x\":\nerror"
        << "1" << QStringList({"f"})
        << head + "DatabaseException\nWindow1.SearchChanged\nSELECT *\nFROM people;\nStack Trace\nnear \"x\":\nerror\n"
                  "1\n\nf\n";
}

void ErrorReportTest::reportText()
{
    QFETCH(QString, kind);
    QFETCH(QString, detail);
    QFETCH(QString, place);
    QFETCH(bool, withException);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    QFETCH(QStringList, stack);
    QFETCH(QString, expected);

    const ExceptionInfo info{kind, message, reason, stack};
    const QString body = ErrorReport::Body(kind, detail, place, withException ? &info : nullptr);
    const QString full = ErrorReport::Full("Debian 12", "DEVICE", 1, 0, 3, body);
    QCOMPARE(full, expected);
    QVERIFY(!full.contains('\r'));
}

void ErrorReportTest::exceptionInfo_ofOwnAndForeignExceptions_data()
{
    QTest::addColumn<ExceptionInfo>("info");
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("hasStack");
    const bool platformStack =
#if defined(__GLIBC__) || defined(__APPLE__)
        true;
#else
        false;
#endif
    QTest::newRow("database") << caught(DatabaseException(26, "message", "reason")) << "DatabaseException"
                              << platformStack;
    QTest::newRow("network") << caught(NetworkException("message", "reason")) << "NetworkException" << platformStack;
    QTest::newRow("argument") << caught(InvalidArgumentException("message", "reason")) << "InvalidArgumentException"
                              << platformStack;
    QTest::newRow("keychain") << caught(KeychainException("message", "reason")) << "KeychainException" << platformStack;
    QTest::newRow("json") << caught(JSONException("message", "reason")) << "JSONException" << platformStack;
    QTest::newRow("key") << caught(KeyNotFoundException("message", "reason")) << "KeyNotFoundException"
                         << platformStack;
    QTest::newRow("nil") << caught(NilObjectException("message", "reason")) << "NilObjectException" << platformStack;
    QTest::newRow("bounds") << caught(OutOfBoundsException("message", "reason")) << "OutOfBoundsException"
                            << platformStack;
    QTest::newRow("unsupported") << caught(UnsupportedOperationException("message", "reason"))
                                 << "UnsupportedOperationException" << platformStack;
    QTest::newRow("foreign") << caught(std::runtime_error("message")) << "std::runtime_error" << false;
}

void ErrorReportTest::exceptionInfo_ofOwnAndForeignExceptions()
{
    QFETCH(ExceptionInfo, info);
    QFETCH(QString, className);
    QFETCH(bool, hasStack);
    QCOMPARE(info.className, className);
    QCOMPARE(info.message, QString("message"));
    QCOMPARE(info.reason, className == "std::runtime_error" ? QString() : QString("reason"));
    QCOMPARE(!info.stack.isEmpty(), hasStack);
    for (const QString &frame : info.stack)
        QVERIFY(!frame.isEmpty() && !frame.contains('\n'));

    // In the report the frames follow the empty line, the last one without LF.
    const QString body = ErrorReport::Body("k", "d", "p", &info);
    QVERIFY(body.endsWith("reason\n\n" + info.stack.join('\n')) || !hasStack);
}

void ErrorReportTest::serialNumber_fromTheRegistryListing_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QString>("serial");
    const QString listing = "+-o Root  <class IORegistryEntry, id 0x100000100>\n"
                            "  +-o J314sAP  <class IOPlatformExpertDevice, id 0x100000110>\n"
                            "      {\n"
                            "        \"IOPlatformUUID\" = \"8E6A3F0C-0000-4D2B-9C3B-123456789ABC\"\n"
                            "        \"IOPlatformSerialNumber\" = \"C02XK1ABJGH5\"\n"
                            "        \"manufacturer\" = <\"Apple Inc.\">\n"
                            "      }\n";
    QTest::newRow("listing") << listing << "C02XK1ABJGH5";
    QTest::newRow("no such line") << "+-o Root\n  \"IOPlatformUUID\" = \"x\"\n" << "";
    QTest::newRow("empty output") << "" << "";
    QTest::newRow("blanks in the value are trimmed") << "\"IOPlatformSerialNumber\" = \"  ABC \t\"\n" << "ABC";
    QTest::newRow("line without quotes") << "  IOPlatformSerialNumber unknown  \n" << "IOPlatformSerialNumber unknown";
    QTest::newRow("two lines") << "\"IOPlatformSerialNumber\" = \"A\"\n\"IOPlatformSerialNumber\" = \"B\"\n" << "A\nB";
}

void ErrorReportTest::serialNumber_fromTheRegistryListing()
{
    QFETCH(QString, listing);
    QFETCH(QString, serial);
    QCOMPARE(ErrorReport::SerialNumberFromRegistry(listing), serial);
}

void ErrorReportTest::mailMessage_headersAndBody_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("report") << "Debian 12\n\nVersion 1.0\nApp.StageCode: 3\nkind\nplace\ndetail\n\n"
                            << QByteArray("8bit")
                            << QByteArray("Debian 12\r\n\r\nVersion 1.0\r\nApp.StageCode: 3\r\nkind\r\nplace\r\ndetail"
                                          "\r\n\r\n");
    QTest::newRow("letters and a leading dot") << QString::fromUtf8("Ærøskøbing\n.\n..x\n") << QByteArray("8bit")
                                               << QString::fromUtf8("Ærøskøbing\r\n.\r\n..x\r\n").toUtf8();
    QTest::newRow("line ends of every kind") << "a\r\nb\rc\n" << QByteArray("8bit") << QByteArray("a\r\nb\r\nc\r\n");
    const QString longLine = QString("x= ").repeated(400) + QString::fromUtf8("é");
    QTest::newRow("line longer than SMTP allows") << "short\n" + longLine + "\n"
        << QByteArray("quoted-printable") << ("short\r\n" + longLine + "\r\n").toUtf8();
}

void ErrorReportTest::mailMessage_headersAndBody()
{
    QFETCH(QString, report);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, body);

    const QDateTime date(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::OffsetFromUTC, 3600);
    const QByteArray message = ReportMailer::Message("reports@example.test", "Bug Report", report, date);
    const qsizetype split = message.indexOf("\r\n\r\n");
    QVERIFY(split > 0);
    const QList<QByteArray> headers = message.left(split).split('\n');
    QByteArray sent = message.mid(split + 4);

    QCOMPARE(headers.size(), 8);
    QCOMPARE(headers[0], QByteArray("Date: 04 Mar 2026 05:06:07 +0100\r"));
    QCOMPARE(QDateTime::fromString(QString::fromLatin1(headers[0].mid(6).trimmed()), Qt::RFC2822Date), date);
    QCOMPARE(headers[1], QByteArray("From: reports@example.test\r"));
    QCOMPARE(headers[2], QByteArray("To: reports@example.test\r"));
    QCOMPARE(headers[3], QByteArray("Subject: Bug Report\r"));
    QVERIFY2(QRegularExpression("^Message-ID: <[0-9a-f-]{36}@example\\.test>\r$")
                 .match(QString::fromLatin1(headers[4]))
                 .hasMatch(),
             headers[4]);
    QCOMPARE(headers[5], QByteArray("MIME-Version: 1.0\r"));
    QCOMPARE(headers[6], QByteArray("Content-Type: text/plain; charset=UTF-8\r"));
    QCOMPARE(headers[7], QByteArray("Content-Transfer-Encoding: " + encoding));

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

void ErrorReportTest::mailOutcome_fromTheLibrarysCode_data()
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
    QTest::newRow("other") << int(CURLE_OUT_OF_MEMORY) << int(O::OtherFailure) << "the library's own text";
}

void ErrorReportTest::mailOutcome_fromTheLibrarysCode()
{
    QFETCH(int, code);
    QFETCH(int, outcome);
    QFETCH(QString, reason);
    QCOMPARE(int(ReportMailer::OutcomeOf(code)), outcome);

    ReportMailer::Result result;
    result.outcome = ReportMailer::Outcome(outcome);
    result.curlCode = code;
    result.errorText = code ? "the library's own text" : "";
    const QString text = ReportMailer::FailureText(result);
    if (code == CURLE_OK) {
        QVERIFY(text.isEmpty());
        return;
    }
    QVERIFY2(text.startsWith("The error report could not be sent: " + reason), qPrintable(text));
    QVERIFY(text.contains("the library's own text"));
}

QTEST_GUILESS_MAIN(ErrorReportTest)
#include "tst_errorreport.moc"
