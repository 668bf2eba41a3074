#pragma once

// Told by the directory sync when it rewrites the cache tables: before it
// empties them, and when the run has ended (completed, cancelled or failed).
class RebuildListener
{
public:
    virtual ~RebuildListener() = default;

    // The tables are about to be emptied and filled again; nothing may hold a
    // lock on the file when this returns.
    virtual void RebuildStarted() = 0;
    // The rewrite is over: the tables hold what the search finds from now on.
    // replaced: the run stored a new directory (it completed); otherwise the
    // directory from before the run is still the one in use.
    virtual void RebuildEnded(bool replaced) = 0;
};
