#pragma once

#include "core/mail/SmtpDelivery.h"

#include <QByteArray>
#include <QDateTime>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

struct ServiceConfig;

// Sends an error report by e-mail: SMTP over TLS from the first byte, with the
// server's certificate and name verified, logged in with the report mailbox's
// account, from and to that mailbox. The send runs on a worker thread and reports
// its outcome on the thread that started it.
class ReportMailer : public QObject
{
    Q_OBJECT

public:
    using Account = SmtpDelivery::Account;
    using Outcome = SmtpDelivery::Outcome;
    using Result = SmtpDelivery::Result;

    // Time limits of one send, in seconds.
    static constexpr long ConnectTimeout = SmtpDelivery::ConnectTimeout;
    static constexpr long TotalTimeout = SmtpDelivery::TotalTimeout;

    explicit ReportMailer(QObject *parent = nullptr);
    // Abandons a send still under way; its outcome is not reported.
    ~ReportMailer() override;

    // The account from the program's configuration; the password is the caller's.
    static Account accountFrom(const ServiceConfig &config, const QString &password);

    // Starts sending one report. Does nothing while an earlier send is under way.
    void send(const Account &account, const QString &report);
    bool isSending() const;
    // Ends a send under way as soon as possible; finished() then reports Aborted.
    // Quitting the program does this too.
    void abort();

    // The whole message as it goes over the wire (see ReportMessage::Compose).
    static QByteArray Message(const QString &mailbox, const QString &subject, const QString &report,
                              const QDateTime &date);
    // The outcome of a send that ended with the mail library's code.
    static Outcome OutcomeOf(int curlCode);
    // What the user is told when a send failed.
    static QString FailureText(const Result &result);

Q_SIGNALS:
    void finished(const ReportMailer::Result &result);

private:
    QFutureWatcher<Result> m_watcher;
    std::shared_ptr<std::atomic<bool>> m_abort;
};
