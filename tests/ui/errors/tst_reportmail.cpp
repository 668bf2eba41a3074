// Sending the error report by e-mail, against a mail server on the loopback
// interface that the test starts (SMTP over TLS with the test certificates).
#include "core/errors/ErrorReport.h"
#include "core/net/ServiceConfig.h"
#include "support/CurrentTestApp.h"
#include "support/RecordingDialogs.h"
#include "support/SmtpsFakeServer.h"
#include "support/TestHooks.h"
#include "support/TestTls.h"
#include "ui/errors/ErrorReportWindow.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThreadPool>

#include <optional>

namespace {

// The same mailbox serves as the login, the sender and the recipient in the checks below.
const QString Mailbox = QStringLiteral("reports@example.test");
const QString Password = QStringLiteral("s3cret pass");

// A port on which nothing listens.
quint16 closedPort()
{
    // Listening on port 0 lets the system choose a free port. Closing the probe leaves that port
    // with nothing listening on it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QByteArray crlf(const QString &text)
{
    // Mail lines end in CRLF, so the shown text is converted before it is compared with what the
    // server received.
    return text.toUtf8().replace("\n", "\r\n");
}

QMap<QByteArray, QByteArray> headersOf(const QByteArray &data)
{
    QMap<QByteArray, QByteArray> headers;
    // The headers end at the first empty line. Each line is split at its first colon and the value
    // trimmed, which also drops the \r left by splitting on \n. For example, "Subject: Bug
    // Report\r" gives "Subject" and "Bug Report".
    for (const QByteArray &line : data.left(data.indexOf("\r\n\r\n")).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        headers.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return headers;
}

} // namespace

class ReportMailTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void send_deliversTheShownReportAndThanks_data();
    void send_deliversTheShownReportAndThanks();
    void send_failureSaysWhyAndKeepsTheReport_data();
    void send_failureSaysWhyAndKeepsTheReport();
    void send_withoutConfiguration_saysItIsNotSetUp_data();
    void send_withoutConfiguration_saysItIsNotSetUp();
    void send_stillWorksAfterReportingWasTurnedOff();
    void send_inFlight_endsWhenTheWindowGoes();

private:
    ErrorReportWindow *reportWindow(const QString &detail);
    void pressSend(ErrorReportWindow *window);

    RecordingDialogs *m_dialogs = nullptr;
    SmtpsFakeServer *m_server = nullptr;
    std::optional<TestHooks> m_hooks;
};

void ReportMailTest::initTestCase()
{
    QVERIFY2(!TestTls::folder().isEmpty(), "TESSORIN_TEST_TLS_DIR is not set: run through ctest");
}

void ReportMailTest::init()
{
    delete m_dialogs;
    m_dialogs = new RecordingDialogs;
    app()->removeData();
    app()->Event_Open();
    // The correct password is stored as a preference. Some failure rows replace it.
    app()->SetPref("report_smtp_password", Password);

    m_server = new SmtpsFakeServer;
    m_server->user = Mailbox;
    m_server->password = Password;
    // The Good identity is a certificate that the CA file configured below makes trusted for this
    // address.
    QVERIFY(m_server->listen(TestTls::serverConfiguration(TestTls::Identity::Good)));

    m_hooks.emplace();
    // The hooks' service settings point the mailer at the loopback server and add the test CA to
    // the trusted ones.
    ServiceConfig &config = m_hooks->services();
    config.reportSmtpHost = "127.0.0.1";
    config.reportSmtpPort = m_server->port();
    config.reportMailbox = Mailbox;
    config.extraCaFile = TestTls::trustedCaFile();
}

void ReportMailTest::cleanup()
{
    app()->restart();
    delete m_server;
    m_server = nullptr;
    m_hooks.reset();
    // No send outlives its test.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
}

ErrorReportWindow *ReportMailTest::reportWindow(const QString &detail)
{
    app()->HandleError("DatabaseException", detail, "Window1.SearchChanged", nullptr);
    // Null if the report did not open a window.
    return ErrorReportWindow::exists() ? ErrorReportWindow::instance() : nullptr;
}

void ReportMailTest::pressSend(ErrorReportWindow *window)
{
    QTest::mouseClick(window->PushButton1, Qt::LeftButton);
}

void ReportMailTest::send_deliversTheShownReportAndThanks_data()
{
    QTest::addColumn<QStringList>("mechanisms");
    QTest::newRow("server offers PLAIN and LOGIN") << QStringList({"PLAIN", "LOGIN"});
    QTest::newRow("server offers LOGIN only") << QStringList({"LOGIN"});
}

void ReportMailTest::send_deliversTheShownReportAndThanks()
{
    QFETCH(QStringList, mechanisms);
    // The server offers only these mechanisms, so the login must use one of them.
    m_server->mechanisms = mechanisms;
    // Letters beyond ASCII and lines that begin with a dot travel unchanged.
    ErrorReportWindow *window = reportWindow(QString::fromUtf8("SELECT * FROM people WHERE city = 'Łódź'\n.\n..x"));
    QVERIFY(window);
    const QString shown = window->TextArea1->toPlainText();
    QVERIFY(shown.contains(QString::fromUtf8("'Łódź'\n.\n..x\n")));
    QPointer<ErrorReportWindow> guard = window;

    pressSend(window);
    // Send is disabled while the mail is under way.
    QVERIFY(!window->PushButton1->isEnabled());
    QTRY_COMPARE(m_dialogs->messages, QStringList({"Thanks"}));
    // After "Thanks" the window is either deleted or hidden, and the single instance is gone.
    QVERIFY(guard.isNull() || !guard->isVisible());
    QVERIFY(!ErrorReportWindow::exists());

    QCOMPARE(m_server->messages.size(), 1);
    const SmtpsFakeServer::Message &mail = m_server->messages[0];
    QCOMPARE(mail.authUser, Mailbox);
    QVERIFY(mechanisms.contains(mail.authMechanism));
    // No login was refused before the accepted one, whichever mechanism was used.
    QCOMPARE(m_server->failedLogins, 0);
    QCOMPARE(mail.mailFrom, Mailbox);
    QCOMPARE(mail.recipients, QStringList({Mailbox}));

    const QMap<QByteArray, QByteArray> headers = headersOf(mail.data);
    QCOMPARE(headers.value("From"), Mailbox.toUtf8());
    QCOMPARE(headers.value("To"), Mailbox.toUtf8());
    QCOMPARE(headers.value("Subject"), QByteArray("Bug Report"));
    QCOMPARE(headers.value("MIME-Version"), QByteArray("1.0"));
    QCOMPARE(headers.value("Content-Type"), QByteArray("text/plain; charset=UTF-8"));
    QCOMPARE(headers.value("Content-Transfer-Encoding"), QByteArray("8bit"));
    // The Date header is parsed as RFC 2822 rather than compared, because it holds the sending
    // time.
    QVERIFY(QDateTime::fromString(QString::fromLatin1(headers.value("Date")), Qt::RFC2822Date).isValid());
    QVERIFY(headers.value("Message-ID").endsWith("@example.test>"));
    // The body after the blank line is the shown text exactly, with CRLF line ends: the non-ASCII
    // letters and the lines "." and "..x" arrive as shown.
    QCOMPARE(mail.data.mid(mail.data.indexOf("\r\n\r\n") + 4), crlf(shown));
}

void ReportMailTest::send_failureSaysWhyAndKeepsTheReport_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("reason");
    QTest::newRow("wrong password") << "password" << "the mail server refused the login.";
    QTest::newRow("untrusted certificate") << "certificate" << "the mail server's certificate is not trusted.";
    QTest::newRow("certificate for another name") << "name" << "the mail server's certificate is not trusted.";
    // Its common name is the server's address, but its alternative names are not.
    QTest::newRow("certificate for another name, common name only")
        << "common name only" << "the mail server's certificate is not trusted.";
    QTest::newRow("closed port") << "port" << "there is no connection to the mail server.";
    QTest::newRow("message refused") << "refused" << "the mail server refused the message.";
    QTest::newRow("server offers no login") << "no auth" << "the mail server refused the message.";
}

