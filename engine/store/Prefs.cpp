#include "engine/store/Prefs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <system_error>

#include "engine/core/Log.h"

namespace Platform {

namespace {

namespace fs = std::filesystem;
using Kind = PrefsError::Kind;

constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};
constexpr std::size_t kHeaderSize = 100;
constexpr std::size_t kAppIdOffset = 68;

// The files SQLite keeps beside a store.
constexpr std::array<std::string_view, 3> kSidecars{"-wal", "-shm", "-journal"};

constexpr const char* kCreateTable =
    "CREATE TABLE prefs ("
    " key TEXT NOT NULL PRIMARY KEY,"
    " kind INTEGER NOT NULL CHECK (kind IN (0, 1)),"
    " value NOT NULL"
    ") WITHOUT ROWID";

// Column name, declared type, NOT NULL, primary-key position: what kCreateTable produces.
struct ColumnShape {
    std::string_view name;
    std::string_view type;
    int notNull;
    int pk;
};
constexpr std::array<ColumnShape, 3> kExpectedColumns{{
    {"key", "TEXT", 1, 1},
    {"kind", "INTEGER", 1, 0},
    {"value", "", 1, 0},
}};

// Stored in the `kind` column.
constexpr int kKindInt = 0;
constexpr int kKindFloat = 1;

[[noreturn]] void Fail(const std::string& name, const std::string& what, Kind kind = Kind::Failed) {
    throw PrefsError("prefs store " + name + ": " + what, kind);
}

// The kind of failure an SQLite result code stands for.
Kind KindOf(sqlite3* db, int rc) {
    const int primary = rc & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) return Kind::Damaged;
    if (primary == SQLITE_FULL) return Kind::DiskFull;
    const int sys = db ? sqlite3_system_errno(db) : 0;
    if (primary == SQLITE_IOERR && (sys == ENOSPC || sys == EDQUOT)) return Kind::DiskFull;
    return Kind::Failed;
}

// SQLite's message for the last failure, in words a player can act on: a full disk says so, and an
// I/O error carries the system's reason.
std::string SqliteMessage(sqlite3* db) {
    if (!db) return "out of memory";
    const int rc = sqlite3_extended_errcode(db);
    if (KindOf(db, rc) == Kind::DiskFull) return "the disk is full";
    std::string message = sqlite3_errmsg(db);
    const int primary = rc & 0xff;
    const int sys = sqlite3_system_errno(db);
    if ((primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) && sys != 0)
        message += std::string(" (") + std::strerror(sys) + ")";
    return message;
}

[[noreturn]] void FailSqlite(sqlite3* db, const std::string& name, const std::string& doing) {
    Fail(name, doing + SqliteMessage(db), KindOf(db, db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM));
}

std::string Hex32(std::int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
    return text;
}

