/*
 * Builds the raw message for one report. The report's line endings become CR LF and header values
 * lose their line breaks. The body goes out as 8bit when every line fits the SMTP limit, otherwise
 * as quoted-printable. Compose drives the build, using textLines and quotedPrintable.
 */
#include "ReportMessage.h"

#include <QList>
#include <QUuid>

namespace {

// SMTP allows 998 octets before the CR LF of a line.
constexpr qsizetype MaxLineLength = 998;
// Quoted-printable lines hold at most 76 characters, the soft break included.
constexpr qsizetype MaxEncodedLength = 75;

QList<QByteArray> textLines(const QString &text)
{
    QString normalised = text;
    // CR LF and a lone CR both become LF before the split, so any mix of endings gives the same
    // lines; a trailing newline leaves a final empty line.
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normalised.toUtf8().split('\n');
}

QByteArray quotedPrintable(const QList<QByteArray> &lines)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        qsizetype column = 0;
        for (qsizetype j = 0; j < line.size(); ++j) {
            const auto c = static_cast<unsigned char>(line.at(j));
            const bool blank = c == ' ' || c == '\t';
            // Printable ASCII other than '=' stays as it is. A space or tab stays only when
            // another byte follows it on the line, so "a " is sent as "a=20" and a trailing blank
            // is encoded.
            const bool literal = (c >= 33 && c <= 126 && c != '=') || (blank && j + 1 < line.size());
            const char escaped[] = {'=', hex[c >> 4], hex[c & 15]};
            const QByteArray chunk = literal ? QByteArray(1, char(c)) : QByteArray(escaped, 3);
            // An escape is never split: at column 74, a 3-byte escape would reach 77, so the soft
            // break "=" CR LF comes first and each encoded line holds at most 76 characters.
            if (column + chunk.size() > MaxEncodedLength) {
                out += "=\r\n";
                column = 0;
            }
            out += chunk;
            column += chunk.size();
        }
        // No CR LF after the last line, just as the 8bit branch's join gives.
        if (i + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}

} // namespace

QByteArray ReportMessage::Compose(const QString &mailbox, const QString &subject, const QString &report,
                                  const QDateTime &date)
{
    const QList<QByteArray> lines = textLines(report);
    bool fits = true;
    for (const QByteArray &line : lines)
        fits = fits && line.size() <= MaxLineLength;

    const qsizetype at = mailbox.lastIndexOf(QLatin1Char('@'));
    // The Message-ID domain is whatever follows the last '@'; a mailbox without one gives
    // localhost.
    const QString domain = at >= 0 ? mailbox.mid(at + 1) : QStringLiteral("localhost");

    QByteArray message;
    message += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    message += "From: " + HeaderValue(mailbox) + "\r\n";
    message += "To: " + HeaderValue(mailbox) + "\r\n";
    message += "Subject: " + HeaderValue(subject) + "\r\n";
    message += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@'
        + HeaderValue(domain) + ">\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: text/plain; charset=UTF-8\r\n";
    message += QByteArray("Content-Transfer-Encoding: ") + (fits ? "8bit" : "quoted-printable") + "\r\n";
    message += "\r\n";
    message += fits ? lines.join("\r\n") : quotedPrintable(lines);
    return message;
}

// Drops CR and LF so that a value cannot end its header line and begin another; every other
// character, non-ASCII included, passes through as UTF-8 bytes.
QByteArray ReportMessage::HeaderValue(const QString &value)
{
    QString single = value;
    single.remove(QLatin1Char('\r'));
    single.remove(QLatin1Char('\n'));
    return single.toUtf8();
}
