/*
 * Performs HTTPS GET requests through a shared QNetworkAccessManager and turns each reply into a
 * Reply or an exception. Start checks the address and builds the request, then returns a Pending
 * that owns the reply and a single-shot timer that starts at once. WatchSize aborts a reply as
 * soon as its size passes the limit and marks it with TooLargeProperty. Wait runs a local event
 * loop until the reply finishes, the timer fires or Interrupt quits the loop. It then checks size,
 * certificate names, status, completeness and content coding, in that order.
 */
#include "ApiClient.h"

#include "ContentDecoding.h"

#include "core/errors/Exceptions.h"
#include "core/net/CertificateNames.h"

#include <QEventLoop>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopedValueRollback>
#include <QTimer>
#include <QUrl>

namespace {
// Set on a reply whose transfer was ended for its size.
constexpr char TooLargeProperty[] = "tessorinBodyTooLarge";
} // namespace

// Scans every pair so that, when the name appears more than once, the last pair's value is kept; a
// null value means the header is absent.
QByteArray ApiClient::Reply::header(const QByteArray &name) const
{
    QByteArray value;
    for (const auto &[headerName, headerValue] : headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            value = headerValue;
    }
    if (value.isNull())
        return value;
    // "5, 2500" for a header sent twice: the later one counts.
    const qsizetype comma = value.lastIndexOf(", ");
    return comma < 0 ? value : value.mid(comma + 2);
}

ApiClient::ApiClient(QNetworkAccessManager *manager, QSslConfiguration tls)
    : m_manager(manager)
    , m_tls(std::move(tls))
{
}

ApiClient::Pending::Pending(Pending &&other) noexcept
    : m_reply(std::exchange(other.m_reply, nullptr))
    , m_limit(std::exchange(other.m_limit, nullptr))
    , m_limitMs(other.m_limitMs)
    , m_maxBytes(other.m_maxBytes)
{
}

ApiClient::Pending &ApiClient::Pending::operator=(Pending &&other) noexcept
{
    if (this != &other) {
        release();
        m_reply = std::exchange(other.m_reply, nullptr);
        m_limit = std::exchange(other.m_limit, nullptr);
        m_limitMs = other.m_limitMs;
        m_maxBytes = other.m_maxBytes;
    }
    return *this;
}

ApiClient::Pending::~Pending()
{
    release();
}

// Disconnects before aborting so that the abort reaches none of the connected handlers, including
// the size watchers; deleteLater frees the reply once control is back in the event loop.
void ApiClient::Pending::release()
{
    delete m_limit;
    m_limit = nullptr;
    if (m_reply) {
        m_reply->disconnect();
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
}

ApiClient::Pending ApiClient::Start(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        throw InvalidArgumentException(QStringLiteral("The address cannot be requested: ") + url.errorString());
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        throw InvalidArgumentException(QStringLiteral("The address does not use https, so the password would be "
                                                      "sent in the clear."));

    QNetworkRequest request(url);
    request.setSslConfiguration(m_tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // HTTP/1.1 only, so that every connection's certificate is checked (see CertificateNames).
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (!m_authorization.isEmpty())
        request.setRawHeader("Authorization", m_authorization);
    // Named here, Qt leaves the body as sent, so that ContentDecoding can tell
    // a whole body from a cut one.
    request.setRawHeader("Accept-Encoding", ContentDecoding::AcceptedEncodings());

    Pending pending;
    pending.m_reply = m_manager->get(request);
    CertificateNames::Watch(pending.m_reply);
    WatchSize(pending.m_reply, m_maxBodyBytes);
    // The timer starts at once, so time spent before Wait counts against the limit.
    pending.m_limit = new QTimer;
    pending.m_limit->setSingleShot(true);
    pending.m_limit->start(m_timeoutMs);
    pending.m_limitMs = m_timeoutMs;
    pending.m_maxBytes = m_maxBodyBytes;
    return pending;
}

void ApiClient::WatchSize(QNetworkReply *reply, qint64 maxBytes)
{
    // Ended as soon as the body announced or received passes the limit, while
    // the reply travels, even when nobody waits for it yet.
    const auto refuse = [reply] {
        reply->setProperty(TooLargeProperty, true);
        reply->abort();
    };
    // A Content-Length above the limit refuses the reply before any body arrives, for example
    // maxBytes 1000 with Content-Length 5000; a missing or unparsable header leaves the check to
    // readyRead.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes, refuse] {
        bool known = false;
        const qint64 announced = reply->rawHeader("Content-Length").trimmed().toLongLong(&known);
        if (known && announced > maxBytes)
            refuse();
    });
    // Nothing is read before the reply has finished: what is available is what came.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, maxBytes, refuse] {
        if (reply->bytesAvailable() > maxBytes)
            refuse();
    });
}

