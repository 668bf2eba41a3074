/*
 * Keeps the local database's key in a secret store or in an owner-only key file beside the
 * database, and moves an unusable database aside together with its key. Loading tries the key file
 * first and falls back to the store only when that file is missing. Saving first moves any stale
 * key file out of the way, and keeps any key the store is about to lose. Setting aside writes the
 * copy's key beside its new name, then a marker naming that name, then renames the files;
 * finishSetAside uses the marker to complete a move that was cut short.
 */
#include "DatabaseKeyStore.h"

#include "Database.h"
#include "DiskSteps.h"
#include "SecretStore.h"
#include "SystemLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>
#include <unistd.h>

namespace {

// Read and write for the owner only. New key files get this mode, and a key file readable by
// others is cut back to it.
constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Any group or other bit, whether read, write or execute; if one is set on a key file, loadKeyFile
// restricts that file.
constexpr QFileDevice::Permissions OthersAny = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// DiskSteps may refuse the step before the rename is tried. The result is false on refusal, and
// also when QFile::rename fails, which it does if the target already exists.
bool moveFile(const QString &from, const QString &to)
{
    return DiskSteps::allowed(DiskSteps::Step::Rename, from) && QFile::rename(from, to);
}

// Writes a small file completely to disk under its final name.
bool writeSynced(const QString &path, const QByteArray &data, QString *error)
{
    // The data goes under a separate name first, so a crash leaves any old file whole. A leftover
    // from an earlier attempt is removed; if that removal fails, NewOnly makes the open fail.
    const QString temporary = path + QStringLiteral(".new");
    QFile::remove(temporary);
    QFile file(temporary);
    // Created owner-only: a key never sits in a file others can read.
    bool ok = DiskSteps::allowed(DiskSteps::Step::WriteKeyFile, path)
        && file.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly) && file.write(data) == data.size()
        && file.flush() && ::fsync(file.handle()) == 0;
    // fsync ran before the close, so the data is on disk before the rename makes it visible under
    // the final name.
    if (ok) {
        file.close();
        // rename(2) puts the new file in place in one step, replacing any old one.
        ok = file.error() == QFileDevice::NoError
            && ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0;
    }
    // The reason is the file's own error when it has one, else a generic text. The temporary file
    // is removed so that no partial key stays behind.
    if (!ok) {
        if (error)
            *error = file.error() != QFileDevice::NoError ? file.errorString()
                                                          : QStringLiteral("the file cannot be written");
        file.close();
        QFile::remove(temporary);
        return false;
    }
    // Syncing the folder makes the rename itself durable.
    DiskSteps::syncFolder(QFileInfo(path).absolutePath());
    return true;
}

// Reads at most 4096 bytes, and returns empty when the file cannot be opened. Callers compare the
// trimmed result, so an unreadable file never matches a non-empty key.
QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096);
}

} // namespace

DatabaseKeyStore::DatabaseKeyStore(SecretStore *store)
    : m_store(store)
{
}

QString DatabaseKeyStore::keyFilePath(const QString &databasePath)
{
    return databasePath + QStringLiteral(".key");
}

QStringList DatabaseKeyStore::companionSuffixes()
{
    // The empty suffix is the database file itself; the other three are the companion files that
    // must always move with it.
    return {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};
}

QString DatabaseKeyStore::markerPath(const QString &databasePath)
{
    return databasePath + QStringLiteral(".set-aside");
}

// Fills 32 bytes as 8 words from the system generator and returns them as 64 lowercase hex digits;
// that text is what gets stored and validated.
QByteArray DatabaseKeyStore::generate()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes.toHex();
}

