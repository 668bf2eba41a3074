// The directory client's host-name check of the server's certificate: the
// alternative names decide when there are any, and a refused server never
// receives the request. A body larger than a page may be ends its transfer.
#include "core/errors/Exceptions.h"
#include "core/net/CertificateNames.h"
#include "core/net/ServiceConfig.h"
#include "core/sync/ApiClient.h"
#include "support/HttpsFakeServer.h"
#include "support/TestTls.h"

#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A self-signed certificate with the common name and, unless empty, the
// subjectAltName value given (openssl's syntax).
QSslCertificate makeCertificate(const QString &commonName, const QString &alternativeNames)
{
    // The key and certificate files live in this directory, which is removed when the function
    // returns; the certificate has been read into memory by then.
    QTemporaryDir dir;
    // The key is P-256 and unencrypted (-nodes), so openssl asks no pass phrase; the certificate
    // is valid for one day, and its subject holds only the common name.
    QStringList arguments = {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                             "-days", "1", "-keyout", dir.filePath("key.pem"), "-out", dir.filePath("cert.pem"),
                             "-subj", "/CN=" + commonName};
    // An empty value adds no extension at all, which is what the "no alternative names" row relies
    // on.
    if (!alternativeNames.isEmpty())
        arguments << "-addext" << "subjectAltName=" + alternativeNames;
    QProcess openssl;
    openssl.start("openssl", arguments);
    // If openssl is missing, runs past 60 s or exits nonzero, the result is a null certificate,
    // which the caller's QVERIFY turns into a failed row rather than a wrong verdict.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return QSslCertificate();
    // value(0) gives a null certificate when the file holds none.
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(dir.filePath("cert.pem"));
    return certificates.value(0);
}

// The client's TLS settings come from ServiceConfig with the test suite's extra CA file added, the
// same way both client tests build them.
QSslConfiguration clientTls()
{
    ServiceConfig config;
    config.extraCaFile = TestTls::trustedCaFile();
    return config.sslConfiguration();
}

} // namespace

class ApiClientTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void alternativeNames_data();
    void alternativeNames();
    void commonNameOnlyCertificate_isRefused();
    void bodyPastTheLimit_endsTheTransfer_data();
    void bodyPastTheLimit_endsTheTransfer();
};

// Each row gives the certificate's common name, its subjectAltName in openssl syntax (empty for
// none), the host the client asks for, and whether the names allow that host.
void ApiClientTest::alternativeNames_data()
{
    QTest::addColumn<QString>("commonName");
    QTest::addColumn<QString>("alternativeNames");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("allowed");

    // Without alternative names that name a host, Qt's check of the common name stands.
    QTest::newRow("no alternative names") << "127.0.0.1" << "" << "127.0.0.1" << true;
    // An e-mail entry is an alternative name that names no host, so the row expects the common
    // name to decide, as if there were no alternative names.
    QTest::newRow("an e-mail address only") << "api.school.example" << "email:it@school.example"
                                            << "api.school.example" << true;
    // With them, the common name no longer counts.
    QTest::newRow("common name only, address") << "127.0.0.1" << "DNS:elsewhere.invalid" << "127.0.0.1" << false;
    QTest::newRow("common name only, name") << "api.school.example" << "DNS:www.school.example,IP:10.0.0.1"
                                            << "api.school.example" << false;
    // Letter case does not count in DNS names, so API.School.Example allows api.school.example.
    QTest::newRow("name in other letter case") << "x" << "DNS:API.School.Example" << "api.school.example" << true;
    QTest::newRow("second name") << "x" << "DNS:www.school.example,DNS:api.school.example"
                                 << "api.school.example" << true;
    QTest::newRow("address") << "x" << "DNS:localhost,IP:127.0.0.1" << "127.0.0.1" << true;
    QTest::newRow("other address") << "x" << "DNS:localhost,IP:127.0.0.1" << "127.0.0.2" << false;
    QTest::newRow("IPv6 address") << "x" << "IP:::1" << "::1" << true;
    QTest::newRow("address written as a name") << "x" << "DNS:127.0.0.1" << "127.0.0.1" << true;
    QTest::newRow("wildcard") << "x" << "DNS:*.school.example" << "api.school.example" << true;
    // A wildcard stands for one label only: *.school.example covers api.school.example but not
    // a.api.school.example.
    QTest::newRow("wildcard, two labels deep") << "x" << "DNS:*.school.example" << "a.api.school.example" << false;
    // The row expects refusal even though * would replace just one label here, because the rest of
    // the pattern is a single label.
    QTest::newRow("wildcard over two labels") << "x" << "DNS:*.example" << "school.example" << false;
    QTest::newRow("wildcard not last in its label") << "x" << "DNS:*i.school.example" << "api.school.example"
                                                    << false;
    // An address host is not matched by a wildcard name, even when the digits line up.
    QTest::newRow("wildcard for an address") << "x" << "DNS:*.0.0.1" << "127.0.0.1" << false;
    // The host is given in Unicode and the certificate holds the ACE (xn--) form; the row expects
    // the two to match.
    QTest::newRow("internationalised name") << "x" << "DNS:xn--bcher-kva.example" << "bücher.example" << true;
}

