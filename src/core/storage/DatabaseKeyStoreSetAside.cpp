#include "DatabaseKeyStore.h"
#include "DiskSteps.h"
#include "KeyFiles.h"

#include "core/errors/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Setting a database that cannot be used aside, its key kept beside it.

using namespace KeyFiles;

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
        if (keyWritten && fromFile.status == Status::Found && fromFile.key == key)
            QFile::remove(keyFile);
        else if (!QFileInfo::exists(targetKeyFile))
            QFile::rename(keyFile, targetKeyFile);
    }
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
    DiskSteps::syncFolder(folder);
    QFile::remove(marker);
    DiskSteps::syncFolder(folder);
    SystemLog::write(SystemLog::Information,
                     QStringLiteral("Setting %1 aside as %2 was finished.").arg(native(databasePath), native(target)));
    return true;
}