// The checks run in order: existence, plain file, owner, permissions, then content. A file owned
// by someone else is therefore refused before its permissions are touched.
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
        SystemLog::write(SystemLog::Information,
                         QStringLiteral("The key file %1 could be read by others; it is now yours alone.")
                             .arg(native(path)));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{},
                QStringLiteral("The key file %1 cannot be read: %2").arg(native(path), file.errorString()),
                Status::Unreadable};
    // Trimming drops surrounding whitespace such as a final newline. Bytes past 4096 are ignored.
    const QByteArray key = file.read(4096).trimmed();
    if (!Database::isValidRawKey(key))
        return {{}, QStringLiteral("The key file %1 does not hold a database key.").arg(native(path)), Status::Invalid};
    return {key, {}, Status::Found};
}

// Each SecretStore status maps to one Status here. Only Ok goes on to validate the item, which is
// read as Latin-1 text.
DatabaseKeyStore::Loaded DatabaseKeyStore::loadStore() const
{
    if (!m_store)
        return {{}, QStringLiteral("There is no secret store on this computer."), Status::NoStore};
    const auto result = m_store->read(SecretStore::databaseKeyKey());
    switch (result.status) {
    case SecretStore::Status::Ok:
        break;
    case SecretStore::Status::NotFound:
        return {{},
                QStringLiteral("The secret store holds no item \"%1\" (%2).")
                    .arg(SecretStore::databaseKeyKey(), result.error),
                Status::Missing};
    case SecretStore::Status::NotAnswering:
        return {{}, result.error, Status::NotAnswering};
    case SecretStore::Status::Absent:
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

// Only a Missing key file falls back to the store. An Invalid or Unreadable key file is returned
// as it is, and the store is not consulted.
DatabaseKeyStore::Loaded DatabaseKeyStore::load(const QString &databasePath) const
{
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

// For "app.sqlite" with label "set aside", this tries "app (set aside STAMP).sqlite", then "app
// (set aside STAMP-1).sqlite", and so on. It loops until a name is free.
QString DatabaseKeyStore::freeName(const QString &databasePath, const QString &label)
{
    const QFileInfo info(databasePath);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 0;; ++n) {
        const QString suffix = n == 0 ? QString() : QStringLiteral("-%1").arg(n);
        const QString target = info.dir().filePath(
            QStringLiteral("%1 (%2 %3%4).%5").arg(info.completeBaseName(), label, stamp, suffix, info.suffix()));
        // A name is free only when no database, companion, key file or marker already uses it.
        bool free = !QFileInfo::exists(keyFilePath(target)) && !QFileInfo::exists(markerPath(target));
        for (const QString &companion : companionSuffixes())
            free = free && !QFileInfo::exists(target + companion);
        if (free)
            return target;
    }
}

// Returns true when there is no key file. Otherwise the file is renamed to a free "unused key"
// name rather than overwritten.
bool DatabaseKeyStore::moveKeyFileAside(const QString &databasePath, QString *error)
{
    const QString keyFile = keyFilePath(databasePath);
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

// Every *.key file in the database's folder counts, including the key files of earlier set-aside
// copies; contents are compared after trimming.
bool DatabaseKeyStore::keptInFolder(const QString &databasePath, const QByteArray &key)
{
    const QDir folder = QFileInfo(databasePath).dir();
    for (const QString &name : folder.entryList({QStringLiteral("*.key")}, QDir::Files)) {
        if (readSmallFile(folder.filePath(name)).trimmed() == key)
            return true;
    }
    return false;
}

// First any existing key file is moved aside. Then, if there is a store, its old key is kept, and
// the store is written. The key file is used when there is no store, when the store is unusable,
// or when the store's write fails for a reason other than not answering.
bool DatabaseKeyStore::save(const QString &databasePath, const QByteArray &key, QString *error,
                            bool *storeNotAnswering) const
{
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
        case Status::NoStore:
            // Left alone: the key file takes the key.
            return writeKeyFile(keyFilePath(databasePath), key, error);
        case Status::Found:
            // The store's key is written to an unused-key file only if no key file in the folder
            // already holds it. If that write fails, save stops before the store is overwritten.
            if (!keptInFolder(databasePath, old.key)) {
                const QString keep = keyFilePath(freeName(databasePath, QStringLiteral("unused key")));
                if (!writeKeyFile(keep, old.key, error))
                    return false;
                SystemLog::write(SystemLog::Information,
                                 QStringLiteral("The key in the secret store was kept as %1.").arg(native(keep)));
            }
            break;
        case Status::Missing:
        case Status::Invalid:
            break;
        }
        const SecretStore::Result written = m_store->write(SecretStore::databaseKeyKey(), QString::fromLatin1(key));
        if (written.ok())
            return true;
        if (written.status == SecretStore::Status::NotAnswering)
            return notAnswering(written.error);
    }
    return writeKeyFile(keyFilePath(databasePath), key, error);
}

void DatabaseKeyStore::forget(const QString &databasePath, const QByteArray &key)
{
    const QString keyFile = keyFilePath(databasePath);
    if (readSmallFile(keyFile).trimmed() == key)
        QFile::remove(keyFile);
}

// If any step fails, the steps already done are undone, and an empty text is returned.
QString DatabaseKeyStore::setAside(const QString &databasePath, const QByteArray &givenKey, QString *error) const
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return QString();
    };
    const QString folder = QFileInfo(databasePath).absolutePath();
    const QString target = freeName(databasePath, QStringLiteral("set aside"));
    const QString keyFile = keyFilePath(databasePath);
    const QString targetKeyFile = keyFilePath(target);

    // 1. The copy's key, beside the copy, before anything moves.
    QByteArray key = givenKey;
    // The key comes from the caller, else from a valid key file, else from the store. The store is
    // used only when no key file exists at all.
    const Loaded fromFile = loadKeyFile(databasePath);
    if (key.isEmpty() && fromFile.status == Status::Found)
        key = fromFile.key;
    if (key.isEmpty() && fromFile.status == Status::Missing)
        key = loadStore().key;
    bool keyWritten = false;
    if (!key.isEmpty()) {
        QString reason;
        if (!writeKeyFile(targetKeyFile, key, &reason))
            return fail(reason);
        // The key is read back before anything moves, so a copy never leaves with a key file that
        // does not hold its key.
        if (readSmallFile(targetKeyFile).trimmed() != key) {
            QFile::remove(targetKeyFile);
            return fail(QStringLiteral("The key file %1 does not read back as written.").arg(native(targetKeyFile)));
        }
        keyWritten = true;
    }
    // A store that holds another key (a key file left beside a database keyed in
    // the store): that key is kept too, since either may be the copy's.
    const QString storeKeyFile = keyFilePath(target + QStringLiteral(".keyring"));
    bool storeKeyWritten = false;
    if (m_store && !key.isEmpty()) {
        const Loaded fromStore = loadStore();
        if (fromStore.status == Status::Found && fromStore.key != key) {
            QString reason;
            if (!writeKeyFile(storeKeyFile, fromStore.key, &reason)
                || readSmallFile(storeKeyFile).trimmed() != fromStore.key) {
                QFile::remove(storeKeyFile);
                if (keyWritten)
                    QFile::remove(targetKeyFile);
                return fail(reason.isEmpty() ? QStringLiteral("The key file %1 does not read back as written.")
                                                   .arg(native(storeKeyFile))
                                             : reason);
            }
            storeKeyWritten = true;
        }
    }
    const auto dropKeyCopy = [&] {
        if (keyWritten)
            QFile::remove(targetKeyFile);
        if (storeKeyWritten)
            QFile::remove(storeKeyFile);
    };

    // 2. A note of what is under way, so that a move cut short is finished later.
    QString reason;
    // The marker holds only the target's file name; finishSetAside resolves it in the database's
    // folder.
    if (!writeSynced(markerPath(databasePath), QFileInfo(target).fileName().toUtf8(), &reason)) {
        dropKeyCopy();
        return fail(QStringLiteral("The database cannot be set aside: %1").arg(reason));
    }

    // 3. The database and its journal, WAL and SHM files move together.
    QStringList moved;
    for (const QString &suffix : companionSuffixes()) {
        if (!QFileInfo::exists(databasePath + suffix))
            continue;
        if (!moveFile(databasePath + suffix, target + suffix)) {
            // Files already moved are renamed back, in reverse order.
            for (auto it = moved.crbegin(); it != moved.crend(); ++it)
                QFile::rename(target + *it, databasePath + *it);
            DiskSteps::syncFolder(folder);
            QFile::remove(markerPath(databasePath));
            dropKeyCopy();
            return fail(QStringLiteral("%1 could not be renamed.").arg(native(databasePath + suffix)));
        }
        moved.append(suffix);
        DiskSteps::allowed(DiskSteps::Step::Moved, databasePath + suffix);
    }

    // 4. The old key file: its key is beside the copy now (or, when it held no
    // key, it goes along as it is).
    if (QFileInfo::exists(keyFile)) {
        // The old key file is removed only if this call wrote its key beside the copy. Otherwise
        // it is renamed along, unless a key file is already there.
        if (keyWritten && fromFile.status == Status::Found && fromFile.key == key)
            QFile::remove(keyFile);
        else if (!QFileInfo::exists(targetKeyFile))
            QFile::rename(keyFile, targetKeyFile);
    }
    // The renames are synced before the marker goes, and its removal is synced too. After a crash,
    // the marker is therefore gone only once the move is durable.
    DiskSteps::syncFolder(folder);
    QFile::remove(markerPath(databasePath));
    DiskSteps::syncFolder(folder);
    SystemLog::write(SystemLog::Information,
                     QStringLiteral("The database %1 was set aside as %2.").arg(native(databasePath), native(target)));
    return target;
}