std::string Sidecar(const fs::path& file, std::string_view suffix) {
    return file.string() + std::string(suffix);
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A prepared statement that is finalised with its owner.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, const std::string& name, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            FailSqlite(db, name, "cannot prepare statement: ");
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(Statement&& other) noexcept : m_stmt(std::exchange(other.m_stmt, nullptr)) {}
    Statement& operator=(Statement&& other) noexcept {
        std::swap(m_stmt, other.m_stmt);
        return *this;
    }
    sqlite3_stmt* Get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Leaves a statement ready for its next use however the current one ends.
class ResetOnExit {
public:
    explicit ResetOnExit(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    ~ResetOnExit() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    sqlite3_stmt* m_stmt;
};

void BindKey(sqlite3_stmt* stmt, std::string_view key) {
    // A default string_view may carry a null pointer, which SQLite would bind as NULL.
    const char* data = key.data() ? key.data() : "";
    sqlite3_bind_text64(stmt, 1, data, key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                : std::string();
}

// Owns a connection; closes it with its last statement.
struct Connection {
    sqlite3* db = nullptr;
    Connection() = default;
    ~Connection() { Close(); }
    void Close() {
        sqlite3_close_v2(db);
        db = nullptr;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

void OpenConnection(Connection& conn, const std::string& name, const char* file, int flags) {
    // Never through a symbolic link: the checks made on the path must be about the file opened.
    const int rc = sqlite3_open_v2(file, &conn.db, flags | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) FailSqlite(conn.db, name, "cannot open: ");
    sqlite3_extended_result_codes(conn.db, 1);
}

void Exec(sqlite3* db, const std::string& name, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        sqlite3_free(error);
        FailSqlite(db, name, "");
    }
}

// Runs a query expected to give one integer (a PRAGMA read, a count).
std::int64_t QueryInt(sqlite3* db, const std::string& name, const char* sql) {
    Statement stmt(db, name, sql);
    const int rc = sqlite3_step(stmt.Get());
    if (rc != SQLITE_ROW) FailSqlite(db, name, "");
    return sqlite3_column_int64(stmt.Get(), 0);
}

// Refuses anything that is not a sound prefs store this build can read. Only reads the file.
void Validate(sqlite3* db, const std::string& name) {
    const auto appId = static_cast<std::int32_t>(QueryInt(db, name, "PRAGMA application_id"));
    if (appId != PrefsStore::ApplicationId) {
        Fail(name,
             "not a prefs store (application_id is " + Hex32(appId) + ", expected " +
                 Hex32(PrefsStore::ApplicationId) + ")",
             Kind::Damaged);
    }
    const auto version = QueryInt(db, name, "PRAGMA user_version");
    if (version > PrefsStore::SchemaVersion) {
        Fail(name,
             "written by a newer version of the game (schema version " + std::to_string(version) +
                 ", this build reads " + std::to_string(PrefsStore::SchemaVersion) + ")",
             Kind::Newer);
    }
    if (version != PrefsStore::SchemaVersion) {
        Fail(name, "unknown schema version " + std::to_string(version), Kind::Damaged);
    }
    if (QueryInt(db, name, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'") !=
        1) {
        Fail(name, "table prefs is missing", Kind::Damaged);
    }
    Statement columns(db, name,
                      "SELECT name, type, \"notnull\", pk FROM pragma_table_info('prefs') ORDER BY cid");
    std::size_t count = 0;
    int rc;
    while ((rc = sqlite3_step(columns.Get())) == SQLITE_ROW) {
        const bool matches = count < kExpectedColumns.size() &&
                             ColumnText(columns.Get(), 0) == kExpectedColumns[count].name &&
                             ColumnText(columns.Get(), 1) == kExpectedColumns[count].type &&
                             sqlite3_column_int(columns.Get(), 2) == kExpectedColumns[count].notNull &&
                             sqlite3_column_int(columns.Get(), 3) == kExpectedColumns[count].pk;
        if (!matches) Fail(name, "table prefs has an unexpected shape", Kind::Damaged);
        ++count;
    }
    if (rc != SQLITE_DONE) FailSqlite(db, name, "");
    if (count != kExpectedColumns.size()) Fail(name, "table prefs has an unexpected shape", Kind::Damaged);

    // The whole file, page by page: a damaged store must be refused, not read as wrong values.
    Statement check(db, name, "PRAGMA integrity_check(1)");
    rc = sqlite3_step(check.Get());
    if (rc != SQLITE_ROW) FailSqlite(db, name, "damaged: ");
    const std::string verdict = ColumnText(check.Get(), 0);
    if (verdict != "ok") Fail(name, "damaged (integrity check: " + verdict + ")", Kind::Damaged);
}

std::uint32_t BigEndian32(const unsigned char* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | std::uint32_t{at[3]};
}

// The first bytes of a non-empty file, before SQLite opens it: it must be an SQLite file, and one
// whose header carries our id. Anything else is left alone. The fields SQLite would answer with
// "read-only" or "unsupported file format" are checked here, so that such damage is called damage
// (and repaired) rather than a store that cannot be written. Without a write-ahead log that could
// hold the rest, the file must also hold whole pages, all those its header counts: SQLite reads
// missing bytes at the end as zeros, and a store cut short by a few bytes would pass its checks.
void CheckHeader(const fs::path& file, const std::string& name, bool walHoldsFrames) {
    std::FILE* handle = std::fopen(file.c_str(), "rb");
    if (!handle) Fail(name, std::string("cannot read: ") + std::strerror(errno));
    unsigned char header[kHeaderSize];
    const std::size_t got = std::fread(header, 1, sizeof header, handle);
    const bool readError = std::ferror(handle) != 0;
    const int readErrno = errno;
    struct stat st {};
    const bool sized = ::fstat(::fileno(handle), &st) == 0;
    std::fclose(handle);
    if (readError) Fail(name, std::string("cannot read: ") + std::strerror(readErrno));
    if (got < kHeaderSize || std::string_view(reinterpret_cast<const char*>(header), kSqliteMagic.size()) != kSqliteMagic)
        Fail(name, "file is not a database", Kind::Damaged);
    const auto appId = static_cast<std::int32_t>(BigEndian32(header + kAppIdOffset));
    if (appId != PrefsStore::ApplicationId) {
        Fail(name,
             "not a prefs store (application_id is " + Hex32(appId) + ", expected " +
                 Hex32(PrefsStore::ApplicationId) + ")",
             Kind::Damaged);
    }
    const std::uint32_t pageField = (std::uint32_t{header[16]} << 8) | header[17];
    const std::uint32_t pageSize = pageField == 1 ? 65536u : pageField;
    const bool pageSizeOk = pageSize >= 512 && (pageSize & (pageSize - 1)) == 0;
    const bool versionsOk = (header[18] == 1 || header[18] == 2) && (header[19] == 1 || header[19] == 2);
    const bool fractionsOk = header[21] == 64 && header[22] == 32 && header[23] == 32;
    const std::uint32_t schemaFormat = BigEndian32(header + 44);
    const std::uint32_t encoding = BigEndian32(header + 56);
    if (!pageSizeOk || !versionsOk || !fractionsOk || schemaFormat < 1 || schemaFormat > 4 || encoding < 1 ||
        encoding > 3)
        Fail(name, "damaged (its header is not one SQLite writes)", Kind::Damaged);
    if (sized && !walHoldsFrames) {
        const auto size = static_cast<std::uint64_t>(st.st_size);
        // The page count in the header is valid while its change counter matches the version it
        // was written for.
        const std::uint32_t counted =
            BigEndian32(header + 24) == BigEndian32(header + 92) ? BigEndian32(header + 28) : 0;
        if (size % pageSize != 0 || size < std::uint64_t{counted} * pageSize)
            Fail(name,
                 "damaged (" + std::to_string(size) + " bytes is not the whole pages of " + std::to_string(pageSize) +
                     " bytes its header counts)",
                 Kind::Damaged);
    }
}

void Initialise(sqlite3* db, const std::string& name) {
    Exec(db, name, "BEGIN IMMEDIATE");
    try {
        Exec(db, name, kCreateTable);
        Exec(db, name, ("PRAGMA application_id = " + std::to_string(PrefsStore::ApplicationId)).c_str());
        Exec(db, name, ("PRAGMA user_version = " + std::to_string(PrefsStore::SchemaVersion)).c_str());
        Exec(db, name, "COMMIT");
    } catch (...) {
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SwitchToWal(sqlite3* db, const std::string& name) {
    Statement journal(db, name, "PRAGMA journal_mode = WAL");
    if (sqlite3_step(journal.Get()) != SQLITE_ROW) FailSqlite(db, name, "cannot use a WAL journal: ");
    const std::string mode = ColumnText(journal.Get(), 0);
    if (mode != "wal") Fail(name, "cannot use a WAL journal here (journal mode is " + mode + ")");
}

void SyncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// UTC time as 20261225T063000Z, for the names of files moved aside.
std::string UtcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// Renames `from` to `to` without replacing anything there. False when `to` exists.
bool RenameNoReplace(const std::string& from, const std::string& to, const std::string& name) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
#else
    // No such rename in this C library (the web build's file system, where the game is the only
    // program): look first, then rename.
    struct stat there {};
    if (::lstat(to.c_str(), &there) == 0) return false;
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
#endif
    Fail(name, "cannot move " + from + " to " + to + ": " + std::strerror(errno));
}

// Moves `file` aside to `file.<label>-<UTC time>[-n]`, never over an existing file; returns the new
// name.
std::string MoveAside(const std::string& file, std::string_view label, const std::string& name) {
    const std::string base = file + "." + std::string(label) + "-" + UtcStamp();
    for (int n = 0;; ++n) {
        const std::string to = n == 0 ? base : base + "-" + std::to_string(n);
        if (RenameNoReplace(file, to, name)) return to;
    }
}

// Holds an exclusive lock on a directory while a new store is made in it, so two copies of the game
// starting at once make one store between them.
class DirLock {
public:
    DirLock(const fs::path& dir, const std::string& name) {
        m_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) Fail(name, "cannot open its directory: " + std::string(std::strerror(errno)));
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int error = errno;
                ::close(m_fd);
                Fail(name, "cannot lock its directory: " + std::string(std::strerror(error)));
            }
        }
    }
    ~DirLock() { ::close(m_fd); }
    int Fd() const { return m_fd; }
    DirLock(const DirLock&) = delete;
    DirLock& operator=(const DirLock&) = delete;

private:
    int m_fd = -1;
};

// What the path names, without following a symbolic link.
enum class FileState { Missing, Empty, Store };
FileState Look(const fs::path& file, const std::string& name) {
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return FileState::Missing;
        Fail(name, std::string("cannot read: ") + std::strerror(errno));
    }
    if (S_ISLNK(st.st_mode)) {
        Fail(name,
             "is a symbolic link; the store is kept only in a regular file (put the file it points to in "
             "its place)");
    }
    if (!S_ISREG(st.st_mode)) Fail(name, "not a regular file");
    return st.st_size == 0 ? FileState::Empty : FileState::Store;
}

// `file` with its folder resolved to a path without symbolic links. Links in the folders above the
// store are normal (a home on a linked /home, a --data-dir naming a link), but SQLite, opened with
// SQLITE_OPEN_NOFOLLOW, refuses a link anywhere in the path it is given. The folder is resolved
// once, here, and the store opened by the resolved path; only the store file itself must not be a
// link (Look refuses it). A folder that cannot be resolved (missing) is left as given, for the
// steps after to report.
fs::path ResolveFolder(const fs::path& file) {
    const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
    char* real = ::realpath(dir.c_str(), nullptr);
    if (!real) return file;
    fs::path resolved = fs::path(real) / file.filename();
    std::free(real);
    return resolved;
}

// An SQLite URI naming `file` as unchanging ("immutable"): opened without locks or an index file.
std::string ImmutableUri(const fs::path& file) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : fs::absolute(file).string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri + "?immutable=1";
}

// The value column of one entry.
struct Value {
    bool isFloat = false;
    std::int64_t i = 0;
    double f = 0.0;
};

}  // namespace

