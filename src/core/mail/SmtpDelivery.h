#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>

// Delivers one message through the mail library: SMTP over TLS from the first
// byte, with the server's certificate and name verified, logged in with the
// account's mailbox, from and to that mailbox, over a connection of its own.
class SmtpDelivery
{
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

    // Readies the mail library, once per process; call it on the main thread
    // before the first worker delivers.
    static void Initialise();
    // Blocking send for a worker thread; returns early once abortFlag is set.
    static Result Deliver(const Account &account, const QByteArray &message, const std::atomic<bool> &abortFlag);
    static Outcome OutcomeOf(int curlCode);
};
