/*
 * Finds, keeps and moves aside the local database's key. The key lives either in an owner-only key
 * file beside the database or in the secret store. load() reads the file first and asks the store
 * only when the file is missing, and a separate note file records which of the two holds the key.
 * save() first moves any leftover key file to a free name, then keeps the store's old key as a
 * file if no key file in the folder already holds it, then writes the store, falling back to the
 * key file. Key files are moved to free names rather than deleted; forget() removes only a file
 * that holds exactly the key it is given.
 */
#include "DatabaseKeyStore.h"

#include "Database.h"
#include "KeyFiles.h"

#include "core/errors/SystemLog.h"
#include "core/secrets/SecretStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <unistd.h>

namespace {

// The permission set a key file is reduced to when others could reach it: read and write for the
// owner only.
constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Every group and other bit. If any one of these is set, loadKeyFile treats the file as exposed
// and restricts it before reading.
constexpr QFileDevice::Permissions OthersAny = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

using namespace KeyFiles;

DatabaseKeyStore::DatabaseKeyStore(SecretStore *store)
    : m_store(store)
{
}

QString DatabaseKeyStore::keyFilePath(const QString &databasePath)
{
    return databasePath + QStringLiteral(".key");
}

QString DatabaseKeyStore::keyHomePath(const QString &databasePath)
{
    return databasePath + QStringLiteral(".key-location");
}

namespace {

// Maps a KeyHome to the word stored in the note. Unknown maps to an empty text, so it never
// matches a note and is never written.
QByteArray keyHomeText(DatabaseKeyStore::KeyHome home)
{
    switch (home) {
    case DatabaseKeyStore::KeyHome::KeyFile:
        return QByteArrayLiteral("key file");
    case DatabaseKeyStore::KeyHome::Keyring:
        return QByteArrayLiteral("keyring");
    case DatabaseKeyStore::KeyHome::Unknown:
        break;
    }
    return {};
}

} // namespace

DatabaseKeyStore::KeyHome DatabaseKeyStore::keyHome(const QString &databasePath)
{
    // The note is a word or two in a regular file. Anything else in its place (a
    // pipe, a folder, a link, a large file) is no note: it is never waited on or
    // read whole.
    constexpr qint64 MaxNoteBytes = 4096;
    // Compared after trimming, so the "keyring\n" written by noteKeyHome reads back as "keyring".
    // Any other text, a missing file or an oversized one gives Unknown.
    const std::optional<QByteArray> note = readRegularFile(keyHomePath(databasePath), MaxNoteBytes);
    if (!note)
        return KeyHome::Unknown;
    const QByteArray text = note->trimmed();
    for (const KeyHome home : {KeyHome::KeyFile, KeyHome::Keyring}) {
        if (text == keyHomeText(home))
            return home;
    }
    return KeyHome::Unknown;
}

void DatabaseKeyStore::noteKeyHome(const QString &databasePath, KeyHome home)
{
    // Skipping a matching note avoids rewriting and syncing the file on every start. An Unknown
    // home is never written, so an existing note is left as it is.
    if (home == KeyHome::Unknown || keyHome(databasePath) == home)
        return;
    const QString path = keyHomePath(databasePath);
    QString error;
    if (!writeSynced(path, keyHomeText(home) + '\n', &error))
        SystemLog::write(SystemLog::Error,
                         QStringLiteral("Where the database key lives cannot be noted in %1: %2").arg(native(path), error));
}

QStringList DatabaseKeyStore::companionSuffixes()
{
    return {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};
}

QString DatabaseKeyStore::markerPath(const QString &databasePath)
{
    return databasePath + QStringLiteral(".set-aside");
}

// Makes a fresh key from the system generator.
QByteArray DatabaseKeyStore::generate()
{
    QByteArray bytes(32, Qt::Uninitialized);
    // fillRange counts 32-bit words, so 32 bytes / 4 = 8 words fill the whole array. toHex then
    // turns the 32 bytes into 64 hex digits.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes.toHex();
}

// The checks run in order: exists, plain file, same owner, permissions, open, then content. The
// first one that fails sets the status, and only Missing lets load() go on to the store.
DatabaseKeyStore::Loaded DatabaseKeyStore::loadKeyFile(const QString &databasePath)
{
    const QString path = keyFilePath(databasePath);
    const QFileInfo info(path);
    if (!info.exists())
        return {{}, QStringLiteral("There is no key file %1.").arg(native(path)), Status::Missing};
    // Only a plain file holds a key (reading a pipe would never end); anything
    // else in its place is left as it is.
    if (!info.isFile())
        return {{},
                QStringLiteral("%1 should be the database's key file, but it is %2.")
                    .arg(native(path), info.isDir() ? QStringLiteral("a folder") : QStringLiteral("not a plain file")),
                Status::Invalid};
    // A file owned by another user is refused before its permissions are touched or its contents
    // read.
    if (info.ownerId() != ::getuid())
        return {{},
                QStringLiteral("The key file %1 belongs to another user; Tessorin does not use it.").arg(native(path)),
                Status::Unreadable};
    if (QFile::permissions(path) & OthersAny) {
        // A key that others could read is made private before it is used.
        if (!QFile::setPermissions(path, OwnerOnly))
            return {{},
                    QStringLiteral("The key file %1 can be read by others and its permissions cannot be "
                                   "restricted to you.")
                        .arg(native(path)),
                    Status::Unreadable};
        // The file was made owner-only before it is read, so the key never comes from a file that
        // others could still read.
        SystemLog::write(SystemLog::Information,
                         QStringLiteral("The key file %1 could be read by others; it is now yours alone.")
                             .arg(native(path)));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{},
                QStringLiteral("The key file %1 cannot be read: %2").arg(native(path), file.errorString()),
                Status::Unreadable};
    // At most 4096 bytes are read, and surrounding whitespace such as a trailing newline is
    // trimmed before the key's format is checked.
    const QByteArray key = file.read(4096).trimmed();
    if (!Database::isValidRawKey(key))
        return {{}, QStringLiteral("The key file %1 does not hold a database key.").arg(native(path)), Status::Invalid};
    return {key, {}, Status::Found};
}

DatabaseKeyStore::Loaded DatabaseKeyStore::loadStore() const
{
    if (!m_store)
        return {{}, QStringLiteral("There is no secret store on this computer."), Status::NoStore};
    // Each store status maps to a Loaded status. Only Ok leaves the switch, so the validity check
    // below sees only a value the store actually returned.
    const auto result = m_store->read(SecretStore::databaseKeyKey());
    switch (result.status) {
    case SecretStore::Status::Ok:
        break;
    case SecretStore::Status::NotFound:
        // A locked keyring answers so for the items it holds, once its request
        // to unlock has been dismissed.
        if (m_store->lockState() == SecretStore::LockState::Locked)
            return {{}, QStringLiteral("The secret store is locked."), Status::Locked};
        return {{},
                QStringLiteral("The secret store holds no item \"%1\" (%2).")
                    .arg(SecretStore::databaseKeyKey(), result.error),
                Status::Missing};
    case SecretStore::Status::NotAnswering:
        return {{}, result.error, Status::NotAnswering};
    case SecretStore::Status::Absent:
        // An absent store and a null m_store both give NoStore, so save() treats them the same
        // way.
        return {{}, QStringLiteral("There is no secret store on this computer (%1).").arg(result.error), Status::NoStore};
    case SecretStore::Status::Unavailable:
        return {{}, QStringLiteral("The secret store cannot be used: %1").arg(result.error), Status::Unreadable};
    }
    const QByteArray key = result.value.toLatin1();
    if (!Database::isValidRawKey(key))
        return {{},
                QStringLiteral("The secret store's item \"%1\" does not hold a database key.")
                    .arg(SecretStore::databaseKeyKey()),
                Status::Invalid};
    return {key, {}, Status::Found};
}

DatabaseKeyStore::Loaded DatabaseKeyStore::load(const QString &databasePath) const
{
    // Invalid, Unreadable and Found all come back as they are: a bad or refused key file stops the
    // store from being asked.
    const Loaded file = loadKeyFile(databasePath);
    if (file.status != Status::Missing)
        return file;
    return loadStore();
}

bool DatabaseKeyStore::writeKeyFile(const QString &path, const QByteArray &key, QString *error)
{
    QString reason;
    if (!writeSynced(path, key, &reason)) {
        if (error)
            *error = QStringLiteral("The key file %1 cannot be written: %2").arg(native(path), reason);
        return false;
    }
    return true;
}

// Example: "/d/local.db" with label "set aside" gives "/d/local (set aside <stamp>).db". If that
// name is taken, the next try is "/d/local (set aside <stamp>-1).db", then "-2", and so on.
QString DatabaseKeyStore::freeName(const QString &databasePath, const QString &label)
{
    const QFileInfo info(databasePath);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 0;; ++n) {
        const QString suffix = n == 0 ? QString() : QStringLiteral("-%1").arg(n);
        const QString target = info.dir().filePath(
            QStringLiteral("%1 (%2 %3%4).%5").arg(info.completeBaseName(), label, stamp, suffix, info.suffix()));
        // A name counts as free only if its key file, its marker and all four companion files are
        // absent, so nothing that belongs to an earlier copy is overwritten.
        bool free = !QFileInfo::exists(keyFilePath(target)) && !QFileInfo::exists(markerPath(target));
        for (const QString &companion : companionSuffixes())
            free = free && !QFileInfo::exists(target + companion);
        if (free)
            return target;
    }
}