void ReportMailTest::send_failureSaysWhyAndKeepsTheReport()
{
    QFETCH(QString, failure);
    QFETCH(QString, reason);
    // Each row breaks one thing: the stored password, the server's certificate, the port, the
    // reply to the message data, or the login mechanisms offered.
    if (failure == "password") {
        app()->SetPref("report_smtp_password", "wrong");
    } else if (failure == "certificate" || failure == "name" || failure == "common name only") {
        delete m_server;
        m_server = new SmtpsFakeServer;
        m_server->user = Mailbox;
        m_server->password = Password;
        QVERIFY(m_server->listen(TestTls::serverConfiguration(failure == "name" ? TestTls::Identity::WrongName
                                                              : failure == "common name only"
                                                                  ? TestTls::Identity::CommonNameOnly
                                                                  : TestTls::Identity::Untrusted)));
        // The new server listens on a different port, so the mailer is pointed at it.
        m_hooks->services().reportSmtpPort = m_server->port();
    } else if (failure == "port") {
        m_hooks->services().reportSmtpPort = closedPort();
    } else if (failure == "refused") {
        m_server->dataReply = "554 5.7.1 Message rejected";
    } else {
        m_server->mechanisms.clear();
    }

    ErrorReportWindow *window = reportWindow("SELECT 1");
    QVERIFY(window);
    const QString shown = window->TextArea1->toPlainText();
    // finished is emitted once per attempt, success or not, and QTRY_COMPARE waits on it.
    QSignalSpy finished(window->MailSocket, &ReportMailer::finished);
    pressSend(window);
    QVERIFY(!window->PushButton1->isEnabled());
    QTRY_COMPARE(finished.size(), 1);

    QCOMPARE(m_dialogs->messages.size(), 1);
    QVERIFY2(m_dialogs->messages[0].startsWith("The error report could not be sent: " + reason),
             qPrintable(m_dialogs->messages[0]));
    // The message never contains the password, even when the login failed.
    QVERIFY(!m_dialogs->messages[0].contains(Password));
    QVERIFY(ErrorReportWindow::exists() && window->isVisible());
    // The report keeps its text, and Send is enabled again for another try.
    QCOMPARE(window->TextArea1->toPlainText(), shown);
    QVERIFY(window->PushButton1->isEnabled());
    QVERIFY(m_server->messages.isEmpty());
    // Only one login was refused, so the mailer made no second attempt with another mechanism.
    if (failure == "password")
        QCOMPARE(m_server->failedLogins, 1);

    // The user may try again: this time the server takes it.
    if (failure == "password" || failure == "refused") {
        app()->SetPref("report_smtp_password", Password);
        // The reply to the message data goes back to acceptance; in the password case it was never
        // changed.
        m_server->dataReply = "250 2.0.0 Message accepted";
        pressSend(window);
        QTRY_COMPARE(m_dialogs->messages.last(), QString("Thanks"));
        // messages counts only the mails accepted, so 1 means the retry delivered the only mail.
        QCOMPARE(m_server->messages.size(), 1);
        QVERIFY(!ErrorReportWindow::exists());
    }
}

