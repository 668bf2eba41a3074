#include "DirectorySync.h"

#include "ApiPassword.h"
#include "CacheWriter.h"
#include "CancelInput.h"
#include "JsonPage.h"
#include "RecordMapping.h"
#include "RequiredSettings.h"
#include "SearchWindowLink.h"
#include "SyncView.h"

#include "core/errors/ErrorSink.h"
#include "core/errors/Exceptions.h"
#include "core/net/ServiceConfig.h"
#include "core/search/RebuildListener.h"
#include "core/settings/SettingKeys.h"
#include "core/storage/Database.h"
#include "core/storage/PersonCount.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// One line per stored person, with names and addresses: off unless asked for
// (QT_LOGGING_RULES="tessorin.sync.rows.debug=true").
Q_LOGGING_CATEGORY(lcSyncRows, "tessorin.sync.rows", QtWarningMsg)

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

DirectorySync::DirectorySync(SyncView &view, Environment environment)
    : m_view(view)
    , m_env(std::move(environment))
{
}

DirectorySync::~DirectorySync() = default;

QString DirectorySync::ConnectionFailedText() const
{
    return QStringLiteral("Error conecting to ") + QUrl(m_env.apiBaseUrl).host()
         + QStringLiteral(". Please contact your school information system's support.");
}

ApiPassword DirectorySync::Password() const
{
    return ApiPassword(m_env.preferences, m_env.secretStore, m_env.keptPassword);
}

qint64 DirectorySync::RecountPersons()
{
    return m_env.personCount ? m_env.personCount->Recount() : PersonCount::CountNow(*m_env.db, m_env.errors);
}

void DirectorySync::SetDataCacheLabels(const QString &text)
{
    m_view.SetDataCacheText(text);
    if (m_env.searchWindow)
        m_env.searchWindow->SetDataCacheLabel(text);
}

void DirectorySync::SetRecordCountLabels(const QString &text)
{
    m_view.SetRecordCountText(text);
    if (m_env.searchWindow)
        m_env.searchWindow->SetRecordCountLabel(text);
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
    if (!RequiredSettings::Present(m_env.preferences, Password())) {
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
    m_view.SetUpdateButtonEnabled(false);
    m_view.SetOutcomeText(QString());
    if (m_env.searchWindow)
        m_env.searchWindow->SetDataCacheLabel(DataCacheText(QStringLiteral("Sync in progress")));
    m_view.SetDataCacheText(DataCacheText(QStringLiteral("Sync in progress")));
    m_view.SetCancelHint(m_env.cancelHint);
    m_client = std::make_unique<ApiClient>(m_env.network, m_env.tls);
    m_client->SetMaxBodyBytes(m_env.maxPageBytes);
    if (m_env.cancelInput) {
        // A cancel key ends the wait for a reply at once.
        ApiClient *client = m_client.get();
        m_filter = m_env.cancelInput([client] { client->Interrupt(); });
    }
    m_sinceYield.start();

    m_view.SetProgressVisible(true);
    m_view.SetProgressValue(0);
    m_view.SetWheelVisible(true);
    const Preferences &preferences = m_env.preferences;
    const QList<ResourceTable::Entry> resources =
        ResourceTable::Build([&preferences](const QString &key) { return preferences.GetPref(key); });
    m_view.SetProgressMaximum(int(resources.size()) + 1);
    m_password = Password().Read();
    m_recordTotal = 0;
    m_statusText.clear();
    m_turn = 0;

    m_writer = std::make_unique<CacheWriter>(*m_env.db);
    bool rebuilding = false;
    try {
        m_stage = QStringLiteral("Storing the directory");
        if (m_env.search)
            m_env.search->RebuildStarted();
        rebuilding = true;
        if (m_env.transactionPerRun)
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
            m_view.SetProgressValue(m_view.ProgressValue() + 1);
            Yield();
        }
        m_stage = QStringLiteral("Storing the directory");
        StorePending();
        if (m_writer->InTransaction())
            m_writer->Commit();
        m_filter.reset();
        // The search reads the new directory once the completion has written
        // its timestamp: no reader of the search's holds the file then.
        Complete();
        rebuilding = false;
        if (m_env.search)
            m_env.search->RebuildEnded();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        DiscardPending();
        m_writer->Rollback();
        m_filter.reset();
        if (rebuilding && m_env.search) {
            try {
                m_env.search->RebuildEnded();
            } catch (...) {
            }
        }
        ResetToIdle();
        TellFailure(failure);
        throw;
    }
}

