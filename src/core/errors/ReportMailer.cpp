#include "ReportMailer.h"

#include "core/net/ServiceConfig.h"

#include <QCoreApplication>
#include <QList>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <cstring>
#include <memory>
#include <curl/curl.h>

namespace {

// SMTP allows 998 octets before the CR LF of a line.
constexpr qsizetype MaxLineLength = 998;
// Quoted-printable lines hold at most 76 characters, the soft break included.
constexpr qsizetype MaxEncodedLength = 75;
// How often a send looks at its abort flag while it waits for the network.
constexpr int AbortPollMilliseconds = 200;

void initialiseCurl()
{
    // Once per process, before the first worker uses the library.
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(done);
}

// Header values come from the configuration; a line break would start a header of its own.
QByteArray headerValue(const QString &value)
{
    QString single = value;
    single.remove(QLatin1Char('\r'));
    single.remove(QLatin1Char('\n'));
    return single.toUtf8();
}

QList<QByteArray> textLines(const QString &text)
{
    QString normalised = text;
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
            const bool literal = (c >= 33 && c <= 126 && c != '=') || (blank && j + 1 < line.size());
            const char escaped[] = {'=', hex[c >> 4], hex[c & 15]};
            const QByteArray chunk = literal ? QByteArray(1, char(c)) : QByteArray(escaped, 3);
            if (column + chunk.size() > MaxEncodedLength) {
                out += "=\r\n";
                column = 0;
            }
            out += chunk;
            column += chunk.size();
        }
        if (i + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}

struct Upload
{
    const QByteArray *data;
    qsizetype offset = 0;
};

size_t readUpload(char *buffer, size_t size, size_t count, void *userData)
{
    auto *upload = static_cast<Upload *>(userData);
    const qsizetype left = upload->data->size() - upload->offset;
    const qsizetype n = qMin(left, qsizetype(size * count));
    std::memcpy(buffer, upload->data->constData() + upload->offset, size_t(n));
    upload->offset += n;
    return size_t(n);
}

QByteArray address(const QString &mailbox)
{
    return '<' + headerValue(mailbox) + '>';
}

// Owners of the library's handles, a deleter for each kind: CURL and CURLM are
// both void, so one overloaded deleter could not tell them apart.
struct EasyCleanup
{
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup
{
    void operator()(CURLM *multi) const { curl_multi_cleanup(multi); }
};
struct ListCleanup
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using MultiHandle = std::unique_ptr<CURLM, MultiCleanup>;
using StringList = std::unique_ptr<curl_slist, ListCleanup>;

// An easy handle added to a multi handle for one transfer, and removed again
// before either is cleaned up.
class Added
{
public:
    Added(CURLM *multi, CURL *easy)
        : m_multi(multi)
        , m_easy(easy)
    {
        curl_multi_add_handle(m_multi, m_easy);
    }
    ~Added() { curl_multi_remove_handle(m_multi, m_easy); }
    Added(const Added &) = delete;
    Added &operator=(const Added &) = delete;

private:
    CURLM *m_multi;
    CURL *m_easy;
};

// The server's address: SMTP over TLS from the first byte, an IPv6 literal in
// brackets.
QByteArray smtpsUrl(const ReportMailer::Account &account)
{
    QString host = account.host;
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return "smtps://" + host.toUtf8() + ':' + QByteArray::number(account.port);
}

// One message from and to the account's mailbox, logged in with its account,
// over TLS 1.2 or later with the server's certificate and name verified, within
// the send's time limits. The library copies the texts; recipients, upload and
// errorBuffer must outlive the handle.
void setOptions(CURL *easy, const ReportMailer::Account &account, const QByteArray &from, curl_slist *recipients,
                Upload *upload, char *errorBuffer)
{
    const QByteArray url = smtpsUrl(account);
    const QByteArray user = account.mailbox.toUtf8();
    const QByteArray password = account.password.toUtf8();
    const QByteArray caFile = account.caFile.toLocal8Bit();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "smtps");
    curl_easy_setopt(easy, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    if (!caFile.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(easy, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(easy, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(easy, CURLOPT_READDATA, upload);
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload->data->size()));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, ReportMailer::ConnectTimeout);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, ReportMailer::TotalTimeout);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
}

// How a transfer ended: the library's code, or stopped at the abort flag.
struct Ending
{
    CURLcode code = CURLE_OK;
    bool aborted = false;
};

// Runs the transfer to its end, or until abortFlag is set. The multi interface
// lets the wait for the network end at the flag. A failure of the multi
// interface itself ends it as CURLE_FAILED_INIT, its text in errorBuffer.
Ending perform(CURLM *multi, CURL *easy, const std::atomic<bool> &abortFlag, char *errorBuffer)
{
    const Added added(multi, easy);
    Ending ending;
    for (;;) {
        int running = 0;
        CURLMcode state = curl_multi_perform(multi, &running);
        if (state == CURLM_OK && running && abortFlag.load()) {
            ending.aborted = true;
            return ending;
        }
        if (state == CURLM_OK && running)
            state = curl_multi_poll(multi, nullptr, 0, AbortPollMilliseconds, nullptr);
        if (state != CURLM_OK) {
            ending.code = CURLE_FAILED_INIT;
            std::strncpy(errorBuffer, curl_multi_strerror(state), CURL_ERROR_SIZE - 1);
            return ending;
        }
        if (!running) {
            int queued = 0;
            while (CURLMsg *done = curl_multi_info_read(multi, &queued)) {
                if (done->msg == CURLMSG_DONE && done->easy_handle == easy)
                    ending.code = done->data.result;
            }
            return ending;
        }
    }
}

// Sends the message over a connection of its own, the handles made and cleaned
// up within the call. Handles that cannot be made end it as CURLE_FAILED_INIT.
Ending transfer(const ReportMailer::Account &account, const QByteArray &message, const std::atomic<bool> &abortFlag,
                char *errorBuffer)
{
    // What the handles point at, declared first so that it outlives them.
    const QByteArray from = address(account.mailbox);
    const StringList recipients(curl_slist_append(nullptr, from.constData()));
    Upload upload {&message};
    const MultiHandle multi(curl_multi_init());
    const EasyHandle easy(curl_easy_init());
    if (!easy || !multi)
        return {CURLE_FAILED_INIT, false};
    setOptions(easy.get(), account, from, recipients.get(), &upload, errorBuffer);
    return perform(multi.get(), easy.get(), abortFlag, errorBuffer);
}

} // namespace

