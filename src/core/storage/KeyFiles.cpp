#include "KeyFiles.h"

#include "DiskSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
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

namespace {

// Opens without blocking (opening a pipe for reading would wait for a writer)
// and reads at most maxBytes + 1 bytes of a regular file; nothing for anything
// else. tooLarge is set when the file holds more than maxBytes.
std::optional<QByteArray> readRegular(const QString &path, qint64 maxBytes, bool followLink, bool *tooLarge)
{
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (!followLink)
        flags |= O_NOFOLLOW;
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0)
        return std::nullopt;
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    QByteArray data(qsizetype(std::min<qint64>(maxBytes + 1, std::max<qint64>(st.st_size, 0) + 1)), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += n;
    }
    data.truncate(got);
    *tooLarge = got > maxBytes;
    if (*tooLarge)
        data.truncate(qsizetype(maxBytes));
    return data;
}

} // namespace

QByteArray readSmallFile(const QString &path)
{
    bool tooLarge = false;
    return readRegular(path, 4096, true, &tooLarge).value_or(QByteArray());
}

std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes)
{
    bool tooLarge = false;
    std::optional<QByteArray> data = readRegular(path, maxBytes, false, &tooLarge);
    if (tooLarge)
        return std::nullopt;
    return data;
}

} // namespace KeyFiles
