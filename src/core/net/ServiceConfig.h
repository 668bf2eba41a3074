#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

// Addresses of the services the program talks to, from the build configuration.
// Tests point them at their own loopback servers.
struct ServiceConfig
{
    QString adminBaseUrl;   // "https://" + host + "/"
    QString portalsBaseUrl; // "https://" + host + "/"
    QString apiBaseUrl;     // the directory's REST API: "https://" + host, no closing "/"
    QString serviceUrl;     // "https://" + host, no closing "/"
    QString downloadUrl;
    QString reportSmtpHost;
    int reportSmtpPort = 465;
    QString reportMailbox;
    QString supportMailbox;
    QString iconsCreditUrl;
    QString appIconCreditUrl;
    QString copyright;
    // Extra certificate authorities to trust besides the system's (PEM file);
    // from the build configuration, empty by default.
    QString extraCaFile;

    // TLS settings of the program's requests: the system's authorities plus the
    // extra ones; certificates and host names are always verified.
    QSslConfiguration sslConfiguration() const;
    // Why the extra authorities cannot be trusted (the file is gone, cannot be
    // read, is too large or holds no certificate), for a failure's report;
    // empty when none are named or the file gives at least one.
    QString extraCaProblem() const;
    // Largest extra authorities file read.
    static constexpr qint64 MaxExtraCaFileSize = 4 * 1024 * 1024;

    static ServiceConfig fromBuild();
    static ServiceConfig &current();

    // "<what> is not set up in this copy of Tessorin.": what a command whose
    // service address the build left empty says.
    static QString notSetUpMessage(const QString &what);

private:
    // The extra authorities, or none and the reason.
    QList<QSslCertificate> readExtraCas(QString *problem) const;
};
