/*
 * Registers an SQLite VFS that wraps the default one. Each opened file is a File header with the
 * base layer's file placed right after it, and every I/O method forwards to that inner file.
 * Process-wide atomics, set through FailingVfs's static setters, make any write fail with
 * SQLITE_FULL. They also make a read-only main-database connection fail to open, or fail, slow
 * down or stall on reads past the first 16384 bytes.
 */
#include "FailingVfs.h"

#include <atomic>
#include <chrono>
#include <sqlite3.h>
#include <thread>

namespace {

std::atomic<bool> g_failWrites{false};
// Counts every refused write and is never reset, so the count adds up across instances.
std::atomic<int> g_failedWrites{0};
std::atomic<FailingVfs::ReadOnly> g_readOnly{FailingVfs::ReadOnly::Works};
// Raised before and lowered after a stalled wait, so a test can see how many readers are parked.
std::atomic<int> g_stalledReads{0};
sqlite3_vfs *g_base = nullptr;
sqlite3_vfs g_vfs;

// Our file, with the base layer's file right behind it.
struct File
{
    // Must be the first member, so the sqlite3_file pointer the engine hands in can be cast to
    // File.
    sqlite3_file base;
    bool readOnly;
    // Points just past File, into the base layer's szOsFile bytes that the constructor reserves
    // after it.
    sqlite3_file *inner() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

File *cast(sqlite3_file *f)
{
    return reinterpret_cast<File *>(f);
}

const sqlite3_io_methods *innerMethods(sqlite3_file *f)
{
    return cast(f)->inner()->pMethods;
}

int xClose(sqlite3_file *f)
{
    return innerMethods(f)->xClose(cast(f)->inner());
}
int xRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
{
    // Reads of the first 16384 bytes pass untouched, so the database header still loads. For
    // example, offset 16384 is affected and offset 16383 is not.
    if (cast(f)->readOnly && offset >= 16 * 1024) {
        if (g_readOnly == FailingVfs::ReadOnly::FailsToRead)
            return SQLITE_IOERR_READ;
        if (g_readOnly == FailingVfs::ReadOnly::Slow)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (g_readOnly == FailingVfs::ReadOnly::Stalls) {
            ++g_stalledReads;
            // Sleeps in 1 ms steps until another thread sets another behaviour. The read then
            // passes through even if that behaviour is FailsToRead, since that check came earlier.
            while (g_readOnly == FailingVfs::ReadOnly::Stalls)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --g_stalledReads;
        }
    }
    return innerMethods(f)->xRead(cast(f)->inner(), buffer, amount, offset);
}
int xWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    // Applies to every file opened through this layer, not only to read-only connections.
    if (g_failWrites) {
        ++g_failedWrites;
        return SQLITE_FULL;
    }
    return innerMethods(f)->xWrite(cast(f)->inner(), buffer, amount, offset);
}
int xTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return innerMethods(f)->xTruncate(cast(f)->inner(), size);
}
int xSync(sqlite3_file *f, int flags)
{
    return innerMethods(f)->xSync(cast(f)->inner(), flags);
}
int xFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return innerMethods(f)->xFileSize(cast(f)->inner(), size);
}
int xLock(sqlite3_file *f, int level)
{
    return innerMethods(f)->xLock(cast(f)->inner(), level);
}
int xUnlock(sqlite3_file *f, int level)
{
    return innerMethods(f)->xUnlock(cast(f)->inner(), level);
}
int xCheckReservedLock(sqlite3_file *f, int *out)
{
    return innerMethods(f)->xCheckReservedLock(cast(f)->inner(), out);
}
int xFileControl(sqlite3_file *f, int op, void *arg)
{
    return innerMethods(f)->xFileControl(cast(f)->inner(), op, arg);
}
int xSectorSize(sqlite3_file *f)
{
    return innerMethods(f)->xSectorSize(cast(f)->inner());
}
int xDeviceCharacteristics(sqlite3_file *f)
{
    return innerMethods(f)->xDeviceCharacteristics(cast(f)->inner());
}
int xShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    return innerMethods(f)->xShmMap(cast(f)->inner(), region, size, extend, out);
}
int xShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return innerMethods(f)->xShmLock(cast(f)->inner(), offset, n, flags);
}
void xShmBarrier(sqlite3_file *f)
{
    innerMethods(f)->xShmBarrier(cast(f)->inner());
}
int xShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return innerMethods(f)->xShmUnmap(cast(f)->inner(), deleteFlag);
}

// Version 2 methods: shared memory (for a database in WAL mode) passes
// through; the engine does without memory-mapped reads.
const sqlite3_io_methods g_methods = {
    2,        xClose,      xRead,
    xWrite,   xTruncate,   xSync,
    xFileSize, xLock,      xUnlock,
    xCheckReservedLock, xFileControl, xSectorSize,
    xDeviceCharacteristics, xShmMap, xShmLock,
    xShmBarrier, xShmUnmap, nullptr,
    nullptr,
};

int xOpen(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *outFlags)
{
    File *file = cast(f);
    // Left null on any early return, so SQLite never calls xClose on a file whose inner open did
    // not happen.
    file->base.pMethods = nullptr;
    // Only main database files opened read-only get the read-only behaviours; journal and WAL
    // files never do.
    file->readOnly = (flags & SQLITE_OPEN_READONLY) && (flags & SQLITE_OPEN_MAIN_DB);
    if (file->readOnly && g_readOnly == FailingVfs::ReadOnly::FailsToOpen)
        return SQLITE_CANTOPEN;
    const int rc = g_base->xOpen(g_base, name, file->inner(), flags, outFlags);
    // Our methods go in only when the inner file got methods, so xClose always has an opened inner
    // file to forward to.
    if (rc == SQLITE_OK && file->inner()->pMethods)
        file->base.pMethods = &g_methods;
    return rc;
}

} // namespace

FailingVfs::FailingVfs()
{
    // A null name finds the current default VFS, which becomes the layer that every call forwards
    // to.
    g_base = sqlite3_vfs_find(nullptr);
    g_vfs = *g_base;
    // The copy keeps the base's other methods, but version 1 stops the engine from using any of
    // the version 2 or later entries.
    g_vfs.iVersion = 1;
    g_vfs.zName = "tessorin-test-failing";
    // Each open gets room for File plus the base file. For example, a base szOsFile of 100 gives
    // sizeof(File) + 100 bytes.
    g_vfs.szOsFile = int(sizeof(File)) + g_base->szOsFile;
    g_vfs.xOpen = xOpen;
    g_vfs.pNext = nullptr;
    g_vfs.pAppData = nullptr;
    // The 1 makes this the default, so a connection opened afterwards without naming a VFS uses
    // it.
    sqlite3_vfs_register(&g_vfs, 1);
}

FailingVfs::~FailingVfs()
{
    sqlite3_vfs_unregister(&g_vfs);
    // Only the failure switches are reset; the failed-write count is not.
    g_failWrites = false;
    g_readOnly = ReadOnly::Works;
}

void FailingVfs::setFailWrites(bool fail)
{
    g_failWrites = fail;
}

int FailingVfs::stalledReads()
{
    return g_stalledReads;
}

void FailingVfs::setReadOnly(ReadOnly behaviour)
{
    g_readOnly = behaviour;
}

int FailingVfs::failedWrites()
{
    return g_failedWrites;
}
