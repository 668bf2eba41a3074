#pragma once

#include "core/net/RequestTimeout.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QString>

class QEventLoop;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Synchronous GET requests to the directory's REST API. Each request waits in
// a local event loop for at most the time-out, then is aborted. Certificates
// are verified by the TLS settings given, their host names also as
// CertificateNames has it; redirects are followed only within
// the same origin. A request that fails before any HTTP reply throws
// NetworkException (no connection, refused certificate, time-out) or
// InvalidArgumentException (an address that cannot be requested); so does a
// successful reply that did not arrive whole: the connection broke during the
// body, the body is shorter than its Content-Length, or it does not decode
// (see ContentDecoding). So does a body larger than a page may be, as received
// or as decoded: its transfer ends as soon as it passes the limit. Nothing
// thrown carries the Authorization value.
class ApiClient
{
public:
    struct Reply
    {
        int status = 0;
        // As received; Qt joins repeated headers with ", ".
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // The value of the named header (any letter case), or null when the
        // reply has none. Of a header that came more than once, the last value.
        QByteArray header(const QByteArray &name) const;
        bool isSuccess() const { return status >= 200 && status < 300; }
    };

    // Thrown by a wait that Interrupt() ended.
    struct Interrupted
    {
    };

    // The size a page may have, as received and as decoded.
    static constexpr qint64 DefaultMaxBodyBytes = 128 * 1024 * 1024;

    ApiClient(QNetworkAccessManager *manager, QSslConfiguration tls);

    // The Authorization header of every later request.
    void SetAuthorization(const QByteArray &value) { m_authorization = value; }
    // The time-out of every later request.
    void SetTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    int Timeout() const { return m_timeoutMs; }
    // The size of every later reply's body, as received and as decoded.
    void SetMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }

    Reply Get(const QString &address);

    // Ends the wait for a reply at once, and every later one before it begins:
    // the request is aborted and the wait throws Interrupted. For the user's
    // cancel key, which must not wait for a server that does not answer.
    void Interrupt();

    // A request sent and not yet awaited; dropping it aborts the request.
    class Pending
    {
    public:
        Pending() = default;
        Pending(Pending &&other) noexcept;
        Pending &operator=(Pending &&other) noexcept;
        ~Pending();
        bool isValid() const { return m_reply != nullptr; }

    private:
        friend class ApiClient;
        void release();
        QNetworkReply *m_reply = nullptr;
        QTimer *m_limit = nullptr;
        int m_limitMs = 0;
        qint64 m_maxBytes = 0;
    };
    // Sends the request and returns at once, so that the next page can travel
    // while the current one is stored.
    Pending Start(const QString &address);
    // Waits for the request's reply (within the time-out counted from Start).
    Reply Wait(Pending pending);

private:
    static void WatchSize(QNetworkReply *reply, qint64 maxBytes);

    QNetworkAccessManager *m_manager;
    QSslConfiguration m_tls;
    QByteArray m_authorization;
    int m_timeoutMs = RequestTimeout::Milliseconds;
    qint64 m_maxBodyBytes = DefaultMaxBodyBytes;
    bool m_interrupted = false;
    // The loop of the wait under way, if any.
    QEventLoop *m_waiting = nullptr;
};
