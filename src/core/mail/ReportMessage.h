#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// An error report as an e-mail message: its headers, and its body as UTF-8
// plain text, quoted-printable where a line is too long for SMTP.
class ReportMessage
{
public:
    // The whole message as it goes over the wire: headers, an empty line and the
    // report as UTF-8 plain text, every line ended by CR LF. Lines longer than
    // SMTP allows are sent quoted-printable, otherwise 8bit.
    static QByteArray Compose(const QString &mailbox, const QString &subject, const QString &report,
                              const QDateTime &date);

    // A header value as UTF-8 on one line. Header values come from the
    // configuration; a line break would start a header of its own.
    static QByteArray HeaderValue(const QString &value);
};
