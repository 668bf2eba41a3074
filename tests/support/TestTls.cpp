/*
 * Loads the loopback test certificates from the folder named by TESSORIN_TEST_TLS_DIR and builds
 * server TLS settings for a chosen identity. The file helpers all build on folder(). A missing
 * folder, an unreadable file or PEM that does not parse gives a default-constructed configuration.
 */
#include "TestTls.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

QString TestTls::folder()
{
    return QString::fromLocal8Bit(qgetenv("TESSORIN_TEST_TLS_DIR"));
}

QString TestTls::trustedCaFile()
{
    return QDir(folder()).filePath(QStringLiteral("trusted.pem"));
}

QSslConfiguration TestTls::serverConfiguration(Identity identity)
{
    // Any value other than the first three falls through to "untrusted", so Identity::Untrusted
    // reads untrusted.crt and untrusted.key.
    const QString name = identity == Identity::Good ? QStringLiteral("good")
        : identity == Identity::WrongName           ? QStringLiteral("wrongname")
        : identity == Identity::CommonNameOnly      ? QStringLiteral("cnonly")
                                                    : QStringLiteral("untrusted");
    const QDir dir(folder());
    QFile certificateFile(dir.filePath(name + QStringLiteral(".crt")));
    QFile keyFile(dir.filePath(name + QStringLiteral(".key")));
    // The empty folder is tested on its own because QDir of an empty path is the current
    // directory, where same-named files could otherwise be picked up.
    if (folder().isEmpty() || !certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return QSslConfiguration();
    const QSslCertificate certificate(&certificateFile, QSsl::Pem);
    const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
    if (certificate.isNull() || key.isNull())
        return QSslConfiguration();

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    // Servers ask no certificate of their clients.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    return configuration;
}
