#pragma once

#include "DirectoryApi.h"
#include "FaultPlan.h"

#include <QHash>
#include <QObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <memory>

class QSslSocket;

// Serves a DirectoryApi over HTTPS (HTTP/1.1 with persistent connections) on
// 127.0.0.1, spoiling the requests its fault plan names.
class DirectoryServer : public QObject
{
    Q_OBJECT

public:
    explicit DirectoryServer(std::unique_ptr<DirectoryApi> api, QObject *parent = nullptr);
    ~DirectoryServer() override;

    // Listens on 127.0.0.1 at the port (0: a free one).
    bool listen(const QSslConfiguration &configuration, quint16 port, QString *error = nullptr);
    quint16 port() const;
    // "https://127.0.0.1:<port>"
    QString baseUrl() const;

    DirectoryApi &api() { return *m_api; }
    FaultPlan &faults() { return m_faults; }

Q_SIGNALS:
    // One line per request: method, target, the status sent and any fault. The
    // Authorization header is never part of it.
    void served(const QString &line);

private:
    struct Connection
    {
        QByteArray pending;
        bool stalled = false;
    };

    void accept();
    void read(QSslSocket *socket);
    // Answers one complete request head; false when the connection is to close.
    bool answer(QSslSocket *socket, const QByteArray &head);

    std::unique_ptr<DirectoryApi> m_api;
    FaultPlan m_faults;
    QSslServer m_server;
    QHash<QSslSocket *, Connection> m_connections;
};
