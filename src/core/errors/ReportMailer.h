#pragma once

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
    struct Account
    {
        QString host;
        int port = 465;
        QString mailbox; // login user, sender and recipient
        QString password;
        QString caFile; // extra certificate authorities (PEM); empty: the system's

        // Server, mailbox and password are all given.
        bool isComplete() const;
    };

    enum class Outcome {
        Sent,
        NoConnection,
        LoginRefused,
        NotTrusted, // certificate not trusted, or no TLS could be agreed
        MessageRefused,
        Aborted,
        OtherFailure,
    };

    struct Result
    {
        Outcome outcome = Outcome::OtherFailure;
        int curlCode = 0;
        QString errorText; // the mail library's own description of a failure
    };

    // Time limits of one send, in seconds.
    static constexpr long ConnectTimeout = 20;
    static constexpr long TotalTimeout = 60;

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

    // The whole message as it goes over the wire: headers, an empty line and the
    // report as UTF-8 plain text, every line ended by CR LF. Lines longer than
    // SMTP allows are sent quoted-printable, otherwise 8bit.
    static QByteArray Message(const QString &mailbox, const QString &subject, const QString &report,
                              const QDateTime &date);
    // Blocking send for a worker thread; returns early once abortFlag is set.
    static Result Deliver(const Account &account, const QByteArray &message, const std::atomic<bool> &abortFlag);
    static Outcome OutcomeOf(int curlCode);
    // What the user is told when a send failed.
    static QString FailureText(const Result &result);

Q_SIGNALS:
    void finished(const ReportMailer::Result &result);

private:
    QFutureWatcher<Result> m_watcher;
    std::shared_ptr<std::atomic<bool>> m_abort;
};
