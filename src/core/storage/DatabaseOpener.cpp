#include "DatabaseOpener.h"

#include "Database.h"
#include "DatabaseContents.h"
#include "DatabaseKeyStore.h"
#include "KeyFaults.h"
#include "LocalDatabase.h"
#include "Transaction.h"

#include "core/errors/ErrorSink.h"
#include "core/errors/Exceptions.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>
#include <sys/stat.h>

DatabaseOpener::DatabaseOpener(SecretStore *store, ErrorSink *sink, const DatabaseContents &contents,
                               Publish publish)
    : m_store(store)
    , m_sink(sink)
    , m_contents(&contents)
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
    if (isPlainDatabase(path)) {
        // No key opens it: it was not made by this program, or was replaced.
        const DatabaseException e(SQLITE_NOTADB, QString::fromUtf8(sqlite3_errstr(SQLITE_NOTADB)),
                                  QString::fromUtf8(sqlite3_errstr(SQLITE_NOTADB)));
        report(QStringLiteral("App.DB.Connect"), e);
        result.fault = StartupFault::damage(
            QStringLiteral("The file is an SQLite database that is not encrypted, so it is not the database "
                           "Tessorin made: another program, or a copy made by hand, has put it in its place."),
            StartupFault::CopyKey::None);
        return result;
    }

    std::optional<DatabaseException> wrongKey;
    // result.key is only ever a key that opens the file (it reads the file's
    // first page): the one a copy set aside keeps beside it.
    const auto tryKey = [&](const QByteArray &key) {
        try {
            result.db->connect(path, key);
            result.key = key;
            return true;
        } catch (const DatabaseException &e) {
            if (e.code() == SQLITE_NOTADB) {
                // The engine's answer to a wrong key: another key may open it.
                if (!wrongKey)
                    wrongKey = e;
            } else {
                // Passing, or damage met by a key that opens the file: no other
                // key changes that.
                report(QStringLiteral("App.DB.Connect"), e);
                result.fault = StartupFault::of(e);
                result.key = key;
            }
            return false;
        }
    };

    const DatabaseKeyStore::KeyHome noted = DatabaseKeyStore::keyHome(path);
    bool connected = fromFile.status == DatabaseKeyStore::Status::Found && tryKey(fromFile.key);
    DatabaseKeyStore::KeyHome home = DatabaseKeyStore::KeyHome::KeyFile;
    if (!connected && !result.fault.failed()) {
        if (noted == DatabaseKeyStore::KeyHome::KeyFile) {
            // The key file held the key the last time the file opened, and no
            // keyring was given it since: no keyring is asked, and none is named.
            // A key that was tried and failed is reported as any failed connect.
            if (wrongKey)
                report(QStringLiteral("App.DB.Connect"), *wrongKey);
            result.fault = KeyFaults::KeyFileAway(QDir::toNativeSeparators(DatabaseKeyStore::keyFilePath(path)), fromFile);
            return result;
        }
        const DatabaseKeyStore::Loaded fromStore = DatabaseKeyStore(m_store).loadStore();
        if (fromStore.status == DatabaseKeyStore::Status::Found) {
            home = DatabaseKeyStore::KeyHome::Keyring;
            if (fromStore.key != fromFile.key)
                connected = tryKey(fromStore.key);
            // The store's key opens the file: the key file beside it is stale and
            // would be tried first at every start.
            if (connected && fromFile.status != DatabaseKeyStore::Status::Missing)
                DatabaseKeyStore::moveKeyFileAside(path, nullptr);
        } else {
            result.fault = KeyFaults::WithoutStoreKey(path, noted, fromFile, fromStore, wrongKey.has_value());
        }
    }
    if (!connected) {
        if (!result.fault.failed()) {
            if (wrongKey) {
                report(QStringLiteral("App.DB.Connect"), *wrongKey);
                result.fault = StartupFault::of(*wrongKey);
            } else {
                result.fault = StartupFault::damage(fromFile.error);
            }
        }
        // No key at hand opens the file: setting it aside keeps none beside it.
        if (result.fault.kind == StartupFault::Kind::Damage && result.key.isEmpty())
            result.fault.copyKey = StartupFault::CopyKey::NotAtHand;
        return result;
    }
    DatabaseKeyStore::noteKeyHome(path, home);
    initialize(result, true);
    return result;
}

bool DatabaseOpener::isPlainDatabase(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3", 16);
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
    DatabaseKeyStore::KeyHome home = DatabaseKeyStore::KeyHome::Unknown;
    if (!DatabaseKeyStore(m_keepStoreItem ? nullptr : m_store).save(path, key, &error, &notAnswering, &home)) {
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
    if (!result.fault.failed() && initialize(result, false)) {
        DatabaseKeyStore::noteKeyHome(path, home);
        return result;
    }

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
    const auto fail = [&](const StartupFault &fault) {
        result.fault = fault;
        if (!existing)
            result.fault.creating = true;
        return false;
    };
    try {
        db.execute(LocalDatabase::TuningScript());
        // A first start cut short before its schema was written: finish it as a
        // first start, the new file's contents included.
        const bool empty = existing && db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master;")) == "0";
        if (!existing || empty) {
            // The schema and the contents go in together, or not at all.
            Transaction transaction(db, Transaction::Mode::Immediate);
            try {
                db.execute(LocalDatabase::SchemaScript());
            } catch (const DatabaseException &e) {
                report(LocalDatabase::SchemaScript(), e);
                throw;
            }
            if (auto failure = m_contents->WriteNewFile(db))
                throw *failure;
            transaction.commit();
            return true;
        }
    } catch (const DatabaseException &e) {
        return fail(StartupFault::of(e, !existing));
    }

    // An existing file: whatever an interrupted first start left out is made.
    try {
        db.execute(LocalDatabase::RepairScript());
    } catch (const DatabaseException &e) {
        report(LocalDatabase::RepairScript(), e);
        return fail(StartupFault::of(e));
    }
    if (auto failure = m_contents->CheckExistingFile(db))
        return fail(StartupFault::of(*failure));
    return true;
}