// Entries written by kept batches, as reads must see them: a value, or absent (deleted).
struct PrefsStore::Entries::Overlay {
    std::map<std::string, std::optional<Value>, std::less<>> values;
};

struct PrefsStore::Impl {
    fs::path path;
    std::string name;  // path text for messages
    Connection conn;
    Statement get, put, remove, dump, begin, commit, rollback;
    // Batches whose write failed during play, oldest first; committed before the next write.
    std::vector<Batch> kept;
    // What the connection opens and how (a listing that could not open the file for writing
    // opens it as unchanging), again when it is opened afresh.
    std::string openName;
    int openFlags = SQLITE_OPEN_READWRITE;
    // What reads last saw of each key, for play to go on with when reading fails (see Lookup).
    std::map<std::string, std::optional<Value>, std::less<>> lastRead;
    // The last read failed, on a fresh connection too; cleared by a read or a write that succeeds.
    bool readFailing = false;
    // Reads of stored values give what the last read gave (the file cannot be read).
    bool fromLastRead = false;
    // The last failed write reached the file and only the disk's sync of it failed.
    bool unconfirmed = false;

    ~Impl() {
        if (kept.empty() || !conn.db) return;
        try {
            ApplyAll({});
        } catch (const PrefsError& e) {
            // A commit whose sync failed has its frames in the write-ahead log, where the next open
            // may well find them: not to be reported as lost.
            if (unconfirmed)
                Log::Warning(std::string(e.what()) + "; " + std::to_string(kept.size()) +
                             " change(s) kept in memory were written to the file, but the disk did not confirm "
                             "that it kept them");
            else
                Log::Warning(std::string(e.what()) + "; " + std::to_string(kept.size()) +
                             " change(s) kept in memory are lost");
        }
    }

