#include "DatabaseOpener.h"

#include "Database.h"
#include "DatabaseKeyStore.h"
#include "LocalDatabase.h"

#include "core/errors/ErrorSink.h"
#include "core/errors/Exceptions.h"
#include "core/settings/Preferences.h"
#include "core/settings/SettingKeys.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

QString describe(const DatabaseException &e)
{
    switch (e.code()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("Another program is using the database (%1). Close other copies of Tessorin, then "
                              "try again.")
            .arg(e.message());
    case SQLITE_FULL:
        return QStringLiteral("The disk is full (%1). Make room on it, then try again.").arg(e.message());
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        return QStringLiteral("The database cannot be opened for writing (%1). Check that you may write to its "
                              "folder and file, then try again.")
            .arg(e.message());
    default:
        return e.message();
    }
}

// Why an existing file stays shut when the secret store gives no key to try:
// the store cannot answer now, there is none, it holds no item, or its item is
// no key. No fault when that alone does not decide it: the file's own failure
// (a wrong key, a key file that is no key) is then what counts.
StartupFault withoutStoreKey(const QString &path, const DatabaseKeyStore::Loaded &fromFile,
                             const DatabaseKeyStore::Loaded &fromStore, bool wrongKey)
{
    const QString keyFile = QDir::toNativeSeparators(DatabaseKeyStore::keyFilePath(path));
    const QString store = DatabaseOpener::storeName();
    const bool noKeyFile = fromFile.status == DatabaseKeyStore::Status::Missing;
    switch (fromStore.status) {
    case DatabaseKeyStore::Status::Found:
        break;
    case DatabaseKeyStore::Status::Unreadable:
    case DatabaseKeyStore::Status::NotAnswering: {
        // The key may be in the store, which cannot answer now: wait for it,
        // whatever the key file beside the database holds.
        const QString why = fromStore.status == DatabaseKeyStore::Status::NotAnswering
            ? QStringLiteral("Your %1 is not answering; it may be waiting for you to unlock it. (%2)")
                  .arg(store, fromStore.error)
            : fromStore.error;
        QString where;
        if (noKeyFile)
            where = QStringLiteral("There is no key file %1, so the database key is in your %2.").arg(keyFile, store);
        else if (fromFile.status == DatabaseKeyStore::Status::Invalid)
            where = QStringLiteral("%1 The database key may be in your %2.").arg(fromFile.error, store);
        else
            where = QStringLiteral("The key file %1 does not open the database; the right key may be in your %2.")
                        .arg(keyFile, store);
        return StartupFault::passing(
            QStringLiteral("%1\n\n%2 Unlock it (or sign in again), then try again.").arg(why, where));
    }
    case DatabaseKeyStore::Status::NoStore:
        // Without a store the key file was the only place for the key.
        if (noKeyFile)
            return StartupFault::damage(
                QStringLiteral("The key file %1 is missing, and there is no %2 on this computer that could hold "
                               "the database key. Without its key the database cannot be opened again.")
                    .arg(keyFile, store));
        break;
    case DatabaseKeyStore::Status::Missing:
        if (!wrongKey && noKeyFile)
            return StartupFault::passing(
                QStringLiteral("The database key was not found: there is no key file %1, and %2\n\nIf you "
                               "cancelled a request of your %3, try again and allow Tessorin to use its key. If "
                               "the key has been removed, this file cannot be opened again; move it elsewhere "
                               "and Tessorin starts with a new database.")
                    .arg(keyFile, fromStore.error.left(1).toLower() + fromStore.error.mid(1), store));
        break;
    case DatabaseKeyStore::Status::Invalid:
        if (!wrongKey && fromFile.status != DatabaseKeyStore::Status::Invalid)
            return StartupFault::damage(fromStore.error);
        break;
    }
    return {};
}

} // namespace

StartupFault StartupFault::passing(QString cause, bool creating)
{
    return {Kind::Passing, std::move(cause), creating};
}

StartupFault StartupFault::damage(QString cause)
{
    return {Kind::Damage, std::move(cause), false};
}

StartupFault StartupFault::of(const DatabaseException &e, bool creating)
{
    switch (e.code()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_INTERRUPT:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_PERM:
    case SQLITE_NOLFS:
    case SQLITE_AUTH:
        return passing(describe(e), creating);
    default:
        // Creating leaves nothing behind to set aside.
        return creating ? passing(describe(e), true) : damage(e.message());
    }
}

DatabaseOpener::DatabaseOpener(SecretStore *store, ErrorSink *sink, Publish publish)
    : m_store(store)
    , m_sink(sink)
    , m_publish(std::move(publish))
{
}

std::shared_ptr<Database> DatabaseOpener::newConnection()
{
    auto db = std::make_shared<Database>();
    if (m_publish)
        m_publish(db);
    return db;
}

QString DatabaseOpener::storeName()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("keychain");
#else
    return QStringLiteral("keyring");
#endif
}

QByteArray DatabaseOpener::fileIdentity(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
#ifdef Q_OS_MACOS
    const auto &mtime = st.st_mtimespec;
#else
    const auto &mtime = st.st_mtim;
#endif
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino)) + ':'
        + QByteArray::number(qlonglong(st.st_size)) + ':' + QByteArray::number(qlonglong(mtime.tv_sec)) + '.'
        + QByteArray::number(qlonglong(mtime.tv_nsec));
}

void DatabaseOpener::report(const QString &detail, const DatabaseException &e)
{
    if (m_sink)
        m_sink->HandleError(QStringLiteral("DatabaseException"), detail, QStringLiteral("App.Open"), &e);
}

