/*
 * Registers as SQLite's default a file-system layer copied from the real default. Its open wraps
 * every file, placing the real file in the same allocation right after the wrapper, and every I/O
 * method forwards to it. Once armed, writes to the chosen kind of file (main store or rollback
 * journal) are counted down, and SIGKILL is raised on the nth. Syncs sleep for the set delay, and
 * creating a journal calls the hook. All state is file-scope and shared by every connection in the
 * process.
 */
#include "tests/support/StoreWriteKiller.h"

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

namespace
{

// base must stay first, so the sqlite3_file pointer SQLite passes can be cast to KillerFile. The
// real file's storage follows the struct.
struct KillerFile {
    sqlite3_file base;
    sqlite3_file* real;
    bool journal;
    bool store;
};

sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs killerVfs;
sqlite3_io_methods killerMethods;
bool armed = false;
StoreWriteKiller::Target armedTarget = StoreWriteKiller::Target::Store;
// Counts down across target writes of every wrapped connection.
int writesLeft = 0;
int syncDelay = 0;
std::function<void()> journalCreated;

sqlite3_file* real(sqlite3_file* file)
{
    return reinterpret_cast<KillerFile*>(file)->real;
}

int killerWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    const auto* own = reinterpret_cast<KillerFile*>(file);
    const bool target = armedTarget == StoreWriteKiller::Target::Journal ? own->journal : own->store;
    // With arm(Store, 3), two writes to the main file go through; the third brings the count to 0
    // and kills the process before the write, leaving only the first two on disk.
    if (armed && target && --writesLeft <= 0)
        std::raise(SIGKILL);
    return real(file)->pMethods->xWrite(real(file), data, amount, offset);
}

int killerOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* own = reinterpret_cast<KillerFile*>(file);
    // SQLite allocates szOsFile bytes, which install sets to this struct plus the real layer's
    // size, so the real file starts just past own.
    own->real = reinterpret_cast<sqlite3_file*>(own + 1);
    own->journal = flags & SQLITE_OPEN_MAIN_JOURNAL;
    own->store = flags & SQLITE_OPEN_MAIN_DB;
    // Created for a save's writes; a journal is also opened, without being created, to see whether it is one
    // left by a save cut short.
    if (own->journal && (flags & SQLITE_OPEN_CREATE) && journalCreated)
        journalCreated();
    const int result = realVfs->xOpen(realVfs, name, own->real, flags, outFlags);
    // When the real open leaves no methods, SQLite treats the file as never opened and skips
    // xClose, so the wrapper must report none as well.
    own->base.pMethods = own->real->pMethods ? &killerMethods : nullptr;
    return result;
}

} // namespace

void StoreWriteKiller::install()
{
    // A second install does nothing, so the layer is registered only once.
    if (realVfs)
        return;
    realVfs = sqlite3_vfs_find(nullptr);
    // Copies every function of the default layer and changes only the name, the file size, open
    // and the list link.
    killerVfs = *realVfs;
    killerVfs.zName = "store-write-killer";
    killerVfs.szOsFile = int(sizeof(KillerFile)) + realVfs->szOsFile;
    killerVfs.xOpen = killerOpen;
    killerVfs.pNext = nullptr;

    // Version 1: rollback journal files need neither shared memory nor memory mapping.
    std::memset(&killerMethods, 0, sizeof killerMethods);
    // Version 1, so SQLite never calls the shared-memory or fetch methods, which the memset left
    // null.
    killerMethods.iVersion = 1;
    killerMethods.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
    killerMethods.xRead = [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
        return real(f)->pMethods->xRead(real(f), data, amount, offset);
    };
    killerMethods.xWrite = killerWrite;
    killerMethods.xTruncate
        = [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); };
    killerMethods.xSync = [](sqlite3_file* f, int flags) {
        // With the default delay of 0, the sync does not wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(syncDelay));
        return real(f)->pMethods->xSync(real(f), flags);
    };
    killerMethods.xFileSize
        = [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); };
    killerMethods.xLock = [](sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); };
    killerMethods.xUnlock = [](sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); };
    killerMethods.xCheckReservedLock
        = [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); };
    killerMethods.xFileControl = [](sqlite3_file* f, int op, void* argument) {
        return real(f)->pMethods->xFileControl(real(f), op, argument);
    };
    killerMethods.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
    killerMethods.xDeviceCharacteristics
        = [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
    // The second argument 1 makes this the default, so connections opened afterwards without
    // naming a layer use it; connections opened before keep the real one.
    sqlite3_vfs_register(&killerVfs, 1);
}

void StoreWriteKiller::delaySyncs(int milliseconds)
{
    // Applies from the next sync of any wrapped file.
    syncDelay = milliseconds;
}

void StoreWriteKiller::arm(Target target, int nthWrite)
{
    armedTarget = target;
    writesLeft = nthWrite;
    // Nothing here disarms it again.
    armed = true;
}

void StoreWriteKiller::onJournalCreated(std::function<void()> hook)
{
    // Replaces any earlier hook; an empty function switches it off, because the open checks it
    // before calling.
    journalCreated = std::move(hook);
}
