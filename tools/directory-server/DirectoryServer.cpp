/*
 * Serves DirectoryApi over TLS on the loopback address with a small HTTP/1.1 reader, and can apply
 * planned faults to the replies. accept() registers each socket in m_connections. read() buffers
 * each connection's bytes and cuts a request head at each blank line. answer() gets the route and
 * reply from the API and lets m_faults alter them for the route's resource and page. It then emits
 * a log line through served() and writes the reply. When answer() returns false, read() forgets
 * the connection, so any later bytes are ignored.
 */
#include "DirectoryServer.h"

#include <QSslSocket>
#include <QTimer>

namespace {

// Limit on a buffered head that has no blank line yet. Beyond it the client gets 431 and the
// connection closes.
constexpr qsizetype maxHeadSize = 64 * 1024;
constexpr int CutCloseDelayMs = 100;

const QByteArray htmlPage = "<!DOCTYPE html>\n<html><head><title>Service Unavailable</title></head>"
                            "<body><h1>We'll be back soon</h1><p>The site is down for maintenance.</p></body></html>\n";

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    }
    // Statuses outside the list get a generic reason; for example, 418 gives "Status 418".
    return "Status " + QByteArray::number(status);
}

// Value of a header in a request head (names compare ignoring case).
QByteArray headerValue(const QList<QByteArray> &lines, const QByteArray &name)
{
    // Starts at 1 to skip the request line. The name must be passed in lower case, colon > 0 skips
    // lines with no name, and the first match wins.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0 && lines.at(i).left(colon).trimmed().toLower() == name)
            return lines.at(i).mid(colon + 1).trimmed();
    }
    return QByteArray();
}

QByteArray serialize(const DirectoryReply &reply, bool keepAlive)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    // Content-Length is always the full body size, so a reply cut in answer() still announces the
    // whole length.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    // The Status header is sent only while statusText is non-empty, which a StatusText fault can
    // change.
    if (!reply.statusText.isEmpty())
        out += "Status: " + reply.statusText + "\r\n";
    for (const auto &[name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    out += reply.body;
    return out;
}

} // namespace

DirectoryServer::DirectoryServer(std::unique_ptr<DirectoryApi> api, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
{
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, &DirectoryServer::accept);
}

DirectoryServer::~DirectoryServer()
{
    // Sockets are children of the server; forget them before they go.
    for (auto it = m_connections.keyBegin(); it != m_connections.keyEnd(); ++it)
        (*it)->disconnect(this);
}

bool DirectoryServer::listen(const QSslConfiguration &configuration, quint16 port, QString *error)
{
    m_server.setSslConfiguration(configuration);
    // Binds only to LocalHost, to match baseUrl()'s 127.0.0.1. On failure, the server's error text
    // is stored in error when error is given.
    if (m_server.listen(QHostAddress::LocalHost, port))
        return true;
    if (error)
        *error = m_server.errorString();
    return false;
}

quint16 DirectoryServer::port() const
{
    return m_server.serverPort();
}

QString DirectoryServer::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(port());
}

