#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <QStringList>

// A web server on 127.0.0.1 for tests: HTTPS, one canned reply for every GET,
// or no reply at all. It records the targets it was asked for.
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

Q_SIGNALS:
    void requestReceived();

private:
    QSslServer m_server;
};