    // Replaces the connection with a fresh one on the same file (a read that failed is tried once
    // more on it). Throws PrefsError when the file cannot be opened; the old connection stays then.
    void Reconnect() {
        Connection fresh;
        OpenConnection(fresh, name, openName.c_str(), openFlags);
        sqlite3_busy_timeout(fresh.db, 1000);
        Exec(fresh.db, name, "PRAGMA synchronous = FULL");
        std::swap(conn.db, fresh.db);
        Prepare();  // finalises the old connection's statements; `fresh` then closes it
    }

    // Runs `read`; a failure is tried once more on a fresh connection. False when that failed too:
    // a warning (once, until reads work again), and the caller plays on with what it last read.
    // A store in memory has nothing to reconnect to and throws.
    template <class F>
    bool ReadOrKeepLast(F&& read) {
        std::string failure;
        try {
            read();
            readFailing = false;
            return true;
        } catch (const PrefsError& first) {
            if (first.kind() == Kind::BadValue || path == ":memory:") throw;
            failure = first.what();
        }
        try {
            Reconnect();
            read();
            readFailing = false;
            return true;
        } catch (const PrefsError&) {
            if (!readFailing)
                Log::Warning(failure +
                             "; a fresh connection failed too: playing on with the values last read, and "
                             "progress cannot be saved right now");
            readFailing = true;
            return false;
        }
    }

    [[noreturn]] void FailWrite() const { FailSqlite(conn.db, name, "write failed: "); }
    [[noreturn]] void FailRead() const { FailSqlite(conn.db, name, "read failed: "); }

    void Prepare() {
        sqlite3* db = conn.db;
        get = Statement(db, name, "SELECT kind, value FROM prefs WHERE key = ?1");
        put = Statement(db, name, "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)");
        remove = Statement(db, name, "DELETE FROM prefs WHERE key = ?1");
        dump = Statement(db, name, "SELECT key, kind, value FROM prefs ORDER BY key");
        begin = Statement(db, name, "BEGIN IMMEDIATE");
        commit = Statement(db, name, "COMMIT");
        rollback = Statement(db, name, "ROLLBACK");
    }

    void Run(const Statement& stmt) {
        ResetOnExit reset(stmt.Get());
        if (sqlite3_step(stmt.Get()) != SQLITE_DONE) FailWrite();
    }

    static Value Read(sqlite3_stmt* stmt, int kindColumn) {
        Value v;
        v.isFloat = sqlite3_column_int(stmt, kindColumn) == kKindFloat;
        if (v.isFloat) v.f = sqlite3_column_double(stmt, kindColumn + 1);
        else v.i = sqlite3_column_int64(stmt, kindColumn + 1);
        return v;
    }

    // The entry as stored (inside the open transaction, when there is one); what the last read gave
    // while `fromLastRead` is set.
    std::optional<Value> Stored(std::string_view key) const {
        if (fromLastRead) {
            auto last = lastRead.find(key);
            return last == lastRead.end() ? std::nullopt : last->second;
        }
        ResetOnExit reset(get.Get());
        BindKey(get.Get(), key);
        const int rc = sqlite3_step(get.Get());
        if (rc == SQLITE_DONE) return std::nullopt;
        if (rc != SQLITE_ROW) FailRead();
        return Read(get.Get(), 0);
    }

    void Put(std::string_view key, const Value& v) {
        ResetOnExit reset(put.Get());
        BindKey(put.Get(), key);
        sqlite3_bind_int(put.Get(), 2, v.isFloat ? kKindFloat : kKindInt);
        if (v.isFloat) sqlite3_bind_double(put.Get(), 3, v.f);
        else sqlite3_bind_int64(put.Get(), 3, v.i);
        if (sqlite3_step(put.Get()) != SQLITE_DONE) FailWrite();
    }

    void Remove(std::string_view key) {
        ResetOnExit reset(remove.Get());
        BindKey(remove.Get(), key);
        if (sqlite3_step(remove.Get()) != SQLITE_DONE) FailWrite();
    }

    // Runs a batch's steps; false when one refused.
    static bool RunSteps(const Batch& batch, Entries& entries) {
        for (const auto& step : batch.m_steps)
            if (!step(entries)) return false;
        return true;
    }

    // The kept batches played over the stored entries, without writing anything.
    Entries::Overlay KeptOverlay() {
        Entries::Overlay overlay;
        Entries entries(*this, &overlay);
        for (const Batch& batch : kept) {
            const auto before = overlay.values;
            if (!RunSteps(batch, entries)) overlay.values = before;
        }
        return overlay;
    }

    // The entry as reads see it: a kept change, else the stored value. A read that fails twice
    // gives what the last read of the key gave (absent when it was never read): the game plays on
    // and nothing it wrote before is replaced by a default.
    std::optional<Value> Lookup(std::string_view key) {
        std::optional<Value> v;
        std::optional<Value> stored;
        const auto read = [&] {
            stored = Stored(key);
            v = stored;
            if (!kept.empty()) {
                const Entries::Overlay overlay = KeptOverlay();
                if (auto it = overlay.values.find(key); it != overlay.values.end()) v = it->second;
            }
        };
        if (!ReadOrKeepLast(read)) {
            // The kept changes still count, over what was last read.
            fromLastRead = true;
            read();
            fromLastRead = false;
            return v;
        }
        if (auto last = lastRead.find(key); last != lastRead.end()) last->second = stored;
        else lastRead.emplace(std::string(key), stored);
        return v;
    }

