/*
 * Runs a local SMTP server over TLS for tests. Each accepted connection gets a Session parented to
 * its socket, so both go when the socket's deleteLater runs after disconnect. A Session reads
 * whole lines and dispatches them by its State to commands, to the AUTH PLAIN and AUTH LOGIN
 * steps, or to message data. Accepted messages land in the server's messages and trigger
 * messageReceived; failed logins are counted on the server.
 */
#include "SmtpsFakeServer.h"

#include <QSslSocket>

namespace {

// Takes the text between the first '<' and the next '>'. Without them, or with no '>' after the
// '<', it returns everything after the first ':' trimmed: "TO: a@b" gives "a@b" and "FROM:<a@b"
// gives "<a@b".
QString envelopeAddress(const QByteArray &argument)
{
    // "FROM:<a@b> SIZE=12" or "TO:<a@b>"
    const qsizetype open = argument.indexOf('<');
    const qsizetype close = argument.indexOf('>', open);
    if (open < 0 || close < open)
        return QString::fromUtf8(argument.mid(argument.indexOf(':') + 1).trimmed());
    return QString::fromUtf8(argument.mid(open + 1, close - open - 1));
}

// One client's conversation with the server.
class Session : public QObject
{
public:
    Session(SmtpsFakeServer *server, QSslSocket *socket)
        : QObject(socket)
        , m_server(server)
        , m_socket(socket)
    {
        connect(socket, &QSslSocket::readyRead, this, &Session::read);
        // The session is the socket's child, so deleteLater on disconnect frees both; nothing else
        // owns it.
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        reply("220 localhost ESMTP test server ready");
    }

private:
    enum class State { Command, AuthPlain, AuthLoginUser, AuthLoginPassword, Data, Closed };

    void reply(const QByteArray &line) { m_socket->write(line + "\r\n"); }

    void read()
    {
        // Only whole lines are handled. After QUIT the loop stops and leaves any later lines
        // unread.
        while (m_state != State::Closed && m_socket->canReadLine()) {
            QByteArray line = m_socket->readLine();
            if (line.endsWith("\r\n"))
                line.chop(2);
            else if (line.endsWith('\n'))
                line.chop(1);
            handle(line);
        }
    }

    void handle(const QByteArray &line)
    {
        switch (m_state) {
        case State::Data:
            if (line == ".") {
                finishMessage();
                return;
            }
            // Dot-unstuffing drops one leading dot, so "..x" is stored as ".x"; every stored line
            // ends in CR LF.
            m_message.data += (line.startsWith('.') ? line.mid(1) : line) + "\r\n";
            return;
        case State::AuthPlain:
            // Back to Command before the check, so a bad PLAIN response ends the exchange and the
            // client must send AUTH again.
            m_state = State::Command;
            checkPlain(line);
            return;
        case State::AuthLoginUser:
            // The LOGIN user arrives base64-encoded and is kept until the password line comes.
            m_loginUser = QString::fromUtf8(QByteArray::fromBase64(line));
            m_state = State::AuthLoginPassword;
            reply("334 UGFzc3dvcmQ6");
            return;
        case State::AuthLoginPassword:
            m_state = State::Command;
            checkLogin(m_loginUser, QString::fromUtf8(QByteArray::fromBase64(line)), QStringLiteral("LOGIN"));
            return;
        case State::Command:
            command(line);
            return;
        case State::Closed:
            return;
        }
    }

    void command(const QByteArray &line)
    {
        const qsizetype space = line.indexOf(' ');
        // Upper-casing lets "mail FROM:<a@b>" match as MAIL with the argument "FROM:<a@b>".
        const QByteArray verb = (space < 0 ? line : line.left(space)).toUpper();
        const QByteArray argument = space < 0 ? QByteArray() : line.mid(space + 1).trimmed();

        if (verb == "EHLO") {
            QByteArrayList lines = {"localhost greets " + argument, "8BITMIME"};
            if (!m_server->mechanisms.isEmpty())
                lines.append("AUTH " + m_server->mechanisms.join(QLatin1Char(' ')).toLatin1());
            // Every EHLO line but the last takes "250-" and the last takes "250 ". With the
            // default mechanisms the last line is "250 AUTH PLAIN LOGIN".
            for (qsizetype i = 0; i < lines.size(); ++i)
                reply("250" + QByteArray(i + 1 < lines.size() ? "-" : " ") + lines.at(i));
        } else if (verb == "HELO") {
            reply("250 localhost");
        } else if (verb == "AUTH") {
            auth(argument);
        } else if (verb == "MAIL") {
            if (m_server->requireAuth && m_authUser.isEmpty()) {
                reply("530 5.7.0 Authentication required");
                return;
            }
            // A new MAIL discards any unfinished message and records the current login with the
            // new one.
            m_message = {};
            m_message.authUser = m_authUser;
            m_message.authMechanism = m_authMechanism;
            m_message.mailFrom = envelopeAddress(argument);
            m_inMail = true;
            reply("250 2.1.0 Sender OK");
        } else if (verb == "RCPT") {
            if (!m_inMail) {
                reply("503 5.5.1 MAIL first");
                return;
            }
            m_message.recipients.append(envelopeAddress(argument));
            reply("250 2.1.5 Recipient OK");
        } else if (verb == "DATA") {
            if (!m_inMail || m_message.recipients.isEmpty()) {
                reply("503 5.5.1 RCPT first");
                return;
            }
            m_state = State::Data;
            reply("354 End data with <CR><LF>.<CR><LF>");
        } else if (verb == "RSET") {
            // RSET only ends the transaction; the old recipients stay until the next MAIL replaces
            // the message.
            m_inMail = false;
            reply("250 2.0.0 OK");
        } else if (verb == "NOOP") {
            reply("250 2.0.0 OK");
        } else if (verb == "QUIT") {
            reply("221 2.0.0 Bye");
            m_state = State::Closed;
            m_socket->disconnectFromHost();
        } else {
            reply("502 5.5.2 Command not recognised");
        }
    }

