/*
 * Checks a server certificate's subject alternative names against the host a reply is meant for,
 * and ends the reply when none of them fits. AlternativeNamesAllow compares IP entries with an IP
 * host and DNS entries with the host's ASCII form, through nameMatches for exact and wildcard
 * names. Watch runs that check from each reply's encrypted signal, stores the reason on the reply
 * under one property and aborts it. Refusal later reads that same property back, so it only has
 * something to say while the reply object still exists.
 */
#include "CertificateNames.h"

#include <QHostAddress>
#include <QMultiMap>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>
#include <QUrl>

namespace {

// The dynamic property key that Watch writes and Refusal reads; both must use this same name.
const char *const RefusalProperty = "tessorin.certificateRefusal";

QString ace(const QString &name)
{
    return QString::fromLatin1(QUrl::toAce(name));
}

// One DNS name of a certificate against the host (lower case, ASCII form):
// an exact name, or a wildcard that stands for the whole first label of a
// name of at least three labels, never for an IP address.
bool nameMatches(const QString &name, const QString &host)
{
    const qsizetype wildcard = name.indexOf(u'*');
    if (wildcard < 0)
        return ace(name).compare(host, Qt::CaseInsensitive) == 0;

    const qsizetype firstDot = name.indexOf(u'.');
    const qsizetype secondDot = name.indexOf(u'.', firstDot + 1);
    // Fewer than three labels, or nothing after the second dot, refuses the name: "*.com" has no
    // second dot and so is refused.
    if (secondDot < 0 || secondDot + 1 >= name.size())
        return false;
    // The star must be the last character of the first label and the only star: "*w.example.com"
    // and "a.*.com" fail here.
    if (wildcard + 1 != firstDot || name.lastIndexOf(u'*') != wildcard)
        return false;
    // No wildcard inside an internationalised label.
    if (name.startsWith(QLatin1String("xn--"), Qt::CaseInsensitive))
        return false;
    // Letters before the star must begin the host: for "w*.example.com" the host must start with
    // "w", and "wxyz.example.com" passes.
    if (QStringView(host).left(wildcard).compare(QStringView(name).left(wildcard), Qt::CaseInsensitive) != 0)
        return false;
    const qsizetype hostDot = host.indexOf(u'.');
    const QStringView hostRest = QStringView(host).mid(hostDot + 1);
    // The rest after the first label matches either as written or in its ASCII form, so a
    // certificate name with Unicode labels still compares with the ASCII host.
    if (hostRest.compare(QStringView(name).mid(firstDot + 1), Qt::CaseInsensitive) != 0
        && hostRest.compare(ace(name.mid(firstDot + 1)), Qt::CaseInsensitive) != 0)
        return false;
    return QHostAddress(host).isNull();
}

} // namespace

bool CertificateNames::AlternativeNamesAllow(const QSslCertificate &certificate, const QString &host)
{
    const QMultiMap<QSsl::AlternativeNameEntryType, QString> names = certificate.subjectAlternativeNames();
    const QStringList dnsNames = names.values(QSsl::DnsEntry);
    const QStringList ipAddresses = names.values(QSsl::IpAddressEntry);
    if (dnsNames.isEmpty() && ipAddresses.isEmpty())
        return true;

    // Only a host that parses as an address is compared with IP entries; a DNS name never matches
    // one of them.
    const QHostAddress hostAddress(host);
    if (!hostAddress.isNull()) {
        for (const QString &address : ipAddresses) {
            // StrictConversion keeps an IPv4 address and its IPv4-mapped IPv6 form apart.
            if (QHostAddress(address).isEqual(hostAddress, QHostAddress::StrictConversion))
                return true;
        }
    }
    // The host goes into ACE form once here, so a Unicode host compares with the certificate's
    // ASCII names.
    const QString asciiHost = ace(host);
    for (const QString &name : dnsNames) {
        if (nameMatches(name, asciiHost))
            return true;
    }
    return false;
}

void CertificateNames::Watch(QNetworkReply *reply)
{
    // Qt's network thread waits for this handler before it sends the request,
    // and the abort reaches that thread first.
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [reply] {
        const QSslCertificate certificate = reply->sslConfiguration().peerCertificate();
        // A peer verify name set on the request takes the place of the URL's host, so the same
        // name is checked here.
        const QString peerName = reply->request().peerVerifyName();
        const QString host = peerName.isEmpty() ? reply->url().host() : peerName;
        if (AlternativeNamesAllow(certificate, host))
            return;
        const QMultiMap<QSsl::AlternativeNameEntryType, QString> names = certificate.subjectAlternativeNames();
        QStringList listed = names.values(QSsl::DnsEntry);
        listed += names.values(QSsl::IpAddressEntry);
        // The message lists every DNS and IP entry, so the report shows what the certificate was
        // actually made out to.
        reply->setProperty(RefusalProperty,
                           QStringLiteral("The server's certificate is not made out to %1: it names %2.")
                               .arg(host, listed.join(QLatin1String(", "))));
        reply->abort();
    });
}

QString CertificateNames::Refusal(const QNetworkReply *reply)
{
    return reply->property(RefusalProperty).toString();
}