// Wait checks the flag both before and after its loop, so an interrupt raised while no loop runs
// still stops the next Wait.
void ApiClient::Interrupt()
{
    m_interrupted = true;
    if (m_waiting)
        m_waiting->quit();
}

ApiClient::Reply ApiClient::Wait(Pending pending)
{
    if (m_interrupted)
        throw Interrupted();
    QNetworkReply *reply = pending.m_reply;
    if (!reply->isFinished()) {
        QEventLoop loop;
        bool timedOut = false;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(pending.m_limit, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        // A limit that ran out before the wait began has ended the request too.
        if (pending.m_limit->isActive()) {
            // m_waiting points at this loop only while it runs, which lets Interrupt quit it; the
            // previous value comes back when the scope ends.
            const QScopedValueRollback waiting(m_waiting, &loop);
            loop.exec();
        } else {
            timedOut = true;
        }
        if (m_interrupted)
            throw Interrupted();
        // A reply that finished as the timer fired counts as answered; only one still unfinished
        // is a timeout.
        if (timedOut && !reply->isFinished())
            throw NetworkException(
                QStringLiteral("The server did not answer within %1 seconds.").arg(pending.m_limitMs / 1000.0),
                QStringLiteral("TimeoutError"));
    }

    // Checked before the status, because a reply aborted for its size would otherwise fail as an
    // ordinary cancelled request.
    if (reply->property(TooLargeProperty).toBool())
        ContentDecoding::RefuseTooLarge(pending.m_maxBytes);
    if (const QString refused = CertificateNames::Refusal(reply); !refused.isEmpty())
        throw NetworkException(refused, QStringLiteral("SslHandshakeFailedError"));

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    const auto reason = [error] {
        return QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
    };
    // With no HTTP status, no answer arrived: an unknown or unsupported protocol is an error in
    // the address, and anything else is a network error. The reason text is the enum key, for
    // example "HostNotFoundError".
    if (!status.isValid()) {
        if (error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolInvalidOperationError)
            throw InvalidArgumentException(reply->errorString(), reason());
        throw NetworkException(reply->errorString(), reason());
    }

    Reply result;
    result.status = status.toInt();
    result.headers = reply->rawHeaderPairs();
    result.body = reply->readAll();
    if (result.body.size() > pending.m_maxBytes)
        ContentDecoding::RefuseTooLarge(pending.m_maxBytes);
    // An error status is returned with its body as it came, skipping the completeness and decoding
    // checks.
    if (!result.isSuccess())
        return result;

    // A successful status says nothing about the body that followed it.
    if (error != QNetworkReply::NoError)
        throw NetworkException(QStringLiteral("The page did not arrive whole: ") + reply->errorString(), reason());
    const QByteArray length = reply->rawHeader("Content-Length");
    bool known = false;
    const qint64 expected = length.trimmed().toLongLong(&known);
    // Content-Length counts the bytes as sent, before decoding, so it is compared with the raw
    // body: a header of 2000 with 1500 bytes read throws ShortBody.
    if (known && expected != result.body.size())
        throw NetworkException(QStringLiteral("The page ended after %1 of its %2 bytes.")
                                   .arg(result.body.size())
                                   .arg(expected),
                               QStringLiteral("ShortBody"));
    // Repeated, the header's codings come joined in the order applied.
    if (reply->hasRawHeader("Content-Encoding"))
        result.body = ContentDecoding::Decode(reply->rawHeader("Content-Encoding"), result.body, pending.m_maxBytes);
    return result;
}

ApiClient::Reply ApiClient::Get(const QString &address)
{
    // The Pending is moved into Wait, which releases it when it returns or throws, so the reply is
    // always aborted and freed.
    return Wait(Start(address));
}