bool ReportMailer::Account::isComplete() const
{
    return !host.isEmpty() && !mailbox.isEmpty() && !password.isEmpty() && port > 0;
}

ReportMailer::ReportMailer(QObject *parent)
    : QObject(parent)
{
    initialiseCurl();
    connect(&m_watcher, &QFutureWatcher<Result>::finished, this, [this] {
        const Result result = m_watcher.result();
        m_abort.reset();
        Q_EMIT finished(result);
    });
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ReportMailer::abort);
}

ReportMailer::~ReportMailer()
{
    // The worker holds its own share of the flag and of everything it reads.
    if (m_abort)
        m_abort->store(true);
}

ReportMailer::Account ReportMailer::accountFrom(const ServiceConfig &config, const QString &password)
{
    Account account;
    account.host = config.reportSmtpHost;
    account.port = config.reportSmtpPort;
    account.mailbox = config.reportMailbox;
    account.password = password;
    account.caFile = config.extraCaFile;
    return account;
}

void ReportMailer::send(const Account &account, const QString &report)
{
    if (isSending())
        return;
    const QByteArray message
        = Message(account.mailbox, QStringLiteral("Bug Report"), report, QDateTime::currentDateTime());
    auto abortFlag = std::make_shared<std::atomic<bool>>(false);
    m_abort = abortFlag;
    m_watcher.setFuture(QtConcurrent::run([account, message, abortFlag] {
        try {
            return Deliver(account, message, *abortFlag);
        } catch (...) {
            Result failed;
            failed.errorText = QStringLiteral("The report could not be prepared for sending.");
            return failed;
        }
    }));
}

