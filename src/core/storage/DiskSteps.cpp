/*
 * Keeps one process-wide hook that each start-up file step asks before acting, and syncs a folder
 * through a read-only descriptor of it.
 */
#include "DiskSteps.h"

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

namespace {

DiskSteps::Hook &hook()
{
    static DiskSteps::Hook instance;
    return instance;
}

} // namespace

void DiskSteps::setHook(Hook h)
{
    hook() = std::move(h);
}

bool DiskSteps::allowed(Step step, const QString &path)
{
    return !hook() || hook()(step, path);
}

bool DiskSteps::syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    // The descriptor is closed whatever fsync returned; only fsync's result is reported.
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
