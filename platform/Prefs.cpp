/*
 * Keeps integer and float settings in one SQLite table. Opening a file goes from a read-only look
 * at existing content, through a writable connection that creates or validates the table, to WAL
 * mode and finally to the prepared statements that later calls share. Single reads and writes each
 * step one of those statements, while a batch applies its writes inside one transaction. Since the
 * statements are shared, every use must reset its statement before the next one binds to it.
 * Detected failures are thrown as PrefsError.
 */
#include "platform/Prefs.h"

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace Platform {

namespace {

namespace fs = std::filesystem;

// The explicit length keeps the final NUL, which belongs to the header; a view made from the
// literal alone would stop at 15 characters.
constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};

// The value column has no declared type, so SQLite applies no conversion and keeps integers and
// reals as they were bound. Any change here must be matched in kExpectedColumns, or new stores
// would fail their own validation when reopened.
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
// Both numbers are stored in files and named in the table's CHECK, so renumbering them would
// misread existing stores. Neither may become -1, which Find returns for an absent key.
constexpr int kKindFloat = 1;

[[noreturn]] void Fail(const std::string& name, const std::string& what) {
    throw PrefsError("prefs store " + name + ": " + what);
}

// sqlite3_open_v2 leaves a null handle when it cannot allocate one, which is the case the fixed
// text covers.
std::string SqliteMessage(sqlite3* db) {
    return db ? sqlite3_errmsg(db) : "out of memory";
}

// The cast prints a negative value as its 32-bit pattern, so -1 becomes 0xffffffff.
std::string Hex32(std::int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
    return text;
}

// A prepared statement that is finalised with its owner.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, const std::string& name, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            Fail(name, std::string("cannot prepare statement: ") + SqliteMessage(db));
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(Statement&& other) noexcept : m_stmt(std::exchange(other.m_stmt, nullptr)) {}
    // The swap leaves the previous statement in other, whose destructor finalises it.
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
    // Resetting matters after reads too: a SELECT left on a row keeps its read transaction open.
    // The result of sqlite3_reset is ignored because it only repeats the error of the last step.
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
    // SQLITE_TRANSIENT makes SQLite copy the key, so the caller's buffer need not outlive this
    // call. The statements that take a key all have it as parameter 1.
    sqlite3_bind_text64(stmt, 1, data, key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    // The text is fetched before its byte count, since fetching may convert the value and change
    // its size. Using the count keeps any NUL inside a key; a NULL column gives an empty string.
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                : std::string();
}

// Owns a connection; closes it with its last statement.
struct Connection {
    sqlite3* db = nullptr;
    Connection() = default;
    // With statements still alive, sqlite3_close_v2 defers the real close until the last of them
    // is finalised. It accepts null, so a connection that was not opened is fine.
    ~Connection() { sqlite3_close_v2(db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

void OpenConnection(Connection& conn, const std::string& name, const char* file, int flags) {
    // A failed open usually still yields a handle. The error text is read from it, and the
    // Connection's destructor releases it as the exception unwinds.
    const int rc = sqlite3_open_v2(file, &conn.db, flags | SQLITE_OPEN_EXRESCODE, nullptr);
    if (rc != SQLITE_OK) Fail(name, "cannot open: " + SqliteMessage(conn.db));
    sqlite3_extended_result_codes(conn.db, 1);
}

void Exec(sqlite3* db, const std::string& name, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is copied first because SQLite allocated it and it has to be freed before
        // Fail throws.
        std::string what = error ? error : SqliteMessage(db);
        sqlite3_free(error);
        Fail(name, what);
    }
}

// Runs a query expected to give one integer (a PRAGMA read, a count).
std::int64_t QueryInt(sqlite3* db, const std::string& name, const char* sql) {
    Statement stmt(db, name, sql);
    const int rc = sqlite3_step(stmt.Get());
    if (rc != SQLITE_ROW) Fail(name, SqliteMessage(db));
    return sqlite3_column_int64(stmt.Get(), 0);
}

// Refuses anything that is not a prefs store this build can read. Only reads the file.
void Validate(sqlite3* db, const std::string& name) {
    // The id is checked before the version, so another program's database is reported as foreign
    // rather than as a wrong version.
    const auto appId = static_cast<std::int32_t>(QueryInt(db, name, "PRAGMA application_id"));
    if (appId != PrefsStore::ApplicationId) {
        Fail(name, "not a prefs store (application_id is " + Hex32(appId) + ", expected " +
                       Hex32(PrefsStore::ApplicationId) + ")");
    }
    const auto version = QueryInt(db, name, "PRAGMA user_version");
    if (version > PrefsStore::SchemaVersion) {
        Fail(name, "written by a newer version of the game (schema version " + std::to_string(version) +
                       ", this build reads " + std::to_string(PrefsStore::SchemaVersion) + ")");
    }
    // Newer versions have been refused above, so this catches lower ones, including the 0 of a
    // database that never set it.
    if (version != PrefsStore::SchemaVersion) {
        Fail(name, "unknown schema version " + std::to_string(version));
    }
    if (QueryInt(db, name, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'") !=
        1) {
        Fail(name, "table prefs is missing");
    }
    Statement columns(db, name,
                      "SELECT name, type, \"notnull\", pk FROM pragma_table_info('prefs') ORDER BY cid");
    std::size_t count = 0;
    int rc;
    while ((rc = sqlite3_step(columns.Get())) == SQLITE_ROW) {
        // Rows are compared by position, so column order counts. The size test comes first: a
        // fourth column fails there, before the array of three is indexed.
        const bool matches = count < kExpectedColumns.size() &&
                             ColumnText(columns.Get(), 0) == kExpectedColumns[count].name &&
                             ColumnText(columns.Get(), 1) == kExpectedColumns[count].type &&
                             sqlite3_column_int(columns.Get(), 2) == kExpectedColumns[count].notNull &&
                             sqlite3_column_int(columns.Get(), 3) == kExpectedColumns[count].pk;
        if (!matches) Fail(name, "table prefs has an unexpected shape");
        ++count;
    }
    // The loop also ends on an error, which must not pass for a table with too few columns.
    if (rc != SQLITE_DONE) Fail(name, SqliteMessage(db));
    if (count != kExpectedColumns.size()) Fail(name, "table prefs has an unexpected shape");
}

// Checks a non-empty existing file before SQLite gets write access to it: we must be able to read
// it, and it must start with the SQLite header. Anything else is left alone.
void CheckHeader(const fs::path& file, const std::string& name) {
    std::FILE* handle = std::fopen(file.c_str(), "rb");
    if (!handle) Fail(name, std::string("cannot read: ") + std::strerror(errno));
    char header[16];
    const std::size_t got = std::fread(header, 1, sizeof header, handle);
    const bool readError = std::ferror(handle) != 0;
    // Saved now because fclose may change errno.
    const int readErrno = errno;
    std::fclose(handle);
    if (readError) Fail(name, std::string("cannot read: ") + std::strerror(readErrno));
    // A file shorter than 16 bytes gives a shorter view, which cannot equal the magic and is
    // refused as well.
    if (std::string_view(header, got) != kSqliteMagic) Fail(name, "file is not a database");
}

void Initialise(sqlite3* db, const std::string& name) {
    // Taking the write lock up front means no other process can change the file between the checks
    // below and the creation.
    Exec(db, name, "BEGIN IMMEDIATE");
    try {
        // Another process may have initialised the file between our look and our lock.
        if (QueryInt(db, name, "PRAGMA application_id") != 0 ||
            QueryInt(db, name, "PRAGMA user_version") != 0 ||
            QueryInt(db, name, "SELECT count(*) FROM sqlite_schema") != 0) {
            // Someone else's content is judged by the same rules as any existing file. If Validate
            // throws, the transaction is already over and the catch block just rethrows.
            Exec(db, name, "ROLLBACK");
            Validate(db, name);
            return;
        }
        Exec(db, name, kCreateTable);
        Exec(db, name, ("PRAGMA application_id = " + std::to_string(PrefsStore::ApplicationId)).c_str());
        Exec(db, name, ("PRAGMA user_version = " + std::to_string(PrefsStore::SchemaVersion)).c_str());
        Exec(db, name, "COMMIT");
    } catch (...) {
        // SQLite rolls back by itself after some errors; autocommit is off only while a
        // transaction is still open.
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace

struct PrefsStore::Impl {
    fs::path path;
    std::string name;  // path text for messages
    // Declared before the statements so that it is destroyed after them.
    Connection conn;
    Statement get, put, remove, keys, dump, begin, commit, rollback;

    [[noreturn]] void FailWrite() const { Fail(name, "write failed: " + SqliteMessage(conn.db)); }
    [[noreturn]] void FailRead() const { Fail(name, "read failed: " + SqliteMessage(conn.db)); }

    // The table must exist by now, since SQLite resolves table and column names while preparing.
    void Prepare() {
        sqlite3* db = conn.db;
        get = Statement(db, name, "SELECT kind, value FROM prefs WHERE key = ?1");
        // Replacing the whole row lets a key change kind: storing a float under an integer's key
        // drops the integer.
        put = Statement(db, name, "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)");
        remove = Statement(db, name, "DELETE FROM prefs WHERE key = ?1");
        keys = Statement(db, name, "SELECT key FROM prefs ORDER BY key");
        dump = Statement(db, name, "SELECT key, kind, value FROM prefs ORDER BY key");
        begin = Statement(db, name, "BEGIN IMMEDIATE");
        commit = Statement(db, name, "COMMIT");
        rollback = Statement(db, name, "ROLLBACK");
    }

    void Run(const Statement& stmt) {
        ResetOnExit reset(stmt.Get());
        // The error text is built before the guard resets the statement during unwinding.
        if (sqlite3_step(stmt.Get()) != SQLITE_DONE) FailWrite();
    }

    // Outside a transaction the statement commits by itself; when called from Commit it joins the
    // open one. NaN is not checked here, so float writes must go through CheckWrite first.
    void Apply(const Batch::Write& write) {
        if (write.op == Batch::Op::Delete) {
            ResetOnExit reset(remove.Get());
            BindKey(remove.Get(), write.key);
            if (sqlite3_step(remove.Get()) != SQLITE_DONE) FailWrite();
            return;
        }
        ResetOnExit reset(put.Get());
        BindKey(put.Get(), write.key);
        if (write.op == Batch::Op::SetInt) {
            sqlite3_bind_int(put.Get(), 2, kKindInt);
            sqlite3_bind_int64(put.Get(), 3, write.intValue);
        } else {
            sqlite3_bind_int(put.Get(), 2, kKindFloat);
            // Widening a float to double is exact, so narrowing it again on reading returns the
            // same value.
            sqlite3_bind_double(put.Get(), 3, write.floatValue);
        }
        if (sqlite3_step(put.Get()) != SQLITE_DONE) FailWrite();
    }

    void CheckWrite(const Batch::Write& write) const {
        // SQLite turns a bound NaN into NULL, which the NOT NULL value column would refuse with a
        // less helpful message.
        if (write.op == Batch::Op::SetFloat && std::isnan(write.floatValue)) {
            Fail(name, "cannot store NaN under a key");
        }
    }

    // Looks a key up; returns its kind, or -1 when absent. On a hit the row stays on `get` for the
    // caller to read; the caller resets `get`.
    int Find(std::string_view key) const {
        // Callers create their ResetOnExit before calling, so the statement is also reset when
        // this throws.
        BindKey(get.Get(), key);
        const int rc = sqlite3_step(get.Get());
        if (rc == SQLITE_DONE) return -1;
        if (rc != SQLITE_ROW) FailRead();
        return sqlite3_column_int(get.Get(), 0);
    }
};

// Batch calls only queue writes, and nothing reaches the database until Commit. Order is kept, so
// the last write to a key wins: SetInt followed by DeleteKey leaves the key absent.
PrefsStore::Batch& PrefsStore::Batch::SetInt(std::string_view key, int value) {
    m_writes.push_back({Op::SetInt, std::string(key), value, 0.f});
    return *this;
}

PrefsStore::Batch& PrefsStore::Batch::SetFloat(std::string_view key, float value) {
    m_writes.push_back({Op::SetFloat, std::string(key), 0, value});
    return *this;
}

PrefsStore::Batch& PrefsStore::Batch::DeleteKey(std::string_view key) {
    m_writes.push_back({Op::Delete, std::string(key), 0, 0.f});
    return *this;
}

PrefsStore::PrefsStore(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
PrefsStore::~PrefsStore() = default;

std::unique_ptr<PrefsStore> PrefsStore::Open(const fs::path& file) {
    auto impl = std::make_unique<Impl>();
    impl->path = file;
    impl->name = file.string();
    const std::string& name = impl->name;

    std::error_code ec;
    const auto status = fs::status(file, ec);
    // A missing file is no error, as the read-write open below creates it.
    if (ec && ec != std::errc::no_such_file_or_directory) Fail(name, "cannot read: " + ec.message());
    if (fs::exists(status)) {
        if (!fs::is_regular_file(status)) Fail(name, "not a regular file");
        const auto size = fs::file_size(file, ec);
        if (ec) Fail(name, "cannot read: " + ec.message());
        // An empty file skips the look and is set up like a new store.
        if (size > 0) {
            // Look with a read-only connection first, so a file that is not ours is never written.
            CheckHeader(file, name);
            Connection look;
            OpenConnection(look, name, file.c_str(), SQLITE_OPEN_READONLY);
            Validate(look.db, name);
        }
    }

    OpenConnection(impl->conn, name, file.c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3* db = impl->conn.db;
    // The file may have been swapped since the look above; until it is checked again, closing
    // must not checkpoint anything into it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Another copy of the game holding the write lock briefly should not fail a save.
    sqlite3_busy_timeout(db, 1000);
    Exec(db, name, "PRAGMA synchronous = FULL");
    // Zero pages means that nothing has been written to the database yet.
    if (QueryInt(db, name, "PRAGMA page_count") == 0) {
        // A new store is set up in one transaction before switching to WAL, so a crash midway
        // leaves either an empty file or a complete store.
        Initialise(db, name);
    } else {
        Validate(db, name);
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);

    {
        Statement journal(db, name, "PRAGMA journal_mode = WAL");
        if (sqlite3_step(journal.Get()) != SQLITE_ROW) Fail(name, SqliteMessage(db));
        const std::string mode = ColumnText(journal.Get(), 0);
        if (mode != "wal") Fail(name, "cannot use a WAL journal here (journal mode is " + mode + ")");
    }
    // Setting the mode again after the switch keeps FULL syncing of every WAL commit.
    Exec(db, name, "PRAGMA synchronous = FULL");
    impl->Prepare();
    return std::unique_ptr<PrefsStore>(new PrefsStore(std::move(impl)));
}

// A memory database cannot use WAL, so the journal switch and the file checks are left out. The
// contents last as long as this store's connection.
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
    ResetOnExit reset(m_impl->get.Get());
    // There is no conversion between kinds: a key holding a float gives the default here, just
    // like an absent key.
    if (m_impl->Find(key) != kKindInt) return defaultValue;
    return static_cast<int>(sqlite3_column_int64(m_impl->get.Get(), 1));
}

float PrefsStore::GetFloat(std::string_view key, float defaultValue) const {
    ResetOnExit reset(m_impl->get.Get());
    if (m_impl->Find(key) != kKindFloat) return defaultValue;
    return static_cast<float>(sqlite3_column_double(m_impl->get.Get(), 1));
}

// True for either kind, so a present key can still make GetInt or GetFloat return its default.
bool PrefsStore::HasKey(std::string_view key) const {
    ResetOnExit reset(m_impl->get.Get());
    return m_impl->Find(key) != -1;
}

std::vector<std::string> PrefsStore::Keys() const {
    sqlite3_stmt* stmt = m_impl->keys.Get();
    // Resets on a throw as well, so a listing that fails midway does not leave the shared
    // statement partly read.
    ResetOnExit reset(stmt);
    std::vector<std::string> keys;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) keys.push_back(ColumnText(stmt, 0));
    if (rc != SQLITE_DONE) m_impl->FailRead();
    return keys;
}

std::vector<std::pair<std::string, std::string>> PrefsStore::Dump() const {
    sqlite3_stmt* stmt = m_impl->dump.Get();
    ResetOnExit reset(stmt);
    std::vector<std::pair<std::string, std::string>> entries;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::string value;
        if (sqlite3_column_int(stmt, 1) == kKindInt) {
            value = std::to_string(static_cast<int>(sqlite3_column_int64(stmt, 2)));
        } else {
            char text[32];
            // Nine significant digits are enough to recover any float exactly: 0.1f prints as
            // 0.100000001. A whole number such as 1.0f prints as 1, so the text does not show
            // which kind was stored.
            std::snprintf(text, sizeof text, "%.9g",
                          static_cast<double>(static_cast<float>(sqlite3_column_double(stmt, 2))));
            value = text;
        }
        entries.emplace_back(ColumnText(stmt, 0), std::move(value));
    }
    if (rc != SQLITE_DONE) m_impl->FailRead();
    return entries;
}

void PrefsStore::SetInt(std::string_view key, int value) {
    m_impl->Apply({Batch::Op::SetInt, std::string(key), value, 0.f});
}

void PrefsStore::SetFloat(std::string_view key, float value) {
    const Batch::Write write{Batch::Op::SetFloat, std::string(key), 0, value};
    // Needed before Apply, which binds the float unchecked.
    m_impl->CheckWrite(write);
    m_impl->Apply(write);
}

void PrefsStore::DeleteKey(std::string_view key) {
    m_impl->Apply({Batch::Op::Delete, std::string(key), 0, 0.f});
}

void PrefsStore::Commit(const Batch& batch) {
    if (batch.m_writes.empty()) return;
    // The whole batch is checked before the transaction starts, so one NaN rejects it without
    // touching the database.
    for (const auto& write : batch.m_writes) m_impl->CheckWrite(write);
    // Stays outside the try block: if BEGIN fails, there is no transaction to undo.
    m_impl->Run(m_impl->begin);
    try {
        for (const auto& write : batch.m_writes) m_impl->Apply(write);
        m_impl->Run(m_impl->commit);
    } catch (...) {
        // A failed statement or COMMIT can leave the transaction open; undo all of it.
        if (!sqlite3_get_autocommit(m_impl->conn.db)) {
            ResetOnExit reset(m_impl->rollback.Get());
            // The result is ignored so that the caller gets the original error, not one from the
            // rollback.
            sqlite3_step(m_impl->rollback.Get());
        }
        throw;
    }
}

}  // namespace Platform
