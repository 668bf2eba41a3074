#include "DatabaseKeyStore.h"

#include "Database.h"
#include "SecretStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

DatabaseKeyStore::DatabaseKeyStore(SecretStore *store)
    : m_store(store)
{
}

QString DatabaseKeyStore::keyFilePath(const QString &databasePath)
{
    return databasePath + QStringLiteral(".key");
}

QByteArray DatabaseKeyStore::generate()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes.toHex();
}

DatabaseKeyStore::Loaded DatabaseKeyStore::load(const QString &databasePath) const
{
    QFile file(keyFilePath(databasePath));
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return {{}, QStringLiteral("The key file %1 cannot be read: %2").arg(file.fileName(), file.errorString())};
        const QByteArray key = file.readAll().trimmed();
        if (!Database::isValidRawKey(key))
            return {{}, QStringLiteral("The key file %1 does not hold a database key.").arg(file.fileName())};
        return {key, {}};
    }
    if (!m_store)
        return {{}, QStringLiteral("No secret store is available and there is no key file.")};
    const auto result = m_store->read(SecretStore::databaseKeyKey());
    if (!result.ok())
        return {{}, QStringLiteral("The database key could not be read from the secret store: %1").arg(result.error)};
    const QByteArray key = result.value.toLatin1();
    if (!Database::isValidRawKey(key))
        return {{}, QStringLiteral("The secret store does not hold a valid database key.")};
    return {key, {}};
}

bool DatabaseKeyStore::writeKeyFile(const QString &path, const QByteArray &key, QString *error)
{
    const QString temporary = path + QStringLiteral(".new");
    QFile::remove(temporary);
    QFile file(temporary);
    // Created owner-only: the key never sits in a file others can read.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(key) != key.size() || !file.flush()) {
        if (error)
            *error = file.errorString();
        file.close();
        QFile::remove(temporary);
        return false;
    }
    file.close();
    QFile::remove(path);
    if (!QFile::rename(temporary, path)) {
        if (error)
            *error = QStringLiteral("The key file %1 cannot be written.").arg(path);
        QFile::remove(temporary);
        return false;
    }
    return true;
}

bool DatabaseKeyStore::save(const QString &databasePath, const QByteArray &key, QString *error) const
{
    const QString keyFile = keyFilePath(databasePath);
    if (m_store) {
        const auto result = m_store->write(SecretStore::databaseKeyKey(), QString::fromLatin1(key));
        if (result.ok()) {
            // A key file left from an earlier install would win over the store.
            QFile::remove(keyFile);
            return true;
        }
    }
    return writeKeyFile(keyFile, key, error);
}

QString DatabaseKeyStore::setAside(const QString &databasePath, QString *error) const
{
    const QFileInfo info(databasePath);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target;
    for (int n = 0;; ++n) {
        const QString suffix = n == 0 ? QString() : QStringLiteral("-%1").arg(n);
        target = info.dir().filePath(QStringLiteral("%1 (set aside %2%3).%4")
                                         .arg(info.completeBaseName(), stamp, suffix, info.suffix()));
        if (!QFileInfo::exists(target) && !QFileInfo::exists(keyFilePath(target)))
            break;
    }

    // Find the key before the file moves, so that the file stays readable.
    const QByteArray key = load(databasePath).key;
    if (!QFile::rename(databasePath, target)) {
        if (error)
            *error = QStringLiteral("%1 could not be renamed.").arg(databasePath);
        return QString();
    }
    const QString keyFile = keyFilePath(databasePath);
    if (QFileInfo::exists(keyFile))
        QFile::rename(keyFile, keyFilePath(target));
    else if (!key.isEmpty())
        writeKeyFile(keyFilePath(target), key, nullptr);
    return target;
}
