#pragma once

#include <QSslConfiguration>
#include <QString>

// The directory server's own certificate authority and its certificate for
// localhost and 127.0.0.1, made with the `openssl` command into a folder. The
// CA may sign for those two names only. A CA still valid for a day is kept, so a client configured to trust it keeps
// working across restarts; the server's certificate is made anew at each start.
class ServerCertificates
{
public:
    explicit ServerCertificates(QString folder);

    // Makes the certificates; false, with the reason in error(), when that fails.
    bool make();

    QString folder() const { return m_folder; }
    // The CA certificate (PEM) a client trusts.
    QString caFile() const;
    QString error() const { return m_error; }
    // The server's TLS settings (null until make() succeeded).
    QSslConfiguration serverConfiguration() const;

    // The folder used when none is given: in the user's cache folder.
    static QString defaultFolder();

private:
    bool run(const QStringList &arguments);
    bool caStillValid();
    QString path(const QString &name) const;

    QString m_folder;
    QString m_error;
};
