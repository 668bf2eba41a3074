#pragma once

#include <QString>
#include <functional>

// The steps in which start-up changes files on disk (writing a key file, moving a
// database aside). Each step asks here first; tests make a step fail, or stop the
// program right there, to check that no database or key is lost on the way.
class DiskSteps
{
public:
    enum class Step {
        WriteKeyFile, // path: the key file being written
        Rename,       // path: the file being moved
        Moved,        // path: the file just moved while setting a database aside (cannot fail)
        WriteLockFile, // path: the start-up lock being made; refused as a full disk refuses it
    };

    // Returns false to make the step fail as the disk would; may throw to stop
    // the program at that point. The default lets every step go ahead.
    using Hook = std::function<bool(Step step, const QString &path)>;
    static void setHook(Hook hook);

    // True when the step may go ahead.
    static bool allowed(Step step, const QString &path);

    // Forces the folder's entries (a rename, a new file) to disk.
    static bool syncFolder(const QString &folder);
};