bool DatabaseKeyStore::moveKeyFileAside(const QString &databasePath, QString *error)
{
    const QString keyFile = keyFilePath(databasePath);
    // With no key file there is nothing to keep, so this succeeds.
    if (!QFileInfo::exists(keyFile))
        return true;
    // Kept, in case it opens a copy made elsewhere.
    const QString target = keyFilePath(freeName(databasePath, QStringLiteral("unused key")));
    if (!moveFile(keyFile, target)) {
        if (error)
            *error = QStringLiteral("The key file %1 is in the way and cannot be moved.").arg(native(keyFile));
        return false;
    }
    SystemLog::write(SystemLog::Information,
                     QStringLiteral("A key file that does not open the database was kept as %1.").arg(native(target)));
    return true;
}

bool DatabaseKeyStore::keptInFolder(const QString &databasePath, const QByteArray &key)
{
    const QDir folder = QFileInfo(databasePath).dir();
    // Only regular files ending in ".key" are compared, after trimming. A match means the store's
    // key already has a copy on disk.
    for (const QString &name : folder.entryList({QStringLiteral("*.key")}, QDir::Files)) {
        if (readSmallFile(folder.filePath(name)).trimmed() == key)
            return true;
    }
    return false;
}

bool DatabaseKeyStore::save(const QString &databasePath, const QByteArray &key, QString *error,
                            bool *storeNotAnswering, KeyHome *keptIn) const
{
    const auto inKeyFile = [&] {
        if (!writeKeyFile(keyFilePath(databasePath), key, error))
            return false;
        if (keptIn)
            *keptIn = KeyHome::KeyFile;
        return true;
    };
    // Done first so that inKeyFile, which may run on any path below, never writes over a key file
    // that was already there.
    if (!moveKeyFileAside(databasePath, error))
        return false;
    const auto notAnswering = [&](const QString &reason) {
        if (storeNotAnswering)
            *storeNotAnswering = true;
        if (error)
            *error = reason;
        return false;
    };
    if (m_store) {
        // The store's item is about to be replaced. The key it holds belongs to no
        // database here (there is none): normally that of a copy set aside, which
        // keeps it beside itself; any other is kept as a file, never dropped.
        const Loaded old = loadStore();
        switch (old.status) {
        case Status::NotAnswering:
            // Nothing replaces an item that has not been read.
            return notAnswering(old.error);
        case Status::Unreadable:
        case Status::Locked:
        case Status::NoStore:
            // Left alone: the key file takes the key. (A locked keyring may hold
            // a key nobody has read.)
            return inKeyFile();
        case Status::Found:
            // The store's old key is written to a free name unless some key file in the folder
            // already holds it. If that write fails, save stops before the store item is replaced.
            if (!keptInFolder(databasePath, old.key)) {
                const QString keep = keyFilePath(freeName(databasePath, QStringLiteral("unused key")));
                if (!writeKeyFile(keep, old.key, error))
                    return false;
                SystemLog::write(SystemLog::Information,
                                 QStringLiteral("The key in the secret store was kept as %1.").arg(native(keep)));
            }
            break;
        // Nothing usable is in the item, so it is simply overwritten.
        case Status::Missing:
        case Status::Invalid:
            break;
        }
        const SecretStore::Result written = m_store->write(SecretStore::databaseKeyKey(), QString::fromLatin1(key));
        if (written.ok()) {
            if (keptIn)
                *keptIn = KeyHome::Keyring;
            return true;
        }
        // Any other write failure falls through to the key file. A store that does not answer
        // stops the save, since it may still hold an unread key.
        if (written.status == SecretStore::Status::NotAnswering)
            return notAnswering(written.error);
    }
    return inKeyFile();
}

void DatabaseKeyStore::forget(const QString &databasePath, const QByteArray &key)
{
    const QString keyFile = keyFilePath(databasePath);
    // The file is removed only if its trimmed contents equal this key, so a key file holding any
    // other key stays in place.
    if (readSmallFile(keyFile).trimmed() == key)
        QFile::remove(keyFile);
}
