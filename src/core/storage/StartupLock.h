#pragma once

#include "StartupFault.h"

#include <QString>
#include <memory>

class QLockFile;

// The lock that one copy of the program holds on the data folder while it
// opens, creates, repairs or sets aside the database. The folder is made (and
// kept) the user's alone first.
//
// A lock left behind is taken over: one whose program has ended (Qt tells from
// the process named in it), one that says nothing usable (empty, cut short,
// garbage or unreadable; left by a copy stopped right after it made the file),
// and one from another computer that is older than any start-up takes. A lock
// held by a copy that is running on this computer is waited for.
class StartupLock
{
public:
    // How long take() waits for a copy that holds the lock.
    static void setTimeout(int milliseconds);
    static int timeout();

    // A lock that says nothing usable is younger than this only while the copy
    // that made it is still writing it.
    static constexpr qint64 UnusableGraceMs = 2000;
    // Longer than any start-up holds the lock.
    static constexpr qint64 OtherComputerStaleMs = 2 * 60 * 1000;

    explicit StartupLock(QString databasePath);
    ~StartupLock();
    StartupLock(const StartupLock &) = delete;
    StartupLock &operator=(const StartupLock &) = delete;

    // Makes the folder and takes the lock; the fault says why not.
    StartupFault take();
    bool held() const;
    QString path() const;

private:
    bool takeOverIfStale();
    StartupFault heldFault() const;
    // Nothing can be written in the folder; error: the system's error number.
    StartupFault writeFault(int error) const;

    QString m_databasePath;
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
};
