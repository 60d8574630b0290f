// A SQLite VFS for tests that wraps the default one and fails the way a full disk or a
// read-only file system does, or a sync that stalls, so store faults need no mount or root
// tricks.
#pragma once

namespace prefs_test {

enum class DiskFault {
    None,
    Full,      // every write fails with "no space left" (errno ENOSPC)
    ReadOnly,  // every open for writing fails (errno EROFS)
    StalledSync,  // every sync waits until the fault changes: a disk that takes its time
};

// While alive, the fault VFS is SQLite's default; `Set` changes the fault at any moment (the
// writer thread sees it on its next write).
class FaultVfs {
public:
    FaultVfs();
    ~FaultVfs();
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

    void Set(DiskFault fault);
    // Syncs waiting in a StalledSync right now.
    int StalledSyncs() const;
};

}  // namespace prefs_test
