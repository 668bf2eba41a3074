/*
 * Creates the server's CA and leaf certificate by running the openssl command in a folder, and
 * loads them into Qt's TLS settings. make() keeps an existing CA when caStillValid() accepts it,
 * and otherwise issues a new 30-day CA limited to the loopback names. It then always writes an
 * extension file, a new key and request, and a CA-signed certificate valid for 30 days.
 * serverConfiguration() reads the resulting server.crt and server.key, so it gives a usable
 * configuration only after make() has succeeded.
 */
#include "ServerCertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>

namespace {

// A P-256 elliptic-curve key, written unencrypted (-nodes) so the server can load it without a
// passphrase.
const QStringList ecKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

// The CA can vouch for this machine's loopback names only: a build that trusts
// it is no easier to deceive about any other host.
const QString nameConstraints =
    QStringLiteral("nameConstraints=critical,permitted;DNS:localhost,permitted;IP:127.0.0.1/255.255.255.255");

} // namespace

ServerCertificates::ServerCertificates(QString folder)
    : m_folder(std::move(folder))
{
}

QString ServerCertificates::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
           + QStringLiteral("/tessorin-directory-server");
}

QString ServerCertificates::path(const QString &name) const
{
    return QDir(m_folder).filePath(name);
}

QString ServerCertificates::caFile() const
{
    return path(QStringLiteral("ca.crt"));
}

bool ServerCertificates::run(const QStringList &arguments)
{
    QProcess openssl;
    // Merged channels let readAll() collect both output streams for the error text.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // A run that times out after 60 s, crashes or exits non-zero fails; the error names the
    // openssl subcommand, which is the first argument.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1 failed: %2 %3")
                      .arg(arguments.value(0), openssl.errorString(), QString::fromLocal8Bit(openssl.readAll()))
                      .trimmed();
        return false;
    }
    return true;
}

bool ServerCertificates::caStillValid()
{
    if (!QFile::exists(caFile()) || !QFile::exists(path(QStringLiteral("ca.key"))))
        return false;
    // Still valid for a day, and limited to the loopback names.
    QProcess openssl;
    // -checkend 86400 exits 0 only when the certificate is still valid 86400 s (one day) from now,
    // and -ext prints its nameConstraints, so a CA without the loopback IP constraint is replaced.
    openssl.start(QStringLiteral("openssl"),
                  {"x509", "-checkend", "86400", "-noout", "-ext", "nameConstraints", "-in", caFile()});
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0
           && openssl.readAllStandardOutput().contains("IP:127.0.0.1/255.255.255.255");
}

bool ServerCertificates::make()
{
    m_error.clear();
    // The folder holds private keys, so its permissions are limited to its owner.
    if (!QDir().mkpath(m_folder)
        || !QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        m_error = QStringLiteral("cannot make the folder %1").arg(m_folder);
        return false;
    }
    if (!caStillValid()
        && !run(QStringList{"req", "-x509", "-new"} + ecKey
                + QStringList{"-sha256", "-days", "30", "-keyout", path("ca.key"), "-out", caFile(), "-subj",
                              "/CN=Tessorin directory-server test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                              "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-addext", nameConstraints}))
        return false;

    // Truncate so that each start writes the extension lines afresh.
    QFile extensions(path(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || extensions.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                            "basicConstraints=critical,CA:FALSE\n"
                            "keyUsage=critical,digitalSignature\n"
                            "extendedKeyUsage=serverAuth\n")
               < 0) {
        m_error = QStringLiteral("cannot write %1").arg(extensions.fileName());
        return false;
    }
    extensions.close();
    const QString serial =
        QStringLiteral("0x%1").arg(QRandomGenerator::system()->generate64() >> 1, 16, 16, QLatin1Char('0'));
    return run(QStringList{"req", "-new"} + ecKey
               + QStringList{"-keyout", path("server.key"), "-out", path("server.csr"), "-subj", "/CN=localhost"})
           && run({"x509", "-req", "-in", path("server.csr"), "-CA", caFile(), "-CAkey", path("ca.key"), "-set_serial",
                   serial, "-days", "30", "-sha256", "-extfile", extensions.fileName(), "-out", path("server.crt")});
}

QSslConfiguration ServerCertificates::serverConfiguration() const
{
    QFile certificateFile(path(QStringLiteral("server.crt")));
    QFile keyFile(path(QStringLiteral("server.key")));
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return QSslConfiguration();
    const QSslCertificate certificate(&certificateFile, QSsl::Pem);
    // The key is read as EC, matching the ec key that make() generates.
    const QSslKey key(&keyFile, QSsl::Ec, QSsl::Pem);
    if (certificate.isNull() || key.isNull())
        return QSslConfiguration();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // clients show no certificate
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    return configuration;
}
