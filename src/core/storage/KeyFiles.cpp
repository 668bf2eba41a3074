#include "KeyFiles.h"

#include "DiskSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

namespace KeyFiles {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool moveFile(const QString &from, const QString &to)
{
    return DiskSteps::allowed(DiskSteps::Step::Rename, from) && QFile::rename(from, to);
}

bool writeSynced(const QString &path, const QByteArray &data, QString *error)
{
    const QString temporary = path + QStringLiteral(".new");
    QFile::remove(temporary);
    QFile file(temporary);
    // Created owner-only: a key never sits in a file others can read.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    bool ok = DiskSteps::allowed(DiskSteps::Step::WriteKeyFile, path)
        && file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly) && file.write(data) == data.size()
        && file.flush() && ::fsync(file.handle()) == 0;
    if (ok) {
        file.close();
        // rename(2) puts the new file in place in one step, replacing any old one.
        ok = file.error() == QFileDevice::NoError
            && ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0;
    }
    if (!ok) {
        if (error)
            *error = file.error() != QFileDevice::NoError ? file.errorString()
                                                          : QStringLiteral("the file cannot be written");
        file.close();
        QFile::remove(temporary);
        return false;
    }
    DiskSteps::syncFolder(QFileInfo(path).absolutePath());
    return true;
}

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096);
}

} // namespace KeyFiles
