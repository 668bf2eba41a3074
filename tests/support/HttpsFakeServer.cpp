#include "HttpsFakeServer.h"

#include <QSslSocket>

HttpsFakeServer::HttpsFakeServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *next = m_server.nextPendingConnection()) {
            auto *socket = static_cast<QSslSocket *>(next);
            auto *request = new QByteArray;
            connect(socket, &QObject::destroyed, this, [request] { delete request; });
            connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QSslSocket::readyRead, this, [this, socket, request] {
                *request += socket->readAll();
                if (!request->contains("\r\n\r\n"))
                    return;
                const QList<QByteArray> line = request->left(request->indexOf("\r\n")).split(' ');
                targets.append(QString::fromUtf8(line.value(1)));
                request->clear();
                Q_EMIT requestReceived();
                if (stall)
                    return;
                const QByteArray reason = status == 200 ? "OK" : "Status";
                socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
                              + "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size())
                              + "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        }
    });
}

bool HttpsFakeServer::listen(const QSslConfiguration &configuration)
{
    if (configuration.isNull())
        return false;
    m_server.setSslConfiguration(configuration);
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