// Returns true when there is no marker. It renames only files still at the old name whose target
// is free, so it can run again after being cut short.
bool DatabaseKeyStore::finishSetAside(const QString &databasePath, QString *error)
{
    const QString marker = markerPath(databasePath);
    if (!QFileInfo::exists(marker))
        return true;
    const QString name = QString::fromUtf8(readSmallFile(marker)).trimmed();
    // Only a name beside the database is followed.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String(".") || name == QLatin1String("..")) {
        // A name that could point outside the folder is dropped with its marker, and nothing is
        // moved.
        QFile::remove(marker);
        return true;
    }
    const QString folder = QFileInfo(databasePath).absolutePath();
    const QString target = QDir(folder).filePath(name);
    for (const QString &suffix : companionSuffixes()) {
        const QString from = databasePath + suffix;
        if (QFileInfo::exists(from) && !QFileInfo::exists(target + suffix) && !QFile::rename(from, target + suffix)) {
            if (error)
                *error = QStringLiteral("Setting %1 aside was cut short and cannot be finished: %2 could not be "
                                        "renamed.")
                             .arg(native(databasePath), native(from));
            // The marker stays, so a later call tries again.
            return false;
        }
    }
    const QString keyFile = keyFilePath(databasePath);
    const QString targetKeyFile = keyFilePath(target);
    // The old key file is renamed if the copy has none, removed if both hold the same key, and
    // otherwise left in place.
    if (QFileInfo::exists(keyFile)) {
        if (!QFileInfo::exists(targetKeyFile))
            QFile::rename(keyFile, targetKeyFile);
        else if (readSmallFile(keyFile).trimmed() == readSmallFile(targetKeyFile).trimmed())
            QFile::remove(keyFile);
    }
    DiskSteps::syncFolder(folder);
    QFile::remove(marker);
    DiskSteps::syncFolder(folder);
    SystemLog::write(SystemLog::Information,
                     QStringLiteral("Setting %1 aside as %2 was finished.").arg(native(databasePath), native(target)));
    return true;
}
