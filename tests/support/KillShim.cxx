// A preload library for the crash tests, never linked into the game: counts the calls that put a
// file's bytes on disk (fsync, fdatasync) or into it (pwrite), and kills the process with SIGKILL
// just before a chosen one, the way a power cut or the task killer would stop the game there.
//
//   SG_KILL_BEFORE_SYNC=N    kill before the Nth fsync or fdatasync of the process
//   SG_KILL_BEFORE_PWRITE=N  kill before the Nth pwrite
//   SG_FAIL_PWRITE_FROM=N    from the Nth pwrite on, fail every one with EIO (a disk going bad)
//   SG_COUNT_FILE=PATH       at exit, write "<syncs> <pwrites>" to PATH
#include <dlfcn.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<long> g_syncs{0};
std::atomic<long> g_pwrites{0};

long Limit(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::atol(value) : 0;
}

void CountSync() {
    static const long limit = Limit("SG_KILL_BEFORE_SYNC");
    if (++g_syncs == limit) ::raise(SIGKILL);
}

// False when the write is to fail.
bool CountPwrite() {
    static const long limit = Limit("SG_KILL_BEFORE_PWRITE");
    static const long failFrom = Limit("SG_FAIL_PWRITE_FROM");
    static const long crashAt = Limit("SG_CRASH_BEFORE_PWRITE");
    if (++g_pwrites == limit) ::raise(SIGKILL);
    if (g_pwrites == crashAt) ::raise(SIGSEGV);
    if (failFrom > 0 && g_pwrites >= failFrom) {
        errno = EIO;
        return false;
    }
    return true;
}

template <class Fn>
Fn Next(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

struct Report {
    ~Report() {
        if (const char* path = std::getenv("SG_COUNT_FILE")) {
            if (std::FILE* f = std::fopen(path, "w")) {
                std::fprintf(f, "%ld %ld\n", g_syncs.load(), g_pwrites.load());
                std::fclose(f);
            }
        }
    }
} g_report;

}  // namespace

extern "C" {

int fsync(int fd) {
    CountSync();
    static auto real = Next<int (*)(int)>("fsync");
    return real(fd);
}

int fdatasync(int fd) {
    CountSync();
    static auto real = Next<int (*)(int)>("fdatasync");
    return real(fd);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
    if (!CountPwrite()) return -1;
    static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return real(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) {
    if (!CountPwrite()) return -1;
    static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    return real(fd, buf, count, offset);
}

}  // extern "C"
