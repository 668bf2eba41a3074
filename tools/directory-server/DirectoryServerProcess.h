#pragma once

#include <QObject>
#include <QProcess>
#include <QSslConfiguration>
#include <QStringList>
#include <QTemporaryDir>

// Runs the directory-server program for a test or a benchmark: on a free port,
// with its certificates in a private folder, and reads what it prints. The
// server stops when this object goes.
class DirectoryServerProcess : public QObject
{
    Q_OBJECT

public:
    explicit DirectoryServerProcess(QObject *parent = nullptr);
    ~DirectoryServerProcess() override;

    // Starts the server with further options (--people, --fault, --password, …)
    // and waits until it serves; false, with the reason in error(), when it does not.
    bool start(const QStringList &options = {});
    void stop();
    QString error() const { return m_error; }

    QString baseUrl() const { return m_printed.value(QStringLiteral("Base URL")); }
    QString caFile() const { return m_printed.value(QStringLiteral("CA certificate")); }
    QString shortCode() const { return m_printed.value(QStringLiteral("Short code")); }
    QString user() const { return m_printed.value(QStringLiteral("API user")); }
    QString password() const { return m_printed.value(QStringLiteral("API password")); }

    // TLS settings of a client that trusts the server's CA (besides the system's).
    QSslConfiguration clientConfiguration() const;

    // The requests served so far, as the server prints them
    // ("GET /demo/v2/students.json?…&page=1 -> 200, 1000 of 1125 records");
    // empty when started with --quiet.
    QStringList requests() const { return m_requests; }

    // The directory-server program: $TESSORIN_DIRECTORY_SERVER, else the one built beside this code.
    static QString program();

private:
    void readOutput();

    QProcess m_process;
    QTemporaryDir m_certificates;
    QHash<QString, QString> m_printed;
    QStringList m_requests;
    QByteArray m_partial;
    bool m_ready = false;
    QString m_error;
};