    int ToInt(std::string_view key, std::int64_t stored) const {
        constexpr std::int64_t lo = std::numeric_limits<int>::min();
        constexpr std::int64_t hi = std::numeric_limits<int>::max();
        if (stored >= lo && stored <= hi) return static_cast<int>(stored);
        const int read = stored < lo ? static_cast<int>(lo) : static_cast<int>(hi);
        Log::Warning("prefs store " + name + ": \"" + std::string(key) + "\" holds " + std::to_string(stored) +
                     ", past the 32-bit range; read as " + std::to_string(read));
        return read;
    }

    static float ToFloat(double stored) {
        // Out of the float range is infinity, not an undefined conversion.
        if (std::isnan(stored)) return std::numeric_limits<float>::quiet_NaN();
        if (stored > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
        if (stored < std::numeric_limits<float>::lowest()) return -std::numeric_limits<float>::infinity();
        return static_cast<float>(stored);
    }

    // Applies the kept batches and then `extra` in one transaction, each batch under a savepoint of
    // its own so that a refusing batch takes nothing else with it. Returns whether `extra` was
    // applied. Throws PrefsError when the transaction did not reach the disk; nothing is stored then
    // and `kept` is unchanged. On success `kept` is empty.
    bool ApplyAll(const Batch* extra) {
        Run(begin);
        bool applied = true;
        try {
            Entries entries(*this, nullptr);
            auto apply = [&](const Batch& batch) {
                Exec(conn.db, name, "SAVEPOINT batch");
                const bool ok = RunSteps(batch, entries);
                if (!ok) Exec(conn.db, name, "ROLLBACK TO batch");
                Exec(conn.db, name, "RELEASE batch");
                return ok;
            };
            for (const Batch& batch : kept) apply(batch);
            if (extra) applied = apply(*extra);
            Run(commit);
        } catch (const PrefsError&) {
            const int rc = sqlite3_extended_errcode(conn.db);
            unconfirmed = rc == SQLITE_IOERR_FSYNC || rc == SQLITE_IOERR_DIR_FSYNC;
            // A failed statement or COMMIT can leave the transaction open; undo all of it.
            if (!sqlite3_get_autocommit(conn.db)) {
                ResetOnExit reset(rollback.Get());
                sqlite3_step(rollback.Get());
            }
            throw;
        } catch (...) {
            // A failed statement or COMMIT can leave the transaction open; undo all of it.
            if (!sqlite3_get_autocommit(conn.db)) {
                ResetOnExit reset(rollback.Get());
                sqlite3_step(rollback.Get());
            }
            throw;
        }
        kept.clear();
        unconfirmed = false;
        readFailing = false;
        return applied;
    }

    // Every entry as reads see it, sorted by key.
    std::map<std::string, Value> All() {
        std::map<std::string, Value> all;
        const auto readAll = [&] {
            all.clear();
            sqlite3_stmt* stmt = dump.Get();
            ResetOnExit reset(stmt);
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) all[ColumnText(stmt, 0)] = Read(stmt, 1);
            if (rc != SQLITE_DONE) FailRead();
        };
        // A listing has no values to fall back on: a read failing on a fresh connection too is
        // reported.
        try {
            readAll();
        } catch (const PrefsError& e) {
            if (path == ":memory:") throw;
            Reconnect();
            readAll();
        }
        if (!kept.empty()) {
            for (auto& [key, value] : KeptOverlay().values) {
                if (value) all[key] = *value;
                else all.erase(key);
            }
        }
        return all;
    }
};

namespace {

// An entry as a batch step sees it: the batch's own writes so far, else the stored value.
std::optional<Value> Find(PrefsStore::Impl& impl, PrefsStore::Entries::Overlay* overlay, std::string_view key) {
    if (overlay)
        if (auto it = overlay->values.find(key); it != overlay->values.end()) return it->second;
    return impl.Stored(key);
}

}  // namespace

int PrefsStore::Entries::GetInt(std::string_view key, int defaultValue) const {
    const std::optional<Value> v = Find(m_impl, m_overlay, key);
    if (!v || v->isFloat) return defaultValue;
    return m_impl.ToInt(key, v->i);
}

float PrefsStore::Entries::GetFloat(std::string_view key, float defaultValue) const {
    const std::optional<Value> v = Find(m_impl, m_overlay, key);
    if (!v || !v->isFloat) return defaultValue;
    return Impl::ToFloat(v->f);
}

bool PrefsStore::Entries::HasKey(std::string_view key) const {
    return Find(m_impl, m_overlay, key).has_value();
}

void PrefsStore::Entries::SetInt(std::string_view key, int value) {
    Value v;
    v.i = value;
    if (m_overlay) m_overlay->values[std::string(key)] = v;
    else m_impl.Put(key, v);
}

void PrefsStore::Entries::SetFloat(std::string_view key, float value) {
    if (std::isnan(value)) Fail(m_impl.name, "cannot store NaN under a key", Kind::BadValue);
    Value v;
    v.isFloat = true;
    v.f = value;
    if (m_overlay) m_overlay->values[std::string(key)] = v;
    else m_impl.Put(key, v);
}

void PrefsStore::Entries::DeleteKey(std::string_view key) {
    if (m_overlay) m_overlay->values[std::string(key)] = std::nullopt;
    else m_impl.Remove(key);
}

