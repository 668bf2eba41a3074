#pragma once

// Makes the database engine's writes fail as on a full disk, or read-only
// connections fail to open or to read. While an instance exists it is the
// engine's default file layer for every connection opened after it; everything
// passes through until a failure is set.
class FailingVfs
{
public:
    FailingVfs();
    ~FailingVfs();
    FailingVfs(const FailingVfs &) = delete;
    FailingVfs &operator=(const FailingVfs &) = delete;

    // Every write fails with SQLITE_FULL ("database or disk is full").
    static void setFailWrites(bool fail);
    static int failedWrites();

    // Read-only connections: opening fails with SQLITE_CANTOPEN; reading a
    // page past the first sixteen fails with SQLITE_IOERR_READ, or takes a
    // millisecond (Slow), or waits until the behaviour is set to another
    // (Stalls).
    enum class ReadOnly { Works, FailsToOpen, FailsToRead, Slow, Stalls };
    static void setReadOnly(ReadOnly behaviour);
    // The reads waiting now under Stalls.
    static int stalledReads();
};
