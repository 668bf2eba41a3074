#include "DirectorySync.h"

#include "CacheWriter.h"
#include "CancelInput.h"
#include "RequiredSettings.h"
#include "SyncListener.h"

#include "core/errors/ErrorSink.h"
#include "core/errors/Exceptions.h"
#include "core/net/ServiceConfig.h"
#include "core/settings/SettingKeys.h"
#include "core/storage/Database.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QUrl>

#include <utility>

namespace {

// A total that needs more pages than this is not a directory but a broken reply.
constexpr qint64 MaxPages = 10000;
// At most this long between two turns of the event loop.
constexpr qint64 YieldIntervalMs = 30;

bool refusesUser(const QString &status)
{
    return status.compare(QLatin1String("401 Unauthorized"), Qt::CaseInsensitive) == 0
        || status.compare(QLatin1String("404 Not Found"), Qt::CaseInsensitive) == 0;
}

// The leading whole number of a header value; 0 when it has none.
qint64 wholeNumber(const QByteArray &value)
{
    const QByteArray text = value.trimmed();
    qsizetype end = 0;
    if (end < text.size() && (text[end] == '-' || text[end] == '+'))
        ++end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    bool ok = false;
    const qint64 number = text.left(end).toLongLong(&ok);
    return ok ? number : (end > 1 ? std::numeric_limits<qint64>::max() : 0);
}

// The short code as one segment of the request's path: characters that would
// end the segment, start the query or the fragment, or be read as an escape are
// percent-encoded. A plain short code is left as it is.
QString PathSegment(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// "." and "..": segments that an address drops, or reads as a step up.
bool IsDotSegment(const QString &value)
{
    return value == QLatin1String(".") || value == QLatin1String("..");
}

} // namespace

DirectorySync::DirectorySync(SyncListener &listener, Environment environment)
    : DirectorySync(listener, std::move(environment), Tuning())
{
}

DirectorySync::DirectorySync(SyncListener &listener, Environment environment, Tuning tuning)
    : m_listener(listener)
    , m_env(std::move(environment))
    , m_tuning(std::move(tuning))
{
}

DirectorySync::~DirectorySync() = default;

QString DirectorySync::ConnectionFailedText() const
{
    return QStringLiteral("Error conecting to ") + QUrl(m_env.apiBaseUrl).host()
         + QStringLiteral(". Please contact your school information system's support.");
}

void DirectorySync::Step()
{
    m_listener.SyncProgress(++m_steps);
}

void DirectorySync::ShowMessage(const QString &text)
{
    const CancelInput::Suspend answerable(m_filter.get());
    m_env.message(text);
}

bool DirectorySync::CancelPressed()
{
    m_sinceYield.restart();
    return m_filter && m_filter->Pressed();
}

void DirectorySync::Yield()
{
    if (m_sinceYield.elapsed() < YieldIntervalMs)
        return;
    QCoreApplication::processEvents();
    m_sinceYield.restart();
}

// ---------------------------------------------------------------------------
// The run

QString DirectorySync::NoApiAddressMessage()
{
    return ServiceConfig::notSetUpMessage(QStringLiteral("Updating the directory"))
        + QStringLiteral("\nIt was built without the school's API address, the build setting "
                         "TESSORIN_API_BASE_URL.");
}

void DirectorySync::Run()
{
    if (!RequiredSettings::Present(m_env.preferences, m_env.password)) {
        m_env.message(QStringLiteral("Missing Required Prefs"));
        return;
    }
    if (m_env.apiBaseUrl.isEmpty()) {
        // Said where a first start meets it, in the setup assistant: without
        // the address there is no way on but to build the program again.
        m_env.message(NoApiAddressMessage());
        return;
    }

    // Busy.
    const Preferences &preferences = m_env.preferences;
    const QList<ResourceTable::Entry> resources =
        ResourceTable::Build([&preferences](const QString &key) { return preferences.GetPref(key); });
    m_steps = 0;
    m_endTold = false;
    try {
        m_listener.SyncStarted(int(resources.size()) + 1);
    } catch (...) {
        // The parties that heard the start wait for its end.
        ResetToIdle();
        throw;
    }
    m_client = std::make_unique<ApiClient>(m_env.network, m_env.tls);
    m_client->SetMaxBodyBytes(m_tuning.maxPageBytes);
    if (m_env.cancelInput) {
        // A cancel key ends the wait for a reply at once.
        ApiClient *client = m_client.get();
        m_filter = m_env.cancelInput([client] { client->Interrupt(); });
    }
    m_sinceYield.start();

    m_recordTotal = 0;
    m_statusText.clear();
    m_turn = 0;

    m_writer = std::make_unique<CacheWriter>(*m_env.db);
    // Every party has heard the start and dropped its reading of the file.
    if (!ReadersLetGo()) {
        m_filter.reset();
        EndStillRead();
        return;
    }
    try {
        m_stage = QStringLiteral("Storing the directory");
        if (m_tuning.transactionPerRun)
            m_writer->Begin();
        m_writer->DeleteAll();

        for (const ResourceTable::Entry &resource : resources) {
            m_stage = QStringLiteral("Loading ") + resource.key;
            ++m_turn;
            Outcome outcome = Outcome::Loaded;
            try {
                outcome = LoadResource(resource);
            } catch (const ApiClient::Interrupted &) {
                // The cancel key, while a request was waiting.
                outcome = Cancel(End::Canceled);
            }
            if (outcome == Outcome::Cancelled) {
                m_filter.reset();
                return;
            }
            Step();
            Yield();
        }
        m_stage = QStringLiteral("Storing the directory");
        StorePending();
        // The time of the run goes into the same transaction as its
        // directory: the two are stored together or not at all. A failure to
        // write it is reported by the settings store, and the run goes on.
        m_env.preferences.SetPref(SettingKeys::LastDataCacheTimestamp, m_env.timestamp());
        if (m_writer->InTransaction())
            m_writer->Commit();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        DiscardPending();
        m_writer->Rollback();
        m_filter.reset();
        ResetToIdle();
        TellFailure(failure);
        throw;
    }
    // From here on the new directory is stored: the run has completed,
    // whatever fails while it is shown.
    m_filter.reset();
    Complete();
}

ApiClient::Pending DirectorySync::Send(const QString &address)
{
    m_client->SetTimeout(m_tuning.requestTimeoutFor ? m_tuning.requestTimeoutFor(address) : m_env.requestTimeoutMs);
    // The pages of the resource before are stored while this resource's first
    // page travels, and before its reply can decide anything: a fault of
    // theirs comes first. (Mapping and storing never throw the two errors the
    // first request's failures are caught as.)
    ApiClient::Pending pending;
    try {
        pending = m_client->Start(address);
    } catch (...) {
        StoreEarlierResources();
        throw;
    }
    StoreEarlierResources();
    return pending;
}

DirectorySync::Outcome DirectorySync::LoadResource(const ResourceTable::Entry &resource)
{
    m_heldFault = nullptr;
    m_listener.ResourceLoading(resource.key);
    Step();
    if (CancelPressed())
        return Cancel(End::Canceled);

    const QString shortCode = m_env.preferences.GetPref(SettingKeys::ShortCode);
    const QString address = m_env.apiBaseUrl + QLatin1Char('/') + PathSegment(shortCode) + QStringLiteral("/v2/")
                          + resource.relativeUrl;
    const QString credentials = m_env.preferences.GetPref(SettingKeys::ApiUsername) + QLatin1Char(':') + m_env.password;
    m_client->SetAuthorization("Basic " + credentials.toUtf8().toBase64());

    // Page 1: its failures, and a refused user, end the run through the cancel routine.
    ApiClient::Reply reply;
    try {
        if (IsDotSegment(shortCode))
            throw InvalidArgumentException(
                QStringLiteral("the short code \"%1\" cannot be part of an address.").arg(shortCode));
        reply = m_client->Wait(Send(address + QStringLiteral("&page=1")));
    } catch (const InvalidArgumentException &e) {
        return Cancel(End::Refused, QStringLiteral("Invalid API username or token: ") + e.message(),
                      QStringLiteral("InvalidArgumentException"), address, &e);
    } catch (const NetworkException &e) {
        // A certificate check that failed for want of the build's extra authorities says why.
        const QString detail = m_env.extraCaProblem.isEmpty()
                                 ? address
                                 : address + QStringLiteral(" (") + m_env.extraCaProblem + QLatin1Char(')');
        return Cancel(End::Refused, ConnectionFailedText(), QStringLiteral("NetworkException"), detail, &e);
    }
    // Without the header the total stays as the resource before left it.
    const QByteArray totalHeader = reply.header("X-Total-Count");
    if (!totalHeader.isNull())
        m_recordTotal = wholeNumber(totalHeader);
    const qint64 total = m_recordTotal;
    const QByteArray statusHeader = reply.header("Status");
    if (!statusHeader.isNull())
        m_statusText = QString::fromUtf8(statusHeader).trimmed();
    if (refusesUser(m_statusText) || reply.status == 401 || reply.status == 404)
        return Cancel(End::Refused, QStringLiteral("Invalid API username or token. Please confirm these values."));
    if (!reply.isSuccess()) {
        const NetworkException e(QStringLiteral("The server answered with HTTP status %1.").arg(reply.status),
                                 QStringLiteral("HTTP %1").arg(reply.status));
        return Cancel(End::Refused, ConnectionFailedText(), QStringLiteral("NetworkException"), address, &e);
    }

    const qint64 pages = total <= 0 ? 0 : (total - 1) / ResourceTable::PageSize + 1;
    if (pages > MaxPages)
        throw OutOfBoundsException(
            QStringLiteral("The directory announced %1 records of %2, more than can be fetched.")
                .arg(total)
                .arg(resource.key));

    // Each later page is asked for before the one at hand is stored, so that
    // it travels meanwhile; at most two pages are held at a time.
    const auto pageAddress = [&](qint64 page) { return address + QStringLiteral("&page=") + QString::number(page); };
    ApiClient::Pending next;
    if (pages >= 2) {
        if (CancelPressed())
            return Cancel(End::Canceled);
        next = Send(pageAddress(2));
    }
    if (CancelPressed())
        return Cancel(End::Canceled);
    MapPage(reply.body, resource.key);

    for (qint64 page = 2; page <= pages; ++page) {
        reply = m_client->Wait(std::move(next));
        if (!reply.isSuccess())
            throw NetworkException(QStringLiteral("The server answered page %1 of %2 with HTTP status %3.")
                                       .arg(page)
                                       .arg(resource.key)
                                       .arg(reply.status),
                                   QStringLiteral("HTTP %1").arg(reply.status));
        if (page < pages) {
            if (CancelPressed())
                return Cancel(End::Canceled);
            next = Send(pageAddress(page + 1));
        }
        if (CancelPressed())
            return Cancel(End::Canceled);
        MapPage(reply.body, resource.key);
    }
    // Every page has come: a fault in one of them is next.
    ThrowHeldFault();
    // The last pages are stored while the next resource's first page travels
    // (see Send).
    return Outcome::Loaded;
}
