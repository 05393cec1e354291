#pragma once

#include <functional>

// Ends this process with SIGKILL just before the n-th write to a store file or to its rollback journal,
// once armed: a program killed in the middle of a save. It wraps SQLite's default file system layer,
// so it must be installed before the store is opened. It can also make every flush to the disk take
// longer, as on a slow disk, so that a save lasts long enough for a kill from outside to land in it, and tell
// when a save begins to write: its rollback journal is created before anything of the file changes.
class StoreWriteKiller
{
public:
    enum class Target { Journal, Store };

    static void install();
    static void arm(Target target, int nthWrite);
    static void delaySyncs(int milliseconds);
    static void onJournalCreated(std::function<void()> hook);
};
