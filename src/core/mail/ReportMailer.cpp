/*
 * Runs one report send at a time on the global thread pool through QtConcurrent, and hands its
 * Result back through the watcher's finished signal on this object's thread. m_abort is both the
 * busy marker and the stop flag: send makes a fresh shared flag, abort and the destructor set it,
 * and the watcher's handler clears it before emitting finished. The worker holds its own copies of
 * the account, the message and the flag, so it can run on after the mailer is gone.
 */
#include "ReportMailer.h"

#include "core/mail/ReportMessage.h"
#include "core/net/ServiceConfig.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

ReportMailer::ReportMailer(QObject *parent)
    : QObject(parent)
{
    SmtpDelivery::Initialise();
    connect(&m_watcher, &QFutureWatcher<Result>::finished, this, [this] {
        const Result result = m_watcher.result();
        // Cleared before the signal, so a handler of finished can start the next send at once.
        m_abort.reset();
        Q_EMIT finished(result);
    });
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ReportMailer::abort);
}

ReportMailer::~ReportMailer()
{
    // The worker holds its own share of the flag and of everything it reads.
    if (m_abort)
        m_abort->store(true);
}

ReportMailer::Account ReportMailer::accountFrom(const ServiceConfig &config, const QString &password)
{
    Account account;
    account.host = config.reportSmtpHost;
    account.port = config.reportSmtpPort;
    account.mailbox = config.reportMailbox;
    account.password = password;
    account.caFile = config.extraCaFile;
    return account;
}

void ReportMailer::send(const Account &account, const QString &report)
{
    // A report given while another is sending is dropped, not queued, and no finished signal comes
    // for it.
    if (isSending())
        return;
    // Built on the caller's thread; its Date header is the local time at the call.
    const QByteArray message
        = Message(account.mailbox, QStringLiteral("Bug Report"), report, QDateTime::currentDateTime());
    auto abortFlag = std::make_shared<std::atomic<bool>>(false);
    m_abort = abortFlag;
    // The lambda captures by value, so nothing it reads belongs to this object.
    m_watcher.setFuture(QtConcurrent::run([account, message, abortFlag] {
        try {
            return SmtpDelivery::Deliver(account, message, *abortFlag);
        } catch (...) {
            Result failed;
            failed.errorText = QStringLiteral("The report could not be prepared for sending.");
            return failed;
        }
    }));
}

bool ReportMailer::isSending() const
{
    return m_abort != nullptr;
}

void ReportMailer::abort()
{
    if (m_abort)
        m_abort->store(true);
}

QByteArray ReportMailer::Message(const QString &mailbox, const QString &subject, const QString &report,
                                 const QDateTime &date)
{
    return ReportMessage::Compose(mailbox, subject, report, date);
}

ReportMailer::Outcome ReportMailer::OutcomeOf(int curlCode)
{
    return SmtpDelivery::OutcomeOf(curlCode);
}

// Sent gives an empty string. For OtherFailure the library's text, when there is one, stands as
// the reason itself. For every other outcome that text follows after a blank line: LoginRefused
// with text X gives the login sentence, two newlines, then X.
QString ReportMailer::FailureText(const Result &result)
{
    QString reason;
    switch (result.outcome) {
    case Outcome::Sent:
        return QString();
    case Outcome::NoConnection:
        reason = QStringLiteral("there is no connection to the mail server.");
        break;
    case Outcome::LoginRefused:
        reason = QStringLiteral("the mail server refused the login.");
        break;
    case Outcome::NotTrusted:
        reason = QStringLiteral("the mail server's certificate is not trusted.");
        break;
    case Outcome::MessageRefused:
        reason = QStringLiteral("the mail server refused the message.");
        break;
    case Outcome::Aborted:
        reason = QStringLiteral("sending was stopped.");
        break;
    case Outcome::OtherFailure:
        reason = result.errorText.isEmpty() ? QStringLiteral("the mail could not be sent.") : result.errorText;
        return QStringLiteral("The error report could not be sent: ") + reason;
    }
    QString text = QStringLiteral("The error report could not be sent: ") + reason;
    if (!result.errorText.isEmpty())
        text += QStringLiteral("\n\n") + result.errorText;
    return text;
}
