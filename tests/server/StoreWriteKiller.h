#pragma once

// Ends this process with SIGKILL just before the n-th write to a store file or to its rollback journal,
// once armed: a program killed in the middle of a save. It wraps SQLite's default file system layer,
// so it must be installed before the store is opened.
class StoreWriteKiller
{
public:
    enum class Target { Journal, Store };

    static void install();
    static void arm(Target target, int nthWrite);
};