DatabaseOpener::Result DatabaseOpener::openExisting(const QString &path)
{
    Result result;
    result.db = newConnection();
    result.existing = true;

    // The key file first (no secret store is asked when it opens the file), then
    // the store's item. A key that does not open the file is only a wrong key when
    // no other key does: a key file left beside a database keyed in the store must
    // not cost that database.
    const DatabaseKeyStore::Loaded fromFile = DatabaseKeyStore::loadKeyFile(path);
    if (fromFile.status == DatabaseKeyStore::Status::Unreadable) {
        result.fault = StartupFault::passing(fromFile.error);
        return result;
    }
    std::optional<DatabaseException> wrongKey;
    const auto tryKey = [&](const QByteArray &key) {
        if (result.key.isEmpty())
            result.key = key;
        try {
            result.db->connect(path, key);
            result.key = key;
            return true;
        } catch (const DatabaseException &e) {
            const StartupFault fault = StartupFault::of(e);
            if (fault.kind == StartupFault::Kind::Passing) {
                report(QStringLiteral("App.DB.Connect"), e);
                result.fault = fault;
            } else if (!wrongKey) {
                wrongKey = e;
            }
            return false;
        }
    };

    bool connected = fromFile.status == DatabaseKeyStore::Status::Found && tryKey(fromFile.key);
    if (!connected && !result.fault.failed()) {
        const DatabaseKeyStore::Loaded fromStore = DatabaseKeyStore(m_store).loadStore();
        if (fromStore.status == DatabaseKeyStore::Status::Found) {
            if (fromStore.key != fromFile.key)
                connected = tryKey(fromStore.key);
            // The store's key opens the file: the key file beside it is stale and
            // would be tried first at every start.
            if (connected && fromFile.status != DatabaseKeyStore::Status::Missing)
                DatabaseKeyStore::moveKeyFileAside(path, nullptr);
        } else {
            result.fault = withoutStoreKey(path, fromFile, fromStore, wrongKey.has_value());
        }
    }
    if (!connected) {
        if (result.fault.failed())
            return result;
        if (wrongKey) {
            report(QStringLiteral("App.DB.Connect"), *wrongKey);
            result.fault = StartupFault::of(*wrongKey);
        } else {
            result.fault = StartupFault::damage(fromFile.error);
        }
        return result;
    }
    initialize(result, true);
    return result;
}

DatabaseOpener::Result DatabaseOpener::create(const QString &path)
{
    Result result;
    result.db = newConnection();
    const QByteArray key = DatabaseKeyStore::generate();
    result.key = key;

    // The key is kept before the file exists: a file whose key is lost can never
    // be opened, while a key without its file does no harm.
    QString error;
    bool notAnswering = false;
    if (!DatabaseKeyStore(m_store).save(path, key, &error, &notAnswering)) {
        result.fault = StartupFault::passing(
            notAnswering ? QStringLiteral("Your %1 is not answering; it may be waiting for you to unlock it. (%2)\n\n"
                                          "It may hold the key of an earlier database, which must be kept before a "
                                          "new one is made. Unlock it (or sign in again), then try again.")
                               .arg(storeName(), error)
                         : QStringLiteral("The key of the new database cannot be kept: ") + error,
            true);
        return result;
    }
    try {
        result.db->create(path, key);
    } catch (const DatabaseException &e) {
        result.fault = StartupFault::of(e, true);
    }
    if (!result.fault.failed() && initialize(result, false))
        return result;

    // Nothing of a database that could not be made stays behind.
    result.db->close();
    for (const QString &suffix : DatabaseKeyStore::companionSuffixes())
        QFile::remove(path + suffix);
    DatabaseKeyStore::forget(path, key);
    result.fault.creating = true;
    if (result.fault.kind == StartupFault::Kind::Damage)
        result.fault.kind = StartupFault::Kind::Passing;
    return result;
}

bool DatabaseOpener::initialize(Result &result, bool existing)
{
    Database &db = *result.db;
    const Preferences preferences(&db, m_sink);
    const auto fail = [&](const StartupFault &fault) {
        result.fault = fault;
        if (!existing)
            result.fault.creating = true;
        return false;
    };
    try {
        db.execute(LocalDatabase::TuningScript());
        // A first start cut short before its schema was written: finish it as a
        // first start, new-file settings included.
        const bool empty = existing && db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master;")) == "0";
        if (!existing || empty) {
            // The schema and the settings go in together, or not at all.
            db.execute(QStringLiteral("BEGIN IMMEDIATE;"));
            try {
                db.execute(LocalDatabase::SchemaScript());
            } catch (const DatabaseException &e) {
                report(LocalDatabase::SchemaScript(), e);
                throw;
            }
            if (auto failure = preferences.WriteNewFileDefaults())
                throw *failure;
            db.execute(QStringLiteral("COMMIT;"));
            return true;
        }
    } catch (const DatabaseException &e) {
        if (db.isConnected() && db.handle() && !sqlite3_get_autocommit(db.handle()))
            sqlite3_exec(db.handle(), "ROLLBACK;", nullptr, nullptr, nullptr);
        return fail(StartupFault::of(e, !existing));
    }

    // An existing file: whatever an interrupted first start left out is made.
    try {
        db.execute(LocalDatabase::RepairScript());
    } catch (const DatabaseException &e) {
        report(LocalDatabase::RepairScript(), e);
        return fail(StartupFault::of(e));
    }
    if (auto failure = preferences.CheckExistingFileDefaults())
        return fail(StartupFault::of(*failure));
    try {
        preferences.Probe();
    } catch (const DatabaseException &e) {
        report(Preferences::selectText(SettingKeys::EulaAccept), e);
        return fail(StartupFault::of(e));
    }
    return true;
}
