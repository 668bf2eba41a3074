#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <QStringList>

// A mail server on 127.0.0.1 for tests: SMTP over TLS from the first byte
// (implicit TLS, as on port 465), with ESMTP, AUTH PLAIN and AUTH LOGIN against
// one configured account, MAIL FROM, RCPT TO, DATA (dot-unstuffed), RSET, NOOP
// and QUIT. It records every message it accepts.
class SmtpsFakeServer : public QObject
{
    Q_OBJECT

public:
    struct Message
    {
        QString authUser; // the account that logged in, empty without login
        QString authMechanism;
        QString mailFrom; // the envelope addresses, without angle brackets
        QStringList recipients;
        QByteArray data; // as sent, dot-unstuffed, each line ended by CR LF
    };

    explicit SmtpsFakeServer(QObject *parent = nullptr);
    ~SmtpsFakeServer() override;

    // Listens on 127.0.0.1 at a free port.
    bool listen(const QSslConfiguration &configuration);
    quint16 port() const;

    // The one account that may log in.
    QString user;
    QString password;
    // Mechanisms offered in the EHLO reply; none: no AUTH is offered.
    QStringList mechanisms = {QStringLiteral("PLAIN"), QStringLiteral("LOGIN")};
    // Mail is taken only after a login.
    bool requireAuth = true;
    // The reply to the end of a message's data; anything but 2xx refuses it.
    QByteArray dataReply = "250 2.0.0 Message accepted";

    QList<Message> messages;
    int failedLogins = 0;

Q_SIGNALS:
    void messageReceived();

private:
    QSslServer m_server;
};
