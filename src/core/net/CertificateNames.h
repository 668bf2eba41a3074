#pragma once

#include <QString>

class QNetworkReply;
class QSslCertificate;

// The host-name check of a server's certificate, as RFC 6125 has it. Qt's own
// check lets the certificate's common name (CN) match the host even when the
// certificate lists subject alternative names that do not: a certificate made
// for another server whose CN happens to be this host would pass. Here the CN
// counts only when the certificate names no host (DNS or IP) among its
// alternative names, which is Qt's check for such certificates; otherwise one
// of those names must match, by Qt's rules for names and wildcards.
class CertificateNames
{
public:
    // Whether the certificate's alternative names let it serve the host.
    static bool AlternativeNamesAllow(const QSslCertificate &certificate, const QString &host);

    // Checks the reply's server once its TLS handshake is done, before the
    // request goes out, and ends the reply when the certificate fails the check
    // above. Qt has already checked the chain and its own host name rule.
    // The reply must not use HTTP/2: a connection shared by several requests
    // reports its handshake to the first of them only.
    static void Watch(QNetworkReply *reply);
    // Why a watched reply was ended, or empty when it was not.
    static QString Refusal(const QNetworkReply *reply);
};