ApiClient::Pending DirectorySync::Send(const QString &address)
{
    m_client->SetTimeout(m_env.requestTimeoutFor ? m_env.requestTimeoutFor(address) : m_env.requestTimeoutMs);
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
    SetRecordCountLabels(QStringLiteral("Loading: ") + resource.key);
    m_view.SetProgressValue(m_view.ProgressValue() + 1);
    if (CancelPressed())
        return Cancel(End::Canceled);

    const QString shortCode = m_env.preferences.GetPref(SettingKeys::ShortCode);
    const QString address = m_env.apiBaseUrl + QLatin1Char('/') + PathSegment(shortCode) + QStringLiteral("/v2/")
                          + resource.relativeUrl;
    const QString credentials = m_env.preferences.GetPref(SettingKeys::ApiUsername) + QLatin1Char(':') + m_password;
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

DirectorySync::MappedPage DirectorySync::MapRows(const QByteArray &body, const QString &resourceKey)
{
    MappedPage mapped;
    try {
        const JsonPage page = JsonPage::Load(body);
        mapped.rows.reserve(page.Count());
        for (qsizetype i = 0; i < page.Count(); ++i)
            mapped.rows.append(RecordMapping::Map(page.Element(i), resourceKey));
    } catch (...) {
        mapped.error = std::current_exception();
    }
    return mapped;
}

void DirectorySync::MapPage(const QByteArray &body, const QString &resourceKey)
{
    // Nothing after a page that failed is mapped: its resource's later pages
    // are still fetched only for a fault of their own.
    if (m_heldFault)
        return;
    // Pages are mapped on helper threads, in order of arrival, while the main
    // thread stores the oldest one mapped and the next page travels; a page's
    // rows hold about as much as its text did.
    constexpr std::size_t MappedAhead = 2;
    m_pending.push_back({QtConcurrent::run(&DirectorySync::MapRows, body, resourceKey), m_stage, m_turn});
    while (m_pending.size() > MappedAhead) {
        try {
            StoreOldest();
        } catch (...) {
            // The page belongs to the resource still being fetched. Faults are
            // told as if all of a resource's pages came before any is stored:
            // a later page that fails to come is told first, so this fault
            // waits until all have come.
            m_heldFault = std::current_exception();
            m_heldStage = m_stage;
            DiscardPending();
        }
    }
}

void DirectorySync::ThrowHeldFault()
{
    if (!m_heldFault)
        return;
    m_stage = m_heldStage;
    std::rethrow_exception(std::exchange(m_heldFault, nullptr));
}

void DirectorySync::StoreOldest()
{
    PendingPage oldest = std::move(m_pending.front());
    m_pending.pop_front();
    const MappedPage mapped = oldest.rows.takeResult();
    // A fault while storing or in the mapping belongs to the page's own resource.
    const QString stage = std::exchange(m_stage, oldest.stage);
    const bool logRows = lcSyncRows().isDebugEnabled();
    for (const RecordMapping::Row &row : mapped.rows) {
        if (logRows && row.table == RecordMapping::Table::People)
            qCDebug(lcSyncRows).noquote() << RecordMapping::DebugLine(row);
        m_writer->Insert(row);
        Yield();
    }
    Yield();
    if (mapped.error)
        std::rethrow_exception(mapped.error);
    m_stage = stage;
}

void DirectorySync::StoreEarlierResources()
{
    while (!m_pending.empty() && m_pending.front().turn < m_turn)
        StoreOldest();
}

void DirectorySync::StorePending()
{
    while (!m_pending.empty())
        StoreOldest();
}

void DirectorySync::DiscardPending() noexcept
{
    for (PendingPage &page : m_pending)
        page.rows.waitForFinished();
    m_pending.clear();
}
