#include "ServiceConfig.h"

#include "BuildConfig.h"

#include <QSslCertificate>

ServiceConfig ServiceConfig::fromBuild()
{
    ServiceConfig config;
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

ServiceConfig &ServiceConfig::current()
{
    static ServiceConfig config = fromBuild();
    return config;
}

QSslConfiguration ServiceConfig::sslConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    if (!extraCaFile.isEmpty())
        configuration.addCaCertificates(QSslCertificate::fromPath(extraCaFile));
    return configuration;
}