void DirectoryServer::accept()
{
    while (QTcpSocket *next = m_server.nextPendingConnection()) {
        // QSslServer hands out QSslSocket objects, and this cast relies on that.
        auto *socket = static_cast<QSslSocket *>(next);
        m_connections.insert(socket, Connection());
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
        // Without this, bytes that arrived before readyRead was connected would wait for further
        // input.
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void DirectoryServer::read(QSslSocket *socket)
{
    auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    // A stalled connection is never answered again. Its input is read and dropped so it cannot
    // pile up.
    if (found->stalled) {
        socket->readAll();
        return;
    }
    found->pending += socket->readAll();
    // Requests carry no body: each one ends with its blank line.
    while (true) {
        // The socket is looked up again on each pass because answer() may remove it or mark it
        // stalled. Several pipelined heads from one read are answered in turn.
        found = m_connections.find(socket);
        if (found == m_connections.end() || found->stalled)
            return;
        const qsizetype end = found->pending.indexOf("\r\n\r\n");
        if (end < 0) {
            // Up to 64 KiB without a blank line is kept while waiting for more bytes.
            if (found->pending.size() > maxHeadSize) {
                socket->write(serialize(DirectoryReply::error(431, "Request Header Fields Too Large",
                                                              QStringLiteral("The request head is too large.")),
                                        false));
                socket->disconnectFromHost();
            }
            return;
        }
        const QByteArray head = found->pending.left(end);
        // Removes the head and its "\r\n\r\n", leaving any next request in pending.
        found->pending.remove(0, end + 4);
        if (!answer(socket, head)) {
            // The entry goes now; the disconnected handler still deletes the socket later.
            m_connections.remove(socket);
            return;
        }
    }
}

bool DirectoryServer::answer(QSslSocket *socket, const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    // Empty pieces are dropped so repeated spaces still give a method, target and version.
    // Anything other than three pieces with an HTTP/1. version gets 400 and a close.
    requestLine.removeAll(QByteArray());
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
        socket->write(
            serialize(DirectoryReply::error(400, "Bad Request", QStringLiteral("Malformed request.")), false));
        socket->disconnectFromHost();
        return false;
    }
    QList<QByteArray> trimmed;
    for (const QByteArray &line : lines)
        trimmed.append(line.trimmed());
    const QByteArray &method = requestLine.at(0);
    const QByteArray &target = requestLine.at(1);
    // The connection stays alive only for HTTP/1.1 with no "Connection: close" and no positive
    // Content-Length. Otherwise an unread body would be read as the next head.
    const bool keepAlive = requestLine.at(2) == "HTTP/1.1" && headerValue(trimmed, "connection").toLower() != "close"
                           && headerValue(trimmed, "content-length").toLongLong() <= 0;

    const DirectoryApi::Route route = m_api->route(target);
    DirectoryReply reply = m_api->reply(method, route, headerValue(trimmed, "authorization"));
    QStringList spoiled;
    bool drop = false;
    bool stall = false;
    // Of the reply's body, how much is sent before the connection closes; -1: all.
    qsizetype bodySent = -1;
    if (!route.resource.isEmpty()) {
        // Faults apply only to known resources, looked up by resource and route.page, and run in
        // the order given. A later Body fault replaces an earlier body, and Short halves the body
        // as it stands at that moment.
        for (const FaultPlan::Fault &fault : m_faults.take(route.resource, route.page)) {
            switch (fault.kind) {
            case FaultPlan::Fault::Kind::Status:
                reply.status = fault.status;
                reply.reason = reasonOf(fault.status);
                spoiled.append(QStringLiteral("status %1").arg(fault.status));
                break;
            case FaultPlan::Fault::Kind::StatusText:
                reply.statusText = fault.text;
                spoiled.append(QStringLiteral("Status \"%1\"").arg(QString::fromUtf8(fault.text)));
                break;
            case FaultPlan::Fault::Kind::Body:
                if (fault.text == "html") {
                    reply.contentType = "text/html; charset=utf-8";
                    reply.body = htmlPage;
                } else if (fault.text == "object") {
                    reply.body = R"({"message":"Service temporarily unavailable","retry_after":30})";
                } else {
                    reply.body.clear();
                }
                spoiled.append(QStringLiteral("%1 body").arg(QString::fromUtf8(fault.text)));
                break;
            case FaultPlan::Fault::Kind::Drop:
                drop = true;
                break;
            case FaultPlan::Fault::Kind::Stall:
                stall = true;
                break;
            case FaultPlan::Fault::Kind::Cut:
                bodySent = 0;
                spoiled.append(QStringLiteral("cut after the head"));
                break;
            case FaultPlan::Fault::Kind::Short:
                // For example, a 1000-byte body gives bodySent = 500.
                bodySent = reply.body.size() / 2;
                spoiled.append(QStringLiteral("cut halfway through the body"));
                break;
            case FaultPlan::Fault::Kind::Encoding:
                reply.headers.append({"Content-Encoding", fault.text});
                spoiled.append(QStringLiteral("Content-Encoding \"%1\"").arg(QString::fromUtf8(fault.text)));
                break;
            }
        }
    }

    const QString request = QString::fromUtf8(method + ' ' + target);
    // Drop is checked before stall, so when both are set the socket is aborted with nothing
    // written.
    if (drop) {
        Q_EMIT served(request + QStringLiteral(" -> dropped"));
        socket->abort();
        return false;
    }
    if (stall) {
        Q_EMIT served(request + QStringLiteral(" -> stalled"));
        // Nothing is written. Returning true lets read() see the stalled mark and stop, while the
        // connection stays open.
        m_connections[socket].stalled = true;
        return true;
    }
    // This gives a log line such as "GET /xy/v2/students.json -> 200, 100 of 600 records, cut
    // halfway through the body".
    if (reply.records >= 0)
        spoiled.prepend(QStringLiteral("%1 of %2 records").arg(reply.records).arg(reply.total));
    // Joined, not filled in: a "%" in the request's target is no placeholder.
    Q_EMIT served(request + QStringLiteral(" -> ") + QString::number(reply.status)
                  + (spoiled.isEmpty() ? QString() : QStringLiteral(", ") + spoiled.join(QStringLiteral(", "))));
    // A reply that will be cut always says "Connection: close".
    const QByteArray out = serialize(reply, keepAlive && bodySent < 0);
    if (bodySent >= 0) {
        // Writes the head plus bodySent body bytes. With a 1000-byte body and Short, the head and
        // 500 bytes go out while Content-Length still says 1000.
        socket->write(out.left(out.size() - reply.body.size() + qMin(bodySent, reply.body.size())));
        // Closed a moment later, as a server that fails while it sends: the
        // client has the head by then and takes the close for a cut body.
        QTimer::singleShot(CutCloseDelayMs, socket, [socket] { socket->disconnectFromHost(); });
        // Returning false makes read() forget the connection, so any request buffered behind this
        // one is never answered.
        return false;
    }
    socket->write(out);
    // A reply that is not kept alive ends the connection after this one write.
    if (!keepAlive) {
        socket->disconnectFromHost();
        return false;
    }
    return true;
}
