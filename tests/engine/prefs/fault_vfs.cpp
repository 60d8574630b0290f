#include "tests/engine/prefs/fault_vfs.hpp"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>

namespace prefs_test {
namespace {

std::atomic<DiskFault> g_fault{DiskFault::None};
std::atomic<int> g_lastErrno{0};
std::mutex g_stallMutex;
std::condition_variable g_stallEnded;
int g_stalled = 0;
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs{};

// The wrapper's file: our methods first, the real file's state right behind it.
struct FaultFile {
    // Has to stay the first member: SQLite holds a plain sqlite3_file pointer, and Of casts it
    // back to FaultFile.
    sqlite3_file base;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

FaultFile* Of(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file); }
sqlite3_file* Real(sqlite3_file* file) { return Of(file)->real(); }

int Fail(int code, int error) {
    g_lastErrno = error;
    return code;
}

int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    return Real(f)->pMethods->xRead(Real(f), buffer, amount, offset);
}
int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    if (g_fault == DiskFault::Full) return Fail(SQLITE_FULL, ENOSPC);
    return Real(f)->pMethods->xWrite(Real(f), buffer, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
int Sync(sqlite3_file* f, int flags) {
    {
        std::unique_lock lock(g_stallMutex);
        ++g_stalled;
        g_stallEnded.wait(lock, [] { return g_fault != DiskFault::StalledSync; });
        --g_stalled;
    }
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }

// Version 2 includes the shared-memory methods that WAL mode needs. The two nulls are the version
// 3 memory-mapping methods, which SQLite does not call at this version.
const sqlite3_io_methods kMethods = {2,
                                     Close,
                                     Read,
                                     Write,
                                     Truncate,
                                     Sync,
                                     FileSize,
                                     Lock,
                                     Unlock,
                                     CheckReservedLock,
                                     FileControl,
                                     SectorSize,
                                     DeviceCharacteristics,
                                     ShmMap,
                                     ShmLock,
                                     ShmBarrier,
                                     ShmUnmap,
                                     nullptr,
                                     nullptr};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    // SQLite calls xClose whenever pMethods is set, even after a failed open, so it stays null
    // until the real open succeeds.
    file->pMethods = nullptr;
    // An open with SQLITE_OPEN_READONLY carries neither flag and still goes through.
    if (g_fault == DiskFault::ReadOnly && (flags & (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)))
        return Fail(SQLITE_CANTOPEN, EROFS);
    const int rc = g_real->xOpen(g_real, name, Real(file), flags, outFlags);
    if (rc == SQLITE_OK) file->pMethods = &kMethods;
    return rc;
}
int Delete(sqlite3_vfs*, const char* name, int syncDir) { return g_real->xDelete(g_real, name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return g_real->xFullPathname(g_real, name, size, out);
}
int Randomness(sqlite3_vfs*, int size, char* out) { return g_real->xRandomness(g_real, size, out); }
int Sleep(sqlite3_vfs*, int microseconds) { return g_real->xSleep(g_real, microseconds); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int GetLastError(sqlite3_vfs*, int, char*) {
    // The exchange clears the value, so an injected errno is reported once and later calls get the
    // real one.
    const int injected = g_lastErrno.exchange(0);
    return injected ? injected : g_real->xGetLastError(g_real, 0, nullptr);
}

}  // namespace

FaultVfs::FaultVfs() {
    // Must run before the registration below; afterwards the default would be the wrapper itself,
    // and forwarding would recurse.
    g_real = sqlite3_vfs_find(nullptr);
    if (!g_real) std::abort();
    g_vfs = {};
    g_vfs.iVersion = 1;
    // SQLite allocates this many bytes per open file: the wrapper's struct plus the room real()
    // points into.
    g_vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "hexa-fault";
    g_vfs.xOpen = Open;
    g_vfs.xDelete = Delete;
    g_vfs.xAccess = Access;
    g_vfs.xFullPathname = FullPathname;
    g_vfs.xRandomness = Randomness;
    g_vfs.xSleep = Sleep;
    g_vfs.xCurrentTime = CurrentTime;
    g_vfs.xGetLastError = GetLastError;
    g_fault = DiskFault::None;
    sqlite3_vfs_register(&g_vfs, 1);
}

FaultVfs::~FaultVfs() {
    Set(DiskFault::None);
    sqlite3_vfs_unregister(&g_vfs);
    sqlite3_vfs_register(g_real, 1);
}

void FaultVfs::Set(DiskFault fault) {
    {
        std::lock_guard lock(g_stallMutex);
        g_fault = fault;
    }
    g_stallEnded.notify_all();
}

int FaultVfs::StalledSyncs() const {
    std::lock_guard lock(g_stallMutex);
    return g_stalled;
}

}  // namespace prefs_test