    void auth(const QByteArray &argument)
    {
        const qsizetype space = argument.indexOf(' ');
        const QString mechanism = QString::fromLatin1(space < 0 ? argument : argument.left(space)).toUpper();
        const QByteArray initial = space < 0 ? QByteArray() : argument.mid(space + 1);
        // The mechanism is matched upper-cased against the server's list. Text after a space is
        // the initial response, which skips the first prompt.
        if (!m_server->mechanisms.contains(mechanism)) {
            reply("504 5.5.4 Mechanism not offered");
            return;
        }
        if (mechanism == QLatin1String("PLAIN")) {
            if (initial.isEmpty()) {
                m_state = State::AuthPlain;
                reply("334 ");
            } else {
                checkPlain(initial);
            }
        } else {
            // Every offered mechanism other than PLAIN takes the LOGIN steps.
            if (initial.isEmpty()) {
                m_state = State::AuthLoginUser;
                reply("334 VXNlcm5hbWU6");
            } else {
                m_loginUser = QString::fromUtf8(QByteArray::fromBase64(initial));
                m_state = State::AuthLoginPassword;
                reply("334 UGFzc3dvcmQ6");
            }
        }
    }

    void checkPlain(const QByteArray &encoded)
    {
        // authorisation identity NUL user NUL password
        const QList<QByteArray> parts = QByteArray::fromBase64(encoded).split('\0');
        // Anything but exactly three parts counts as a failed login. Part 0, the authorisation
        // identity, is never checked.
        if (parts.size() != 3) {
            ++m_server->failedLogins;
            reply("501 5.5.2 Malformed credentials");
            return;
        }
        checkLogin(QString::fromUtf8(parts.at(1)), QString::fromUtf8(parts.at(2)), QStringLiteral("PLAIN"));
    }

    void checkLogin(const QString &user, const QString &password, const QString &mechanism)
    {
        // With no configured user every login fails, even one with an empty user and password.
        if (user != m_server->user || password != m_server->password || m_server->user.isEmpty()) {
            ++m_server->failedLogins;
            reply("535 5.7.8 Authentication credentials invalid");
            return;
        }
        m_authUser = user;
        m_authMechanism = mechanism;
        reply("235 2.7.0 Authentication successful");
    }

    void finishMessage()
    {
        m_state = State::Command;
        m_inMail = false;
        reply(m_server->dataReply);
        // The transaction ends whatever the reply. Only a reply starting with '2' stores the
        // message and emits messageReceived.
        if (m_server->dataReply.startsWith('2')) {
            m_server->messages.append(m_message);
            Q_EMIT m_server->messageReceived();
        }
    }

    SmtpsFakeServer *m_server;
    QSslSocket *m_socket;
    State m_state = State::Command;
    bool m_inMail = false;
    QString m_authUser;
    QString m_authMechanism;
    QString m_loginUser;
    SmtpsFakeServer::Message m_message;
};

} // namespace

SmtpsFakeServer::SmtpsFakeServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        // Every waiting connection is taken at once; the server keeps no list of sessions.
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            new Session(this, static_cast<QSslSocket *>(socket));
    });
}

SmtpsFakeServer::~SmtpsFakeServer() = default;

bool SmtpsFakeServer::listen(const QSslConfiguration &configuration)
{
    if (configuration.isNull())
        return false;
    m_server.setSslConfiguration(configuration);
    // Port 0 lets the system choose a free port, which port() reads back. A null configuration
    // refuses to listen.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 SmtpsFakeServer::port() const
{
    return m_server.serverPort();
}
