#include "SmtpDelivery.h"

#include "ReportMessage.h"

#include <cstring>
#include <memory>
#include <curl/curl.h>

namespace {

// How often a send looks at its abort flag while it waits for the network.
constexpr int AbortPollMilliseconds = 200;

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
    return '<' + ReportMessage::HeaderValue(mailbox) + '>';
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
QByteArray smtpsUrl(const SmtpDelivery::Account &account)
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
void setOptions(CURL *easy, const SmtpDelivery::Account &account, const QByteArray &from, curl_slist *recipients,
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
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, SmtpDelivery::ConnectTimeout);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, SmtpDelivery::TotalTimeout);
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
Ending transfer(const SmtpDelivery::Account &account, const QByteArray &message, const std::atomic<bool> &abortFlag,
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

bool SmtpDelivery::Account::isComplete() const
{
    return !host.isEmpty() && !mailbox.isEmpty() && !password.isEmpty() && port > 0;
}

void SmtpDelivery::Initialise()
{
    // Once per process, before the first worker uses the library.
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(done);
}

SmtpDelivery::Result SmtpDelivery::Deliver(const Account &account, const QByteArray &message,
                                           const std::atomic<bool> &abortFlag)
{
    Initialise();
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

SmtpDelivery::Outcome SmtpDelivery::OutcomeOf(int curlCode)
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
