/*
 * Performs a blocking HTTPS GET through a shared QNetworkAccessManager. Get validates the address,
 * builds a request with the stored TLS configuration and an optional Authorization header, then
 * runs a local event loop until the reply finishes or the timer fires. A timeout, a transport
 * failure or a non-https address becomes an exception. A reply that carries an HTTP status, an
 * error status included, comes back as a Reply with status, raw headers and body, for the caller
 * to judge.
 */
#include "ApiClient.h"

#include "app/Exceptions.h"

#include <QEventLoop>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

QByteArray ApiClient::Reply::header(const QByteArray &name) const
{
    // All pairs are scanned with case ignored, so among repeated headers of one name the last pair
    // is kept; a null value means no header matched.
    QByteArray value;
    for (const auto &[headerName, headerValue] : headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            value = headerValue;
    }
    if (value.isNull())
        return value;
    // "5, 2500" for a header sent twice: the later one counts.
    const qsizetype comma = value.lastIndexOf(", ");
    // A value without ", " comes back whole.
    return comma < 0 ? value : value.mid(comma + 2);
}

ApiClient::ApiClient(QNetworkAccessManager *manager, QSslConfiguration tls)
    : m_manager(manager)
    , m_tls(std::move(tls))
{
}

ApiClient::Reply ApiClient::Get(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        throw InvalidArgumentException(QStringLiteral("The address cannot be requested: ") + url.errorString());
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        throw InvalidArgumentException(QStringLiteral("The address does not use https, so the password would be "
                                                      "sent in the clear."));

    QNetworkRequest request(url);
    request.setSslConfiguration(m_tls);
    // Redirects are followed only within the same scheme, host and port.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // The reply always comes from the network and is never saved to the cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (!m_authorization.isEmpty())
        request.setRawHeader("Authorization", m_authorization);

    QNetworkReply *reply = m_manager->get(request);
    // The deleter runs on every way out, throws included. It disconnects the reply so the loop's
    // lambdas, which capture locals, cannot fire later, aborts a reply that is still running, and
    // leaves the deletion to the event loop.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(reply, [](QNetworkReply *r) {
        r->disconnect();
        r->abort();
        r->deleteLater();
    });

    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The abort makes the reply finish, which quits the loop; timedOut tells this abort apart from
    // a transport failure.
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    limit.start(m_timeoutMs);
    // The loop is not entered for a reply that is already finished, since it would then wait for
    // the timer alone.
    if (!reply->isFinished())
        loop.exec();
    limit.stop();

    if (timedOut)
        throw NetworkException(QStringLiteral("The server did not answer within %1 seconds.").arg(m_timeoutMs / 1000.0),
                               QStringLiteral("TimeoutError"));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP response arrived; the enum key of the error, such as
    // "ConnectionRefusedError", goes with the exception as its reason.
    if (!status.isValid()) {
        const QNetworkReply::NetworkError error = reply->error();
        const QString reason =
            QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
        // An unsupported or invalid protocol operation counts as a bad argument, not a network
        // fault.
        if (error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolInvalidOperationError)
            throw InvalidArgumentException(reply->errorString(), reason);
        throw NetworkException(reply->errorString(), reason);
    }

    Reply result;
    result.status = status.toInt();
    result.headers = reply->rawHeaderPairs();
    result.body = reply->readAll();
    return result;
}
