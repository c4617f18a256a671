/*
 * Copies the default sqlite3_vfs, swaps in its own xOpen and registers the copy as the default.
 * From then on a file call goes from SQLite to a static function here and on to the system's
 * method table. Open puts a File record in front of the system's file object, and the later calls
 * use it to find the real file and, for reads, writes and syncs, the failure counters. The files
 * share one method table and one set of counters. The object must exist before the connections it
 * is to catch and must outlive them, as their files point into it.
 */
#pragma once
// An SQLite file system that hands every call to the system's own and fails chosen ones on demand:
// the next n reads, writes or syncs of any file (a store, its write-ahead log, its index), or all of
// them (-1). Installed as the default file system while it lives, so every connection a store opens
// goes through it: a failing disk, or a read that fails after another copy committed, in-process.
#include <sqlite3.h>

#include <cstring>

namespace TestSupport {

class FaultyVfs {
public:
    // Calls left to fail; -1: every one.
    int failReads = 0;
    int failWrites = 0;
    int failSyncs = 0;

    FaultyVfs() {
        // Looked up before registering, or the default found would be this object itself.
        m_real = sqlite3_vfs_find(nullptr);
        m_vfs = *m_real;
        m_vfs.zName = "faulty";
        // SQLite allocates szOsFile bytes for each file it opens, so the size has to cover the
        // File record and the system's own object behind it.
        m_vfs.szOsFile = static_cast<int>(sizeof(File)) + m_real->szOsFile;
        // The way back from the static Open to this object.
        m_vfs.pAppData = this;
        m_vfs.xOpen = &Open;
        m_vfs.pNext = nullptr;
        // The 1 makes it the default, used by connections that name no file system.
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~FaultyVfs() {
        sqlite3_vfs_unregister(&m_vfs);
        // Registering a file system that is already known is allowed, and here makes it the
        // default again.
        sqlite3_vfs_register(m_real, 1);
    }
    // SQLite holds the address of m_vfs, and pAppData points at this object; a copy would carry
    // pointers to the original.
    FaultyVfs(const FaultyVfs&) = delete;
    FaultyVfs& operator=(const FaultyVfs&) = delete;
    void Heal() { failReads = failWrites = failSyncs = 0; }

private:
    struct File {
        // Has to stay the first member: SQLite passes a sqlite3_file*, which the functions below
        // cast back to File*.
        sqlite3_file base;
        FaultyVfs* vfs;
        sqlite3_file* real;  // the system's file, in the memory after this record
    };
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
    // Uses up one failure per call. With 2 the results are true, true, then false; -1 is never
    // counted down, so it fails until Heal.
    static bool Fails(int& left) {
        if (left == 0) return false;
        if (left > 0) --left;
        return true;
    }

    static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
        auto* self = static_cast<FaultyVfs*>(vfs->pAppData);
        auto* f = reinterpret_cast<File*>(file);
        f->vfs = self;
        f->real = reinterpret_cast<sqlite3_file*>(f + 1);
        // A null method table tells SQLite that there is nothing to close if the open fails.
        f->base.pMethods = nullptr;
        const int rc = self->m_real->xOpen(self->m_real, name, f->real, flags, outFlags);
        // Tests the table and not rc: a file system may set it even when the open fails, and
        // SQLite then still calls xClose, which has to reach the real file.
        if (f->real->pMethods) {
            // Copying the whole table keeps iVersion, by which SQLite knows which later slots
            // exist. The shared memory slots came with version 2 and the fetch slots with version
            // 3, hence the checks below.
            self->m_methods = *f->real->pMethods;
            self->m_methods.xClose = &Close;
            self->m_methods.xRead = &Read;
            self->m_methods.xWrite = &Write;
            self->m_methods.xTruncate = &Truncate;
            self->m_methods.xSync = &Sync;
            self->m_methods.xFileSize = &FileSize;
            self->m_methods.xLock = &Lock;
            self->m_methods.xUnlock = &Unlock;
            self->m_methods.xCheckReservedLock = &CheckReserved;
            self->m_methods.xFileControl = &FileControl;
            self->m_methods.xSectorSize = &SectorSize;
            self->m_methods.xDeviceCharacteristics = &Device;
            if (self->m_methods.iVersion >= 2) {
                self->m_methods.xShmMap = &ShmMap;
                self->m_methods.xShmLock = &ShmLock;
                self->m_methods.xShmBarrier = &ShmBarrier;
                self->m_methods.xShmUnmap = &ShmUnmap;
            }
            if (self->m_methods.iVersion >= 3) {
                self->m_methods.xFetch = &Fetch;
                self->m_methods.xUnfetch = &Unfetch;
            }
            f->base.pMethods = &self->m_methods;
        }
        return rc;
    }
    static int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
    static int Read(sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
        // Returns before the system is asked, so the buffer is left as it was.
        if (Fails(reinterpret_cast<File*>(f)->vfs->failReads)) return SQLITE_IOERR_READ;
        return Real(f)->pMethods->xRead(Real(f), out, n, at);
    }
    static int Write(sqlite3_file* f, const void* in, int n, sqlite3_int64 at) {
        if (Fails(reinterpret_cast<File*>(f)->vfs->failWrites)) return SQLITE_IOERR_WRITE;
        return Real(f)->pMethods->xWrite(Real(f), in, n, at);
    }
    static int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
    static int Sync(sqlite3_file* f, int flags) {
        // The writes before it have already gone to the system; only the flush is reported as
        // failed.
        if (Fails(reinterpret_cast<File*>(f)->vfs->failSyncs)) return SQLITE_IOERR_FSYNC;
        return Real(f)->pMethods->xSync(Real(f), flags);
    }
    static int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
    static int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
    static int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
    static int CheckReserved(sqlite3_file* f, int* out) {
        return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
    }
    static int FileControl(sqlite3_file* f, int op, void* arg) {
        return Real(f)->pMethods->xFileControl(Real(f), op, arg);
    }
    static int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
    static int Device(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
    static int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
        return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
    }
    static int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
        return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
    }
    static void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
    static int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
    // Does not look at failReads, so a page taken from a memory map does not use up a failure.
    static int Fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
        return Real(f)->pMethods->xFetch(Real(f), at, n, out);
    }
    static int Unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), at, p); }

    sqlite3_vfs* m_real = nullptr;
    sqlite3_vfs m_vfs{};
    sqlite3_io_methods m_methods{};
};

}  // namespace TestSupport