bool ReportMailer::isSending() const
{
    return m_abort != nullptr;
}

void ReportMailer::abort()
{
    if (m_abort)
        m_abort->store(true);
}

QByteArray ReportMailer::Message(const QString &mailbox, const QString &subject, const QString &report,
                                 const QDateTime &date)
{
    const QList<QByteArray> lines = textLines(report);
    bool fits = true;
    for (const QByteArray &line : lines)
        fits = fits && line.size() <= MaxLineLength;

    const qsizetype at = mailbox.lastIndexOf(QLatin1Char('@'));
    const QString domain = at >= 0 ? mailbox.mid(at + 1) : QStringLiteral("localhost");

    QByteArray message;
    message += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    message += "From: " + headerValue(mailbox) + "\r\n";
    message += "To: " + headerValue(mailbox) + "\r\n";
    message += "Subject: " + headerValue(subject) + "\r\n";
    message += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@'
        + headerValue(domain) + ">\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: text/plain; charset=UTF-8\r\n";
    message += QByteArray("Content-Transfer-Encoding: ") + (fits ? "8bit" : "quoted-printable") + "\r\n";
    message += "\r\n";
    message += fits ? lines.join("\r\n") : quotedPrintable(lines);
    return message;
}

ReportMailer::Result ReportMailer::Deliver(const Account &account, const QByteArray &message,
                                           const std::atomic<bool> &abortFlag)
{
    initialiseCurl();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const Ending ending = transfer(account, message, abortFlag, errorBuffer);
    Result result;
    if (ending.aborted) {
        result.outcome = Outcome::Aborted;
        result.curlCode = CURLE_ABORTED_BY_CALLBACK;
        result.errorText = QString::fromUtf8(curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK));
        return result;
    }
    result.curlCode = int(ending.code);
    result.outcome = OutcomeOf(result.curlCode);
    result.errorText = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(ending.code)).trimmed();
    if (ending.code == CURLE_OK)
        result.errorText.clear();
    return result;
}

ReportMailer::Outcome ReportMailer::OutcomeOf(int curlCode)
{
    switch (curlCode) {
    case CURLE_OK:
        return Outcome::Sent;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
        return Outcome::NoConnection;
    case CURLE_LOGIN_DENIED:
        return Outcome::LoginRefused;
    case CURLE_SSL_CONNECT_ERROR:
    case 51: // certificate name mismatch in older libraries, now part of 60
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return Outcome::NotTrusted;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return Outcome::MessageRefused;
    case CURLE_ABORTED_BY_CALLBACK:
        return Outcome::Aborted;
    default:
        return Outcome::OtherFailure;
    }
}

QString ReportMailer::FailureText(const Result &result)
{
    QString reason;
    switch (result.outcome) {
    case Outcome::Sent:
        return QString();
    case Outcome::NoConnection:
        reason = QStringLiteral("there is no connection to the mail server.");
        break;
    case Outcome::LoginRefused:
        reason = QStringLiteral("the mail server refused the login.");
        break;
    case Outcome::NotTrusted:
        reason = QStringLiteral("the mail server's certificate is not trusted.");
        break;
    case Outcome::MessageRefused:
        reason = QStringLiteral("the mail server refused the message.");
        break;
    case Outcome::Aborted:
        reason = QStringLiteral("sending was stopped.");
        break;
    case Outcome::OtherFailure:
        reason = result.errorText.isEmpty() ? QStringLiteral("the mail could not be sent.") : result.errorText;
        return QStringLiteral("The error report could not be sent: ") + reason;
    }
    QString text = QStringLiteral("The error report could not be sent: ") + reason;
    if (!result.errorText.isEmpty())
        text += QStringLiteral("\n\n") + result.errorText;
    return text;
}
