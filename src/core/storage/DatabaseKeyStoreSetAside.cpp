#include "DatabaseKeyStore.h"
#include "Database.h"
#include "DiskSteps.h"
#include "KeyFiles.h"

#include "core/errors/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Setting a database that cannot be used aside, its key kept beside it.

using namespace KeyFiles;

namespace {

// Writes a key beside the copy and reads it back. False, with the reason, when
// it cannot be written, or when it does not read back as written (the file is
// then removed).
bool keepKey(const QString &path, const QByteArray &key, QString *reason)
{
    if (!DatabaseKeyStore::writeKeyFile(path, key, reason))
        return false;
    if (readSmallFile(path).trimmed() != key) {
        QFile::remove(path);
        *reason = QStringLiteral("The key file %1 does not read back as written.").arg(native(path));
        return false;
    }
    return true;
}

void removeAll(const QStringList &files)
{
    for (const QString &file : files)
        QFile::remove(file);
}

} // namespace

QByteArray DatabaseKeyStore::copyKey(const QString &databasePath, const QByteArray &givenKey,
                                     const Loaded &fromFile) const
{
    // Only a key that opens the file goes beside the copy: the one given, the
    // key file's, the store's. A database whose key is noted to be in its key
    // file asks no store.
    QList<QByteArray> keys = {givenKey};
    if (fromFile.status == Status::Found)
        keys.append(fromFile.key);
    const auto opens = [&databasePath](const QByteArray &key) {
        return !key.isEmpty() && Database::keyOpens(databasePath, key);
    };
    for (const QByteArray &key : std::as_const(keys)) {
        if (opens(key))
            return key;
    }
    if (m_store && keyHome(databasePath) != KeyHome::KeyFile) {
        const Loaded fromStore = loadStore();
        if (fromStore.status == Status::Found && !keys.contains(fromStore.key) && opens(fromStore.key))
            return fromStore.key;
    }
    return {};
}

bool DatabaseKeyStore::keepKeyBeside(const QString &target, const QByteArray &key, QString *error)
{
    if (key.isEmpty())
        return true;
    return keepKey(keyFilePath(target), key, error);
}

bool DatabaseKeyStore::moveCompanions(const QString &databasePath, const QString &target, QString *error)
{
    QStringList moved;
    for (const QString &suffix : companionSuffixes()) {
        if (!QFileInfo::exists(databasePath + suffix))
            continue;
        if (!moveFile(databasePath + suffix, target + suffix)) {
            for (auto it = moved.crbegin(); it != moved.crend(); ++it)
                QFile::rename(target + *it, databasePath + *it);
            DiskSteps::syncFolder(QFileInfo(databasePath).absolutePath());
            *error = QStringLiteral("%1 could not be renamed.").arg(native(databasePath + suffix));
            return false;
        }
        moved.append(suffix);
        DiskSteps::allowed(DiskSteps::Step::Moved, databasePath + suffix);
    }
    return true;
}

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
    const Loaded fromFile = loadKeyFile(databasePath);
    const QByteArray key = copyKey(databasePath, givenKey, fromFile);
    QStringList keyCopies;
    QString reason;
    if (!keepKeyBeside(target, key, &reason))
        return fail(reason);
    if (!key.isEmpty())
        keyCopies.append(targetKeyFile);

    // 2. A note of what is under way, so that a move cut short is finished later.
    if (!writeSynced(markerPath(databasePath), QFileInfo(target).fileName().toUtf8(), &reason)) {
        removeAll(keyCopies);
        return fail(QStringLiteral("The database cannot be set aside: %1").arg(reason));
    }

    // 3. The database and its journal, WAL and SHM files move together, or none
    // of them does.
    if (!moveCompanions(databasePath, target, &reason)) {
        QFile::remove(markerPath(databasePath));
        removeAll(keyCopies);
        return fail(reason);
    }

    // 4. The old key file: its key is beside the copy now. One that does not
    // open the copy is kept under a name of its own, never as the copy's key.
    if (QFileInfo::exists(keyFile)) {
        if (!key.isEmpty() && fromFile.status == Status::Found && fromFile.key == key)
            QFile::remove(keyFile);
        else
            moveKeyFileAside(databasePath, nullptr);
    }
    // The note of where the key lives belongs to the database that is gone; the
    // next database notes its own.
    QFile::remove(keyHomePath(databasePath));
    DiskSteps::syncFolder(folder);
    QFile::remove(markerPath(databasePath));
    DiskSteps::syncFolder(folder);
    SystemLog::write(SystemLog::Information,
                     QStringLiteral("The database %1 was set aside as %2.").arg(native(databasePath), native(target)));
    return target;
}

bool DatabaseKeyStore::finishSetAside(const QString &databasePath, QString *error)
{
    const QString marker = markerPath(databasePath);
    if (!QFileInfo::exists(marker))
        return true;
    const QString name = QString::fromUtf8(readSmallFile(marker)).trimmed();
    // Only a name beside the database is followed.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String(".") || name == QLatin1String("..")) {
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
            return false;
        }
    }
    // The key file left behind goes with the copy only when it opens it; any
    // other is kept aside when the next database is made.
    const QString keyFile = keyFilePath(databasePath);
    const QString targetKeyFile = keyFilePath(target);
    if (QFileInfo::exists(keyFile)) {
        const QByteArray key = readSmallFile(keyFile).trimmed();
        if (!QFileInfo::exists(targetKeyFile) && Database::keyOpens(target, key))
            QFile::rename(keyFile, targetKeyFile);
        else if (QFileInfo::exists(targetKeyFile) && key == readSmallFile(targetKeyFile).trimmed())
            QFile::remove(keyFile);
    }
    QFile::remove(keyHomePath(databasePath));
    DiskSteps::syncFolder(folder);
    QFile::remove(marker);
    DiskSteps::syncFolder(folder);
    SystemLog::write(SystemLog::Information,
                     QStringLiteral("Setting %1 aside as %2 was finished.").arg(native(databasePath), native(target)));
    return true;
}
