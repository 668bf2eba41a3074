#include "DatabaseKeyStore.h"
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

QByteArray DatabaseKeyStore::copyKey(const QByteArray &givenKey, const Loaded &fromFile) const
{
    if (!givenKey.isEmpty())
        return givenKey;
    if (fromFile.status == Status::Found)
        return fromFile.key;
    if (fromFile.status == Status::Missing)
        return loadStore().key;
    return {};
}

bool DatabaseKeyStore::keepKeysBeside(const QString &target, const QByteArray &key, QStringList *written,
                                      QString *error) const
{
    if (key.isEmpty())
        return true;
    const QString targetKeyFile = keyFilePath(target);
    if (!keepKey(targetKeyFile, key, error))
        return false;
    written->append(targetKeyFile);
    // A store that holds another key (a key file left beside a database keyed in
    // the store): that key is kept too, since either may be the copy's.
    if (!m_store)
        return true;
    const Loaded fromStore = loadStore();
    if (fromStore.status != Status::Found || fromStore.key == key)
        return true;
    const QString storeKeyFile = keyFilePath(target + QStringLiteral(".keyring"));
    if (!keepKey(storeKeyFile, fromStore.key, error)) {
        QFile::remove(storeKeyFile);
        removeAll(*written);
        written->clear();
        return false;
    }
    written->append(storeKeyFile);
    return true;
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
    const QByteArray key = copyKey(givenKey, fromFile);
    QStringList keyCopies;
    QString reason;
    if (!keepKeysBeside(target, key, &keyCopies, &reason))
        return fail(reason);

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

    // 4. The old key file: its key is beside the copy now (or, when it held no
    // key, it goes along as it is).
    if (QFileInfo::exists(keyFile)) {
        if (!key.isEmpty() && fromFile.status == Status::Found && fromFile.key == key)
            QFile::remove(keyFile);
        else if (!QFileInfo::exists(targetKeyFile))
            QFile::rename(keyFile, targetKeyFile);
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
    const QString keyFile = keyFilePath(databasePath);
    const QString targetKeyFile = keyFilePath(target);
    if (QFileInfo::exists(keyFile)) {
        if (!QFileInfo::exists(targetKeyFile))
            QFile::rename(keyFile, targetKeyFile);
        else if (readSmallFile(keyFile).trimmed() == readSmallFile(targetKeyFile).trimmed())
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
