#pragma once

// Makes the database engine's writes fail as on a full disk. While an instance
// exists it is the engine's default file layer for every connection opened
// after it; writes pass through until failWrites is set.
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
};
