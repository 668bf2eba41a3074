#include "StartupLock.h"

#include "DiskSteps.h"

#include "core/errors/SystemLog.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace {

int s_timeout = 30000;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

struct Holder
{
    bool usable = false; // the file names a process and a computer
    qint64 pid = 0;
    QString host;
    qint64 ageMs = 0;
    bool otherComputer() const { return usable && !host.isEmpty() && host != QSysInfo::machineHostName(); }
};

Holder holderOf(const QLockFile &lock)
{
    Holder holder;
    QString appName;
    holder.usable = lock.getLockInfo(&holder.pid, &holder.host, &appName);
    const QDateTime modified = QFileInfo(lock.fileName()).lastModified();
    // A clock set back makes a lock look new; one set forward, old: either way
    // its distance from now is what counts.
    holder.ageMs = std::abs(modified.msecsTo(QDateTime::currentDateTime()));
    return holder;
}

// Why a lock that Qt found held is left behind all the same; nothing when a
// copy may still be holding it.
std::optional<QString> staleReason(const QLockFile &lock)
{
    if (!QFileInfo::exists(lock.fileName()))
        return QStringLiteral("it is gone");
    const Holder holder = holderOf(lock);
    if (!holder.usable) {
        if (holder.ageMs < StartupLock::UnusableGraceMs)
            return std::nullopt;
        return QStringLiteral("it names no program");
    }
    if (holder.otherComputer() && holder.ageMs >= StartupLock::OtherComputerStaleMs)
        return QStringLiteral("it was made on the computer \"%1\" %2 minutes ago")
            .arg(holder.host)
            .arg(holder.ageMs / 60000);
    // A copy on this computer that Qt found running, or a recent one elsewhere.
    return std::nullopt;
}

// The error of a small write into the folder: what made the lock fail.
int writeError(const QString &folder, const QString &lockPath)
{
    if (!DiskSteps::allowed(DiskSteps::Step::WriteLockFile, lockPath))
        return ENOSPC;
    QByteArray name = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".write-test-XXXXXX")));
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return errno;
    const QByteArray data(512, '\n');
    int error = 0;
    const ssize_t written = ::write(fd, data.constData(), size_t(data.size()));
    if (written != data.size())
        error = written < 0 ? errno : ENOSPC;
    else if (::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    ::unlink(name.constData());
    return error;
}

} // namespace

void StartupLock::setTimeout(int milliseconds)
{
    s_timeout = milliseconds;
}

int StartupLock::timeout()
{
    return s_timeout;
}

StartupLock::StartupLock(QString databasePath)
    : m_databasePath(std::move(databasePath))
    , m_folder(QFileInfo(m_databasePath).absolutePath())
{
}

StartupLock::~StartupLock() = default;

bool StartupLock::held() const
{
    return m_lock && m_lock->isLocked();
}

QString StartupLock::path() const
{
    return m_databasePath + QStringLiteral(".lock");
}

StartupFault StartupLock::take()
{
    // The folder holds the key file of a database without a secret store: it is
    // the user's alone.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QFileDevice::Permissions othersAny = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileInfo info(m_folder);
    if (!info.isDir()) {
        QDir().mkpath(info.absolutePath());
        if (!QDir().mkdir(m_folder, ownerOnly) && !QFileInfo(m_folder).isDir())
            return StartupFault::passing(
                QStringLiteral("The folder %1 cannot be created.").arg(native(m_folder)), true);
    } else if (info.ownerId() == ::getuid() && (QFile::permissions(m_folder) & othersAny)) {
        QFile::setPermissions(m_folder, ownerOnly);
    }

    m_lock = std::make_unique<QLockFile>(path());
    // Qt takes over the lock of a copy that has ended. Age alone never makes the
    // lock of a copy on this computer stale: a start-up may wait on the secret
    // store.
    m_lock->setStaleLockTime(0);
    if (!DiskSteps::allowed(DiskSteps::Step::WriteLockFile, path()))
        return writeFault(ENOSPC);

    const QDeadlineTimer deadline(s_timeout);
    int pause = 20;
    for (;;) {
        if (m_lock->tryLock(0))
            return {};
        switch (m_lock->error()) {
        case QLockFile::PermissionError:
            return writeFault(EACCES);
        case QLockFile::UnknownError:
            return writeFault(writeError(m_folder, path()));
        default:
            break;
        }
        const bool takenOver = takeOverIfStale();
        if (deadline.hasExpired())
            return heldFault();
        if (takenOver)
            continue;
        QThread::msleep(ulong(std::min<qint64>(pause, std::max<qint64>(deadline.remainingTime(), 1))));
        pause = std::min(pause * 2, 500);
    }
}

bool StartupLock::takeOverIfStale()
{
    if (!staleReason(*m_lock))
        return false;
    // As Qt does it: one copy at a time removes a lock, and checks again first.
    QLockFile guard(path() + QStringLiteral(".rmlock"));
    if (!guard.tryLock(0))
        return false;
    const std::optional<QString> reason = staleReason(*m_lock);
    if (!reason)
        return false;
    const QFileInfo info(path());
    if (!info.exists())
        return true;
    // A lock that cannot even be read may still be the user's own file.
    if (!info.isWritable() && info.ownerId() == ::getuid())
        QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Removing takes the lock's own file lock first: it fails while any copy on
    // this computer still holds the file.
    if (!m_lock->removeStaleLockFile())
        return false;
    SystemLog::write(SystemLog::Information,
                     QStringLiteral("The start-up lock %1 was left behind (%2); it has been taken over.")
                         .arg(native(path()), *reason));
    return true;
}

StartupFault StartupLock::heldFault() const
{
    const Holder holder = holderOf(*m_lock);
    if (holder.otherComputer())
        return StartupFault::passing(
            QStringLiteral("Tessorin on the computer \"%1\" is opening the database in this shared folder. Wait "
                           "until it has started, then try again.")
                .arg(holder.host));
    return StartupFault::passing(
        QStringLiteral("Another copy of Tessorin is opening the database. Wait until it has started, then try again."));
}

StartupFault StartupLock::writeFault(int error) const
{
    const bool creating = !QFileInfo::exists(m_databasePath);
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return StartupFault::passing(QStringLiteral("The disk is full: nothing can be written to the folder %1. Make "
                                                    "room on it, then try again.")
                                         .arg(native(m_folder)),
                                     creating);
    case EACCES:
    case EPERM:
    case EROFS:
        return StartupFault::passing(
            QStringLiteral("The folder %1 cannot be written to. Check its permissions, then try again.")
                .arg(native(m_folder)),
            creating);
    default:
        return StartupFault::passing(QStringLiteral("Nothing can be written to the folder %1 (%2). Try again later.")
                                         .arg(native(m_folder), QString::fromLocal8Bit(std::strerror(error))),
                                     creating);
    }
}
