#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <QStringList>
#include <functional>

// A web server on 127.0.0.1 for tests: HTTPS, one canned reply for every GET,
// a reply chosen per request (route), or no reply at all. It records the
// targets it was asked for and the Authorization headers that came with them.
class HttpsFakeServer : public QObject
{
    Q_OBJECT

public:
    explicit HttpsFakeServer(QObject *parent = nullptr);

    // Listens on 127.0.0.1 at a free port.
    bool listen(const QSslConfiguration &configuration);
    quint16 port() const;
    // "https://127.0.0.1:<port>"
    QString baseUrl() const;

    int status = 200;
    QByteArray body;
    // Keeps every connection open without answering.
    bool stall = false;

    // The request targets ("/path?query"), in order.
    QStringList targets;
    // The Authorization header of each request (empty when it had none).
    QList<QByteArray> authorizations;

    struct Response
    {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool drop = false;  // close the connection without a reply
        bool stall = false; // keep the connection open without a reply
        // The Content-Length sent; -1: the body's size. A larger one makes a
        // reply cut short: the connection closes after what the body holds.
        qsizetype contentLength = -1;
        // false: no Content-Length; the body then ends when the connection does.
        bool sendLength = true;
        // Keeps the connection open after the reply, so that only the client can end it.
        bool holdOpen = false;
    };
    // When set, answers each request by its target instead of the canned reply.
    std::function<Response(const QString &target)> route;

Q_SIGNALS:
    void requestReceived();

private:
    QSslServer m_server;
};