PrefsStore::Batch& PrefsStore::Batch::SetInt(std::string_view key, int value) {
    return Update([key = std::string(key), value](Entries& e) {
        e.SetInt(key, value);
        return true;
    });
}

PrefsStore::Batch& PrefsStore::Batch::SetFloat(std::string_view key, float value) {
    return Update([key = std::string(key), value](Entries& e) {
        e.SetFloat(key, value);
        return true;
    });
}

PrefsStore::Batch& PrefsStore::Batch::DeleteKey(std::string_view key) {
    return Update([key = std::string(key)](Entries& e) {
        e.DeleteKey(key);
        return true;
    });
}

PrefsStore::Batch& PrefsStore::Batch::AddInt(std::string_view key, std::int64_t delta, int base) {
    return Update([key = std::string(key), delta, base](Entries& e) {
        const std::int64_t sum = static_cast<std::int64_t>(e.GetInt(key, base)) +
                                 std::clamp<std::int64_t>(delta, std::numeric_limits<std::int32_t>::min() * 2LL,
                                                          std::numeric_limits<std::int32_t>::max() * 2LL);
        e.SetInt(key, static_cast<int>(std::clamp<std::int64_t>(sum, std::numeric_limits<int>::min(),
                                                                std::numeric_limits<int>::max())));
        return true;
    });
}

PrefsStore::Batch& PrefsStore::Batch::Update(std::function<bool(Entries&)> step) {
    m_steps.push_back(std::move(step));
    return *this;
}

PrefsStore::Batch& PrefsStore::Batch::Append(const Batch& other) {
    m_steps.insert(m_steps.end(), other.m_steps.begin(), other.m_steps.end());
    return *this;
}