// This checks the alternative-name rule directly on the certificate, with no connection made.
void ApiClientTest::alternativeNames()
{
    QFETCH(QString, commonName);
    QFETCH(QString, alternativeNames);
    QFETCH(QString, host);
    const QSslCertificate certificate = makeCertificate(commonName, alternativeNames);
    QVERIFY(!certificate.isNull());
    // QTEST compares the verdict with the row's "allowed" column.
    QTEST(CertificateNames::AlternativeNamesAllow(certificate, host), "allowed");
}

// The refused server's certificate has the loopback address only as its common name and names
// elsewhere.invalid as its alternative name. The good server uses the Good identity. Both servers
// answer "[]".
void ApiClientTest::commonNameOnlyCertificate_isRefused()
{
    HttpsFakeServer refused;
    QVERIFY(refused.listen(TestTls::serverConfiguration(TestTls::Identity::CommonNameOnly)));
    refused.body = "[]";
    HttpsFakeServer good;
    QVERIFY(good.listen(TestTls::serverConfiguration(TestTls::Identity::Good)));
    good.body = "[]";

    QNetworkAccessManager network;
    ApiClient client(&network, clientTls());
    // After the refusal, the test checks that this header never reached the refused server and
    // reached the good one unchanged.
    client.SetAuthorization("Basic c2VjcmV0");
    // A 10 s limit makes a hanging handshake fail the test instead of holding it up.
    client.SetTimeout(10000);
    // Twice: a refused connection is never kept for the next request.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            // Get throws on refusal, so reaching QFAIL means the handshake was accepted.
            client.Get(refused.baseUrl() + "/abc/v2/facstaff.json?roles=1&count=1000&page=1");
            QFAIL("The certificate was accepted.");
        } catch (const NetworkException &e) {
            // The message names the host that was asked for and the name the certificate gives
            // instead.
            QCOMPARE(e.message(),
                     QString("The server's certificate is not made out to 127.0.0.1: it names elsewhere.invalid."));
            // The reason is the name of QNetworkReply's SslHandshakeFailedError.
            QCOMPARE(e.reason(), QString("SslHandshakeFailedError"));
        }
    }
    // Neither the request nor the password reached the server.
    QVERIFY(refused.targets.isEmpty());

    // The same client still talks to a server whose certificate names it.
    const ApiClient::Reply reply = client.Get(good.baseUrl() + "/abc/v2/facstaff.json?roles=1&count=1000&page=1");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, QByteArray("[]"));
    // The good server received exactly one request, with the header exactly as set.
    QCOMPARE(good.authorizations, QList<QByteArray>{"Basic c2VjcmV0"});
}

// Each row gives the bytes the server sends, the Content-Length it announces (-1 leaves the header
// out), and whether a 1 MiB limit must refuse the body.
void ApiClientTest::bodyPastTheLimit_endsTheTransfer_data()
{
    QTest::addColumn<qsizetype>("sent");
    QTest::addColumn<qsizetype>("announced"); // -1: no Content-Length
    QTest::addColumn<bool>("refused");
    constexpr qsizetype MiB = 1024 * 1024;
    // A body of exactly 1 MiB passes, so the limit is inclusive.
    QTest::newRow("at the limit") << MiB << MiB << false;
    QTest::newRow("at the limit, unannounced") << MiB << qsizetype(-1) << false;
    // The server would go on sending: only the client can end these.
    QTest::newRow("past the limit, announced") << 3 * MiB << 1024 * MiB << true;
    QTest::newRow("past the limit, unannounced") << 3 * MiB << qsizetype(-1) << true;
    // Only 100 bytes are sent, yet an announced length of 1 MiB + 1 alone must be refused.
    QTest::newRow("announced past the limit") << qsizetype(100) << MiB + 1 << true;
}

void ApiClientTest::bodyPastTheLimit_endsTheTransfer()
{
    QFETCH(qsizetype, sent);
    QFETCH(qsizetype, announced);
    QFETCH(bool, refused);
    HttpsFakeServer server;
    QVERIFY(server.listen(TestTls::serverConfiguration(TestTls::Identity::Good)));
    // Every request gets the same reply, whatever its target.
    server.route = [&](const QString &) {
        HttpsFakeServer::Response r;
        r.body = QByteArray(sent, ' ');
        // sendLength decides whether Content-Length is written at all; contentLength may differ
        // from the body's real size.
        r.sendLength = announced >= 0;
        r.contentLength = announced;
        // Closed by the server only when the whole body is in it.
        r.holdOpen = refused;
        return r;
    };

    QNetworkAccessManager network;
    ApiClient client(&network, clientTls());
    // Every row's numbers are measured against this 1 MiB limit.
    client.SetMaxBodyBytes(1024 * 1024);
    try {
        const ApiClient::Reply reply = client.Get(server.baseUrl() + "/abc/v2/students.json?option=2&count=1000&page=1");
        // If a row that should be refused gets a reply here, the whole body was accepted.
        QVERIFY(!refused);
        QCOMPARE(reply.body.size(), sent);
    } catch (const NetworkException &e) {
        // If a row that should be accepted throws, the test fails and shows the exception's
        // message.
        QVERIFY2(refused, qPrintable(e.message()));
        QCOMPARE(e.reason(), QString("PageTooLarge"));
        QCOMPARE(e.message(), QString("The page was larger than the limit of 1 MiB."));
    }
}

QTEST_GUILESS_MAIN(ApiClientTest)
#include "tst_apiclient.moc"
