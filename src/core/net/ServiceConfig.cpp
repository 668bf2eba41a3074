/*
 * Builds the program's service settings from build macros and turns them into TLS settings for its
 * requests. current keeps a single copy, made by fromBuild on first use. Both sslConfiguration and
 * extraCaProblem go through readExtraCas, which reads the extra authorities file anew on each
 * call. The first uses only the certificates that come back; the second uses only the reason for a
 * failure.
 */
#include "ServiceConfig.h"

#include "BuildConfig.h"

#include <QFile>
#include <QSslCertificate>

ServiceConfig ServiceConfig::fromBuild()
{
    ServiceConfig config;
    // Each value comes from a BuildConfig.h macro; reportSmtpPort is not set here and keeps its
    // default of 465.
    config.adminBaseUrl = QStringLiteral(TESSORIN_ADMIN_BASE_URL);
    config.portalsBaseUrl = QStringLiteral(TESSORIN_PORTALS_BASE_URL);
    config.apiBaseUrl = QStringLiteral(TESSORIN_API_BASE_URL);
    config.extraCaFile = QString::fromUtf8(TESSORIN_EXTRA_CA_FILE);
    config.serviceUrl = QStringLiteral(TESSORIN_SERVICE_URL);
    config.downloadUrl = QStringLiteral(TESSORIN_DOWNLOAD_URL);
    config.reportSmtpHost = QStringLiteral(TESSORIN_REPORT_SMTP_HOST);
    config.reportMailbox = QStringLiteral(TESSORIN_REPORT_MAILBOX);
    config.supportMailbox = QStringLiteral(TESSORIN_SUPPORT_MAILBOX);
    config.iconsCreditUrl = QStringLiteral(TESSORIN_ICONS_CREDIT_URL);
    config.appIconCreditUrl = QStringLiteral(TESSORIN_APPICON_CREDIT_URL);
    config.copyright = QString::fromUtf8(TESSORIN_COPYRIGHT);
    return config;
}

QString ServiceConfig::notSetUpMessage(const QString &what)
{
    return what + QStringLiteral(" is not set up in this copy of Tessorin.");
}

ServiceConfig &ServiceConfig::current()
{
    // Made on the first call; the reference is not const, so a change made through it is seen by
    // every later caller.
    static ServiceConfig config = fromBuild();
    return config;
}

QSslConfiguration ServiceConfig::sslConfiguration() const
{
    // Starts from Qt's default configuration, so the system's authorities stay and the extra ones
    // are only added to them.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    if (!extraCaFile.isEmpty())
        configuration.addCaCertificates(readExtraCas(nullptr));
    return configuration;
}

QString ServiceConfig::extraCaProblem() const
{
    QString problem;
    if (!extraCaFile.isEmpty())
        readExtraCas(&problem);
    return problem;
}

QList<QSslCertificate> ServiceConfig::readExtraCas(QString *problem) const
{
    // Fills in the reason only when the caller passed somewhere to put it, and always returns an
    // empty list.
    const auto fail = [&](const QString &why) {
        if (problem)
            *problem = QStringLiteral("The extra certificate authorities file %1 %2.").arg(extraCaFile, why);
        return QList<QSslCertificate>();
    };
    QFile file(extraCaFile);
    if (!file.exists())
        return fail(QStringLiteral("does not exist"));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot be read: ") + file.errorString());
    // Reading one byte past the limit tells a file of exactly 4194304 bytes, which passes, from a
    // larger one, which returns 4194305 bytes and fails.
    const QByteArray pem = file.read(MaxExtraCaFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot be read: ") + file.errorString());
    if (pem.size() > MaxExtraCaFileSize)
        return fail(QStringLiteral("is larger than %1 MB").arg(MaxExtraCaFileSize / (1024 * 1024)));
    QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
    // Entries that did not parse are dropped first, so a file holding only unreadable blocks
    // counts as holding no certificate.
    certificates.removeIf([](const QSslCertificate &certificate) { return certificate.isNull(); });
    if (certificates.isEmpty())
        return fail(QStringLiteral("holds no certificate"));
    return certificates;
}
