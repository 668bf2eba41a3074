/*
 * Keeps the directory index for the connection in use, and its loading. Load records the
 * connection it reads from and hands it to DirectoryIndexLoader. The loaded slot then stores the
 * index together with that connection as its source. Current hands the index out only while that
 * source is still the live connection. A rebuild clears both the index and its source, and cancels
 * any load under way.
 */
#include "DirectoryIndexHolder.h"

#include "DirectoryIndexLoader.h"

#include "core/errors/AppException.h"
#include "core/errors/ErrorSink.h"
#include "core/errors/Guard.h"
#include "core/storage/Database.h"

#include <QScopeGuard>
#include <QTimer>

DirectoryIndexHolder::DirectoryIndexHolder(Connection connection, ErrorSink *sink, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_sink(sink)
    , m_loader(new DirectoryIndexLoader(this))
{
    connect(m_loader, &DirectoryIndexLoader::loaded, this,
            Guard::slot([this](std::shared_ptr<const DirectoryIndex> index, double) { loaded(std::move(index)); }));
    connect(m_loader, &DirectoryIndexLoader::failed, this,
            Guard::slot([this](std::exception_ptr error) { failed(error); }));
}

DirectoryIndexHolder::~DirectoryIndexHolder() = default;

QString DirectoryIndexHolder::FailurePlace()
{
    return QStringLiteral("Window1.LoadDirectoryIndex");
}

std::shared_ptr<const DirectoryIndex> DirectoryIndexHolder::Current() const
{
    if (!m_index)
        return nullptr;
    // A closed or replaced connection no longer matches the weak source, so the index held is
    // withheld without being freed.
    const std::shared_ptr<Database> db = m_connection();
    if (!db || m_source.lock() != db)
        return nullptr;
    return m_index;
}

bool DirectoryIndexHolder::IsLoading() const
{
    return m_loader->IsLoading();
}

void DirectoryIndexHolder::Load()
{
    // Set even without an open connection, so LoadSoon never schedules a load after this; a later
    // Load must be called.
    m_requested = true;
    const std::shared_ptr<Database> db = m_connection();
    if (!db || !db->isConnected())
        return;
    // Copied to m_source only when this load delivers.
    m_loadingFrom = db;
    m_loader->Start(*db);
}

void DirectoryIndexHolder::LoadSoon()
{
    if (m_requested)
        return;
    m_requested = true;
    QTimer::singleShot(0, this, Guard::slot([this] { Load(); }));
}

void DirectoryIndexHolder::setAside()
{
    m_index.reset();
    m_source.reset();
}

void DirectoryIndexHolder::RebuildStarted()
{
    // The SQL answers until the index is read again. A load under way is
    // dropped: the sync writes once it has let go.
    setAside();
    m_loader->Cancel();
}

void DirectoryIndexHolder::RebuildEnded()
{
    setAside();
    Load();
}

void DirectoryIndexHolder::loaded(std::shared_ptr<const DirectoryIndex> index)
{
    m_index = std::move(index);
    m_source = m_loadingFrom;
    Q_EMIT ready();
}

void DirectoryIndexHolder::failed(std::exception_ptr error)
{
    // The SQL goes on answering.
    const auto announce = qScopeGuard([this] { Q_EMIT loadFailed(); });
    if (!m_sink)
        return;
    const QString detail = DirectoryIndexLoader::FailureDetail();
    try {
        // AppException is tried first, so its own class name is reported.
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        m_sink->HandleError(e.className(), detail, FailurePlace(), &e);
    } catch (const std::exception &e) {
        m_sink->HandleError(QStringLiteral("RuntimeException"), detail, FailurePlace(), &e);
    }
}
