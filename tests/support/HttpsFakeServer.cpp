/*
 * Accepts TLS connections on a loopback port and answers each request once its header block has
 * arrived, reading only the request line and the Authorization header. The reply comes from route
 * when it is set, otherwise from the public status, body and stall fields. Every reply sends
 * Connection: close.
 */
#include "HttpsFakeServer.h"

#include <QSslSocket>

HttpsFakeServer::HttpsFakeServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *next = m_server.nextPendingConnection()) {
            auto *socket = static_cast<QSslSocket *>(next);
            // A per-connection buffer that gathers partial reads; it is deleted when its socket is
            // destroyed.
            auto *request = new QByteArray;
            connect(socket, &QObject::destroyed, this, [request] { delete request; });
            // Sockets delete themselves after disconnecting, which in turn frees the buffer.
            connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QSslSocket::readyRead, this, [this, socket, request] {
                *request += socket->readAll();
                // Waits for the blank line that ends the headers; any body after it is never read.
                if (!request->contains("\r\n\r\n"))
                    return;
                const QByteArray head = request->left(request->indexOf("\r\n\r\n"));
                // For example, "GET /a?b HTTP/1.1" gives target "/a?b", and a request line without
                // a space gives an empty target.
                const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
                const QString target = QString::fromUtf8(line.value(1));
                QByteArray authorization;
                for (const QByteArray &headerLine : head.split('\n')) {
                    // Header names match in any case. mid(14) skips "authorization:", and trimmed
                    // drops spaces and the \r left by splitting on \n. A later Authorization line
                    // replaces an earlier one.
                    if (headerLine.toLower().startsWith("authorization:"))
                        authorization = headerLine.mid(14).trimmed();
                }
                targets.append(target);
                authorizations.append(authorization);
                // Clearing the buffer lets a further request on the connection be parsed afresh,
                // but it also drops bytes that followed the headers in this buffer.
                request->clear();
                // Emitted after the target and authorization are recorded, so a slot already sees
                // this request.
                Q_EMIT requestReceived();
                Response response;
                if (route) {
                    response = route(target);
                } else {
                    response.status = status;
                    response.body = body;
                    response.stall = stall;
                    response.headers = {{"Content-Type", "text/plain"}};
                }
                // The connection stays open with no reply until the client or server ends it.
                if (response.stall)
                    return;
                if (response.drop) {
                    socket->abort();
                    return;
                }
                // Any status other than 200 gets the reason phrase "Status".
                const QByteArray reason = response.status == 200 ? "OK" : "Status";
                QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason + "\r\n";
                for (const auto &[name, value] : response.headers)
                    reply += name + ": " + value + "\r\n";
                // For example, a 5-byte body with contentLength 10 announces 10 bytes, sends 5,
                // then disconnects, so the reply arrives cut short.
                const qsizetype length = response.contentLength < 0 ? response.body.size() : response.contentLength;
                if (response.sendLength)
                    reply += "Content-Length: " + QByteArray::number(length) + "\r\n";
                reply += "Connection: close\r\n\r\n";
                socket->write(reply + response.body);
                if (!response.holdOpen)
                    socket->disconnectFromHost();
            });
        }
    });
}

bool HttpsFakeServer::listen(const QSslConfiguration &configuration)
{
    // A null configuration is refused without listening.
    if (configuration.isNull())
        return false;
    m_server.setSslConfiguration(configuration);
    // Port 0 lets the system choose a free port; port() reports it.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 HttpsFakeServer::port() const
{
    return m_server.serverPort();
}

QString HttpsFakeServer::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(port());
}
