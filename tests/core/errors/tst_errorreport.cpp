// The texts of error reports, without windows.
#include "core/errors/AppException.h"
#include "core/errors/ErrorReport.h"
#include "core/errors/Exceptions.h"

#include <QTest>
#include <stdexcept>

// Registers ExceptionInfo with Qt's meta-type system so that it can be a column type in the
// data-driven test below.
Q_DECLARE_METATYPE(ExceptionInfo)

namespace {

// Throws the exception by value and catches it as std::exception, so ExceptionInfo::of sees it
// only through the base-class reference; a type not derived from std::exception would not be
// caught here and would leave the function by throwing.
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

    // The four lines that Full is expected to write before the body from ("Debian 12", "DEVICE",
    // 1, 0, 3): the system, the device, "Version" as major.minor (1 and 0 give "1.0"), then the
    // stage code (3 gives "App.StageCode: 3").
    const QString head = "Debian 12\nDEVICE\nVersion 1.0\nApp.StageCode: 3\n";
    // Body takes detail before place, but the report puts place on the line before detail; each
    // field ends with LF, and one more LF follows the body.
    QTest::newRow("no exception")
        << "No Role Match" << "A1B2" << "Window1.EnableActions" << false << "" << "" << QStringList()
        << head + "No Role Match\nWindow1.EnableActions\nA1B2\n\n";
    // An empty detail still takes a line of its own, so three LFs follow the place.
    QTest::newRow("empty detail")
        << "Not Match Found" << "" << "Window1.GetURL" << false << "" << "" << QStringList()
        << head + "Not Match Found\nWindow1.GetURL\n\n\n";
    // With an exception the body adds "Stack Trace", the message, the reason and an empty line;
    // with no frames nothing else follows, so the reason ends in three LFs.
    QTest::newRow("exception without stack")
        << "DatabaseException" << "App.DB.Connect" << "App.Open" << true << "file is not a database"
        << "SQLITE_NOTADB" << QStringList()
        << head + "DatabaseException\nApp.Open\nApp.DB.Connect\nStack Trace\nfile is not a database\nSQLITE_NOTADB\n"
                  "\n\n";
    // An empty reason still takes a line, and the frames come after the empty line, one per line.
    QTest::newRow("exception with stack")
        << "NetworkException" << "https://x.example/api" << "Window1.URLConnection2.ContentReceived" << true
        << "Host not found" << "" << QStringList({"frame one", "frame two"})
        << head + "NetworkException\nWindow1.URLConnection2.ContentReceived\nhttps://x.example/api\nStack Trace\n"
                  "Host not found\n\n\nframe one\nframe two\n";
    // Line breaks inside the detail and the message are copied unchanged, so one value may span
    // several lines of the report.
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
    // A null pointer selects the body without the "Stack Trace" section.
    const QString body = ErrorReport::Body(kind, detail, place, withException ? &info : nullptr);
    const QString full = ErrorReport::Full("Debian 12", "DEVICE", 1, 0, 3, body);
    QCOMPARE(full, expected);
    // The report uses bare LF only; none of the inputs contain CR either.
    QVERIFY(!full.contains('\r'));
}

void ErrorReportTest::exceptionInfo_ofOwnAndForeignExceptions_data()
{
    QTest::addColumn<ExceptionInfo>("info");
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("hasStack");
    // A stack is expected for the project's own exceptions only in builds on glibc or Apple
    // platforms; elsewhere it is expected to be empty.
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
    // A standard library exception is expected to give its class as "std::runtime_error", no
    // reason and never a stack.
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
    // Each frame must be a single non-empty line, since the report joins frames with LF and an
    // embedded LF would split one frame in two.
    for (const QString &frame : info.stack)
        QVERIFY(!frame.isEmpty() && !frame.contains('\n'));

    // In the report the frames follow the empty line, the last one without LF.
    const QString body = ErrorReport::Body("k", "d", "p", &info);
    // The frames come after the reason and the empty line, joined by LF with none after the last;
    // the "|| !hasStack" skips this check when there are no frames.
    QVERIFY(body.endsWith("reason\n\n" + info.stack.join('\n')) || !hasStack);
}

void ErrorReportTest::serialNumber_fromTheRegistryListing_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QString>("serial");
    // Only the quoted value on the IOPlatformSerialNumber line is expected back; the other lines,
    // including the UUID line, must be passed over.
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
    // Blanks and tabs inside the quotes are trimmed from the value.
    QTest::newRow("blanks in the value are trimmed") << "\"IOPlatformSerialNumber\" = \"  ABC \t\"\n" << "ABC";
    // A matching line without quotes gives the whole trimmed line.
    QTest::newRow("line without quotes") << "  IOPlatformSerialNumber unknown  \n" << "IOPlatformSerialNumber unknown";
    // Each matching line gives a value, and the values are joined with LF.
    QTest::newRow("two lines") << "\"IOPlatformSerialNumber\" = \"A\"\n\"IOPlatformSerialNumber\" = \"B\"\n" << "A\nB";
}

void ErrorReportTest::serialNumber_fromTheRegistryListing()
{
    QFETCH(QString, listing);
    QFETCH(QString, serial);
    QCOMPARE(ErrorReport::SerialNumberFromRegistry(listing), serial);
}

QTEST_GUILESS_MAIN(ErrorReportTest)
#include "tst_errorreport.moc"