void ReportMailTest::send_withoutConfiguration_saysItIsNotSetUp_data()
{
    QTest::addColumn<QString>("missing");
    QTest::newRow("server") << "server";
    QTest::newRow("mailbox") << "mailbox";
    QTest::newRow("password") << "password";
}

void ReportMailTest::send_withoutConfiguration_saysItIsNotSetUp()
{
    QFETCH(QString, missing);
    // Each row removes one of the three things sending needs: the SMTP host, the mailbox or the
    // stored password.
    if (missing == "server")
        m_hooks->services().reportSmtpHost.clear();
    else if (missing == "mailbox")
        m_hooks->services().reportMailbox.clear();
    else
        app()->SetPref("report_smtp_password", "");

    ErrorReportWindow *window = reportWindow("SELECT 1");
    QVERIFY(window);
    pressSend(window);
    // The answer comes at once, with no connection tried and no waiting.
    QCOMPARE(m_dialogs->messages.size(), 1);
    QVERIFY(m_dialogs->messages[0].startsWith("Sending error reports is not set up"));
    QVERIFY(window->isVisible() && window->PushButton1->isEnabled());
    QVERIFY(!window->MailSocket->isSending());
    // One turn of the event loop lets anything queued run before the server is checked for mail.
    QTest::qWait(0);
    QVERIFY(m_server->messages.isEmpty());
}

void ReportMailTest::send_stillWorksAfterReportingWasTurnedOff()
{
    ErrorReportWindow *window = reportWindow("SELECT 2");
    QVERIFY(window);
    const QString shown = window->TextArea1->toPlainText();
    // Unchecking writes "False", yet the report already shown can still be sent.
    QTest::mouseClick(window->CheckBox3, Qt::LeftButton);
    QCOMPARE(app()->GetPref("error_reporting"), QString("False"));

    pressSend(window);
    QTRY_COMPARE(m_dialogs->messages, QStringList({"Thanks"}));
    QCOMPARE(m_server->messages.size(), 1);
    // endsWith is used because the headers come before the body.
    QVERIFY(m_server->messages[0].data.endsWith(crlf(shown)));
}

void ReportMailTest::send_inFlight_endsWhenTheWindowGoes()
{
    // A server that takes the connection and never answers: only the abort ends
    // the send before the library's own time limits.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket *> held;
    // Accepted sockets are kept, so each connection stays open without any greeting.
    connect(&silent, &QTcpServer::newConnection, this, [&] { held.append(silent.nextPendingConnection()); });
    m_hooks->services().reportSmtpPort = silent.serverPort();

    ErrorReportWindow *window = reportWindow("SELECT 3");
    QVERIFY(window);
    pressSend(window);
    // isSending is already true right after the press, before any answer.
    QVERIFY(window->MailSocket->isSending());
    QTRY_COMPARE(held.size(), 1);

    // Closing the program closes the window; the worker must not keep it waiting.
    window->close();
    // The limit is half of ConnectTimeout, times 1000 for milliseconds. A worker that only stopped
    // at its own timeout would fail this wait.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(int(ReportMailer::ConnectTimeout) * 1000 / 2));
    // An aborted send shows neither "Thanks" nor a failure message.
    QVERIFY(m_dialogs->messages.isEmpty());
}

TESSORIN_APP_TEST_MAIN(ReportMailTest)
#include "tst_reportmail.moc"