PrefsStore::PrefsStore(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
PrefsStore::~PrefsStore() = default;

namespace {

// Removes the journal files that opening `file` created beside it (those not in `before`), so that
// a refused store is left as it was found. A write-ahead log is removed only while empty.
void RemoveCreatedSidecars(const fs::path& file, const std::array<bool, kSidecars.size()>& before) {
    for (std::size_t i = 0; i < kSidecars.size(); ++i) {
        if (before[i]) continue;
        const std::string side = Sidecar(file, kSidecars[i]);
        struct stat st;
        if (::lstat(side.c_str(), &st) != 0) continue;
        if (kSidecars[i] != "-shm" && st.st_size != 0) continue;
        ::unlink(side.c_str());
    }
}

std::unique_ptr<PrefsStore::Impl> OpenExisting(const fs::path& file, const std::string& name,
                                               PrefsStore::Access access, bool& foundEmpty, bool readOnlyFile = false);

// The files in `file`'s folder whose names start with `file`'s name followed by `infix` (no journal
// files of theirs), sorted.
std::vector<std::string> Siblings(const fs::path& file, const std::string& infix) {
    std::vector<std::string> found;
    const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const std::string prefix = file.filename().string() + infix;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (n.rfind(prefix, 0) != 0) continue;
        bool sidecar = false;
        for (auto suffix : kSidecars)
            sidecar |= n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0;
        if (!sidecar) found.push_back((dir / n).string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The newest store a repair moved aside that has no `suffix` journal beside it, or empty.
std::string RepairedWithout(const fs::path& file, std::string_view suffix) {
    const std::vector<std::string> moved = Siblings(file, ".damaged-");
    if (moved.empty() || Exists(moved.back() + std::string(suffix))) return {};
    return moved.back();
}

// Temporary stores of a creation that was killed before it put its store in place, with their
// journal files. Called with the folder locked, so no creation is under way.
void RemoveUnfinishedStores(const fs::path& file) {
    for (const std::string& temp : Siblings(file, ".new-")) {
        ::unlink(temp.c_str());
        for (auto suffix : kSidecars) ::unlink(Sidecar(temp, suffix).c_str());
    }
}

// Makes a new store at `file` (missing, or an empty file): complete, in WAL mode and on disk under
// a temporary name first, then renamed into place.
void CreateStore(const fs::path& file, const std::string& name) {
    const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
    DirLock lock(dir, name);
    RemoveUnfinishedStores(file);
    // Another copy of the game may have made it while this one waited for the lock.
    if (Look(file, name) == FileState::Store) return;

    std::string temp = file.string() + ".new-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) Fail(name, "cannot create a new store: " + std::string(std::strerror(errno)));
    ::close(fd);
    auto discard = [&] {
        ::unlink(temp.c_str());
        for (auto suffix : kSidecars) ::unlink(Sidecar(temp, suffix).c_str());
    };
    try {
        Connection conn;
        OpenConnection(conn, name, temp.c_str(), SQLITE_OPEN_READWRITE);
        Exec(conn.db, name, "PRAGMA synchronous = FULL");
        Initialise(conn.db, name);
        SwitchToWal(conn.db, name);
        conn.Close();  // checkpoints, and removes the temporary file's -wal and -shm
        SyncPath(temp, O_RDONLY);

        // Journal files beside a missing or empty store belong to no store: SQLite would apply a
        // leftover one to the new file. An empty one or an index is removed; one with content is
        // moved aside (nothing that might hold a player's data is deleted).
        for (auto suffix : kSidecars) {
            const std::string side = Sidecar(file, suffix);
            struct stat st;
            if (::lstat(side.c_str(), &st) != 0) continue;
            if (suffix == "-shm" || st.st_size == 0) {
                ::unlink(side.c_str());
            } else if (const std::string store = RepairedWithout(file, suffix);
                       !store.empty() && RenameNoReplace(side, store + std::string(suffix), name)) {
                // A repair stopped between moving the store and its journal: they go together again.
                Log::Warning("prefs store " + name + ": moved a journal left behind by a repair to " + store +
                             std::string(suffix) + ", beside its store");
            } else {
                const std::string moved = MoveAside(side, "orphaned", name);
                Log::Warning("prefs store " + name + ": moved a journal left without its store to " + moved);
            }
        }
        if (::rename(temp.c_str(), file.c_str()) != 0)
            Fail(name, "cannot put the new store in place: " + std::string(std::strerror(errno)));
        ::fsync(lock.Fd());
    } catch (...) {
        discard();
        throw;
    }
}

// `readOnlyFile`: for a listing only, the file opened as unchanging, for a folder this user
// cannot write, a read-only file system or a full disk, where SQLite cannot make the -shm index a
// WAL store needs. Sound only while no write-ahead log holds frames (its frames would be
// ignored), which the caller makes sure of.
std::unique_ptr<PrefsStore::Impl> OpenExisting(const fs::path& file, const std::string& name,
                                               PrefsStore::Access access, bool& foundEmpty, bool readOnlyFile) {
    auto impl = std::make_unique<PrefsStore::Impl>();
    impl->path = file;
    impl->name = name;
    foundEmpty = false;

    if (access == PrefsStore::Access::ReadWrite) {
        // Found out now, not at the first win: a file this user may not write, or a read-only file
        // system. The folder must be writable too: the journal files live beside the store.
        const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
        if (::access(file.c_str(), W_OK) != 0) Fail(name, std::string("cannot write: ") + std::strerror(errno));
        if (::access(dir.c_str(), W_OK | X_OK) != 0)
            Fail(name, std::string("cannot write its folder: ") + std::strerror(errno));
    }

    std::array<bool, kSidecars.size()> before{};
    for (std::size_t i = 0; i < kSidecars.size(); ++i) before[i] = Exists(Sidecar(file, kSidecars[i]));
    // A hot journal (a crash in the middle of a write in rollback mode) may have left the file
    // half-written, its header too; SQLite rolls it back on the first read, and the file is looked
    // at after that.
    const bool maybeHotJournal = before[2];
    struct stat wal {};
    const bool walHoldsFrames = ::lstat(Sidecar(file, "-wal").c_str(), &wal) == 0 && wal.st_size > 0;
    if (!maybeHotJournal) CheckHeader(file, name, walHoldsFrames);

    if (readOnlyFile) {
        impl->openName = ImmutableUri(file);
        impl->openFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
    } else {
        impl->openName = file.string();
    }
    OpenConnection(impl->conn, name, impl->openName.c_str(), impl->openFlags);
    sqlite3* db = impl->conn.db;
    // Until the file is found sound, closing must not checkpoint anything into it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Another copy of the game holding the write lock briefly should not fail a save.
    sqlite3_busy_timeout(db, 1000);
    try {
        // The first read rolls a hot journal back.
        if (QueryInt(db, name, "PRAGMA page_count") == 0) {
            // A store caught half-made by a crash, rolled back to nothing.
            impl->conn.Close();
            RemoveCreatedSidecars(file, before);
            foundEmpty = true;
            return nullptr;
        }
        if (maybeHotJournal) CheckHeader(file, name, walHoldsFrames);
        Validate(db, name);
    } catch (const PrefsError& e) {
        // SQLite's own refusals of the file's content (a format it does not know, a schema it
        // cannot parse) are damage, for a repair to move aside; not a store that cannot be used.
        const int primary = sqlite3_errcode(db) & 0xff;
        const bool malformed = e.kind() == Kind::Failed &&
                               (primary == SQLITE_ERROR || primary == SQLITE_SCHEMA || primary == SQLITE_FORMAT);
        impl->conn.Close();
        RemoveCreatedSidecars(file, before);
        if (malformed) throw PrefsError(e.what(), Kind::Damaged);
        throw;
    } catch (...) {
        impl->conn.Close();
        RemoveCreatedSidecars(file, before);
        throw;
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);

    if (access == PrefsStore::Access::ReadWrite) {
        // Found out now, not at the first win: a file SQLite opened read-only, or a lock that
        // another process holds for longer than the busy timeout.
        if (sqlite3_db_readonly(db, "main") == 1) Fail(name, "cannot write: the file is read-only");
        Exec(db, name, "PRAGMA synchronous = FULL");
        // A store made by an older build may still use a rollback journal.
        SwitchToWal(db, name);
        try {
            Exec(db, name, "BEGIN IMMEDIATE");
            Exec(db, name, "COMMIT");
        } catch (const PrefsError& e) {
            // The message without its own "prefs store <path>: ", which Fail puts back once.
            std::string why = e.what();
            if (const std::string own = "prefs store " + name + ": "; why.rfind(own, 0) == 0) why.erase(0, own.size());
            Fail(name, "cannot write: " + why, e.kind());
        }
        // Setting the mode again after the switch keeps FULL syncing of every WAL commit.
        Exec(db, name, "PRAGMA synchronous = FULL");
    }
    impl->Prepare();
    return impl;
}

}  // namespace

std::unique_ptr<PrefsStore> PrefsStore::Open(const fs::path& given, Access access) {
    // Messages name the store as the caller gave it; the file is reached by its resolved path.
    const std::string name = given.string();
    const fs::path file = ResolveFolder(given);
    for (int attempt = 0;; ++attempt) {
        const FileState state = Look(file, name);
        if (state != FileState::Store) {
            // Nothing stored yet: a tool that only reads creates nothing.
            if (access == Access::Read) {
                auto store = InMemory();
                store->m_impl->path = file;
                store->m_impl->name = name;
                return store;
            }
            CreateStore(file, name);
        } else if (access == Access::ReadWrite && !Siblings(file, ".new-").empty()) {
            const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
            DirLock lock(dir, name);
            RemoveUnfinishedStores(file);
        }
        bool foundEmpty = false;
        std::unique_ptr<Impl> impl;
        try {
            impl = OpenExisting(file, name, access, foundEmpty);
        } catch (const PrefsError& e) {
            // A listing needs read access only. Where the store cannot be opened for writing, and
            // no write-ahead log holds frames the file lacks, the file alone is the whole store.
            struct stat wal {};
            const bool framesInWal = ::lstat(Sidecar(file, "-wal").c_str(), &wal) == 0 && wal.st_size > 0;
            if (access != Access::Read || e.kind() != Kind::Failed || framesInWal) throw;
            impl = OpenExisting(file, name, access, foundEmpty, /*readOnlyFile=*/true);
        }
        if (impl) return std::unique_ptr<PrefsStore>(new PrefsStore(std::move(impl)));
        if (attempt > 0) Fail(name, "a new store was found empty after it was made");
    }
}

PrefsStore::Repaired PrefsStore::Repair(const fs::path& given) {
    try {
        return {Open(given), std::nullopt};
    } catch (const PrefsError& e) {
        if (e.kind() != Kind::Damaged) throw;
    }
    const std::string name = given.string();
    const fs::path file = ResolveFolder(given);
    const std::string moved = MoveAside(name, "damaged", name);
    // The journal files go with it, under the same new name, so the pair still opens together.
    for (auto suffix : kSidecars) {
        const std::string side = Sidecar(file, suffix);
        if (Exists(side) && !RenameNoReplace(side, moved + std::string(suffix), name))
            Fail(name, "cannot move " + side + " aside: " + moved + std::string(suffix) + " exists");
    }
    return {Open(given), fs::path(moved)};
}

std::unique_ptr<PrefsStore> PrefsStore::InMemory() {
    auto impl = std::make_unique<Impl>();
    impl->path = ":memory:";
    impl->name = ":memory:";
    OpenConnection(impl->conn, impl->name, ":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    Initialise(impl->conn.db, impl->name);
    impl->Prepare();
    return std::unique_ptr<PrefsStore>(new PrefsStore(std::move(impl)));
}

const fs::path& PrefsStore::Path() const {
    return m_impl->path;
}

int PrefsStore::GetInt(std::string_view key, int defaultValue) const {
    const std::optional<Value> v = m_impl->Lookup(key);
    if (!v || v->isFloat) return defaultValue;
    return m_impl->ToInt(key, v->i);
}

float PrefsStore::GetFloat(std::string_view key, float defaultValue) const {
    const std::optional<Value> v = m_impl->Lookup(key);
    if (!v || !v->isFloat) return defaultValue;
    return Impl::ToFloat(v->f);
}

bool PrefsStore::HasKey(std::string_view key) const {
    return m_impl->Lookup(key).has_value();
}

std::vector<std::string> PrefsStore::Keys() const {
    std::vector<std::string> keys;
    for (auto& entry : m_impl->All()) keys.push_back(entry.first);
    return keys;
}

std::vector<std::pair<std::string, std::string>> PrefsStore::Dump() const {
    std::vector<std::pair<std::string, std::string>> entries;
    for (auto& [key, v] : m_impl->All()) {
        std::string value;
        if (!v.isFloat) {
            // As stored, also past the 32-bit range: a bug report should show the file's content.
            value = std::to_string(v.i);
        } else {
            char text[32];
            std::snprintf(text, sizeof text, "%.9g", static_cast<double>(Impl::ToFloat(v.f)));
            value = text;
        }
        entries.emplace_back(key, std::move(value));
    }
    return entries;
}

void PrefsStore::SetInt(std::string_view key, int value) {
    Commit(Batch().SetInt(key, value));
}

void PrefsStore::SetFloat(std::string_view key, float value) {
    Commit(Batch().SetFloat(key, value));
}

void PrefsStore::DeleteKey(std::string_view key) {
    Commit(Batch().DeleteKey(key));
}

bool PrefsStore::Commit(const Batch& batch) {
    if (batch.Empty() && m_impl->kept.empty()) return true;
    const bool written = m_impl->ApplyAll(&batch);
    if (written) Written();
    return written;
}

bool PrefsStore::CommitOrKeep(const Batch& batch) {
    if (batch.Empty() && m_impl->kept.empty()) return true;
    try {
        // A bad value is the caller's fault and is refused at once, never kept.
        Entries::Overlay overlay = m_impl->KeptOverlay();
        Entries entries(*m_impl, &overlay);
        Impl::RunSteps(batch, entries);
    } catch (const PrefsError& e) {
        // A read failing here fails the write below as well, which keeps the batch.
        if (e.kind() == Kind::BadValue) throw;
    }
    try {
        const bool written = m_impl->ApplyAll(&batch);
        if (written) Written();
        return written;
    } catch (const PrefsError& e) {
        if (e.kind() == Kind::BadValue) throw;
        m_impl->kept.push_back(batch);
        Log::Warning(std::string(e.what()) + "; the change is kept in memory and written with the next one");
        return false;
    }
}

std::size_t PrefsStore::KeptBatches() const {
    return m_impl->kept.size();
}

bool PrefsStore::SavingHeld() const {
    return !m_impl->kept.empty() || m_impl->readFailing;
}

}  // namespace Platform
