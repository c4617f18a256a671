// The prefs store, on real files in a temporary directory, and where the data directory is found.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/DataDir.h"
#include "platform/Prefs.h"

namespace {

namespace fs = std::filesystem;
using Platform::PrefsError;
using Platform::PrefsStore;

// A fresh directory per test, removed afterwards.
class TempDir {
public:
    TempDir() {
        // mkdtemp swaps the six X's for a unique suffix in place, so the pattern has to be a
        // writable string and m_path is taken from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "sg_prefs_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir() {
        // The owner's rights on the top directory come back first, since entries of a directory
        // without write permission cannot be removed. The grant does not reach subdirectories, so
        // a test that locks one unlocks it itself. The error_code overloads keep a failed cleanup
        // from throwing out of the destructor.
        std::error_code ec;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// Gives an empty string for a file that cannot be opened, the same as for an empty one, so a
// caller comparing contents has to rule that out first.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file on
// return. Truncation drops earlier content; an empty string leaves a file of length zero.
void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs SQL on a file with a plain SQLite connection, to build files the store must refuse.
void RawSql(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // A failed ASSERT returns from this helper only; the calling test runs on.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // sqlite3_exec runs the statements of the string in turn and stops at the first that fails.
    // The message it may set is SQLite's memory, hence sqlite3_free, which accepts null.
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Compares the bytes, not the values: == would call 0.f and -0.f equal, and would never match a
// NaN with itself.
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(PrefsStore, ValuesSurviveCloseAndReopen) {
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite3";
    const std::vector<std::pair<std::string, int>> ints{{"coins", 1250}, {"min", INT_MIN}, {"max", INT_MAX}};
    // Values that a detour through short text or a flush to zero would lose: 0.1f has no exact
    // binary form, and denorm_min is the smallest positive float.
    const std::vector<std::pair<std::string, float>> floats{
        {"volume", 0.1f},
        {"tiny", std::numeric_limits<float>::denorm_min()},
        {"neg", -3.25e20f},
        {"whole", 3.f},
        {"inf", std::numeric_limits<float>::infinity()}};
    {
        // The inner scope closes this store before the next one opens, so the checks below read
        // what reached the file, not what an open store remembers.
        auto store = PrefsStore::Open(file);
        for (const auto& [key, value] : ints) store->SetInt(key, value);
        for (const auto& [key, value] : floats) store->SetFloat(key, value);
        store->SetInt("gone", 1);
        store->DeleteKey("gone");
    }
    auto store = PrefsStore::Open(file);
    // No stored value is -1, so a lost key or one read as the wrong type cannot pass by way of the
    // default.
    for (const auto& [key, value] : ints) EXPECT_EQ(store->GetInt(key, -1), value) << key;
    for (const auto& [key, value] : floats) EXPECT_TRUE(SameBits(store->GetFloat(key, -1.f), value)) << key;
    EXPECT_FALSE(store->HasKey("gone"));
    // Keys come sorted, ints and floats together, not in the order they were written.
    EXPECT_EQ(store->Keys(),
              (std::vector<std::string>{"coins", "inf", "max", "min", "neg", "tiny", "volume", "whole"}));

    // The header says WAL mode (bytes 18-19 are 2) and carries our application id (offset 68, big endian).
    store.reset();
    // The store is closed before this read because pages still in the write-ahead log do not show
    // in the main file; SQLite copies them over when the last connection closes.
    const std::string header = ReadBytes(file).substr(0, 100);
    EXPECT_EQ(header[18], 2);
    EXPECT_EQ(header[19], 2);
    EXPECT_EQ(header.substr(68, 4), "SGPF");
}

TEST(PrefsStore, EntriesAreTypedAndAbsentKeysGiveDefaults) {
    auto store = PrefsStore::InMemory();
    EXPECT_EQ(store->GetInt("absent", 42), 42);
    EXPECT_EQ(store->GetFloat("absent", 1.5f), 1.5f);
    EXPECT_EQ(store->GetInt("absent"), 0);
    EXPECT_FALSE(store->HasKey("absent"));

    store->SetInt("level", 3);
    // An int entry is not converted when asked for as a float: the caller gets 9.5, its own
    // default, not 3.
    EXPECT_EQ(store->GetFloat("level", 9.5f), 9.5f);
    EXPECT_EQ(store->GetInt("level", 9), 3);

    store->SetFloat("level", 2.5f);  // replaces the int
    EXPECT_EQ(store->GetInt("level", 9), 9);
    EXPECT_EQ(store->GetFloat("level"), 2.5f);
    store->SetInt("level", 4);  // and back
    EXPECT_EQ(store->GetInt("level"), 4);
    EXPECT_EQ(store->GetFloat("level", -1.f), -1.f);
    // A key holds one entry whatever its type, so going from int to float and back to int leaves a
    // single "level".
    EXPECT_EQ(store->Keys(), std::vector<std::string>{"level"});

    // NaN is refused with an exception, and the int 4 stored before it has to survive the refused
    // write.
    EXPECT_THROW(store->SetFloat("level", std::nanf("")), PrefsError);
    EXPECT_EQ(store->GetInt("level"), 4);

    store->DeleteKey("level");
    // Deleting a key that does not exist is no error.
    store->DeleteKey("never there");
    EXPECT_FALSE(store->HasKey("level"));
    EXPECT_EQ(store->GetInt("level", 7), 7);
    EXPECT_TRUE(store->Keys().empty());
}

TEST(PrefsStore, AwkwardKeyTextsAreStoredExactly) {
    using namespace std::string_literals;
    // Texts that break when pasted into SQL or cut at a zero byte, plus the empty key and bytes
    // that are not UTF-8. The s suffix matters: it keeps the part of "nul\0byte" after the zero,
    // which a plain literal would lose on conversion to a string.
    const std::vector<std::string> keys{
        "it's",  "semi;colon", "'; DROP TABLE prefs; --", "  spaces  ",       "ünïcødé 🏃 ключ", "",
        "nul",   "nul\0byte"s, "\xff\xfe not utf-8",      "?1 %s \"quoted\"", "Zebra",          "apple",
        "prefs",
    };
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite3";
    {
        auto store = PrefsStore::Open(file);
        // Each key gets its own number, so two keys merged into one show up. "nul" is stored as
        // 106 and "nul\0byte" as 107; if keys ended at the zero, "nul" would read back 107.
        for (std::size_t i = 0; i < keys.size(); ++i) store->SetInt(keys[i], static_cast<int>(i) + 100);
    }
    auto store = PrefsStore::Open(file);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(store->GetInt(keys[i], -1), static_cast<int>(i) + 100) << "key #" << i;
    }
    // std::string compares byte by byte as unsigned values, so the expected order has the empty
    // key first, "Zebra" before "apple" and the key starting with \xff last.
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(store->Keys(), sorted);
}

TEST(PrefsStore, BatchCommitsEveryWriteInOrder) {
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite3";
    {
        auto store = PrefsStore::Open(file);
        store->SetInt("old", 1);
        store->SetFloat("speed", 1.f);
        // Order inside the batch decides the outcome: the second score, 205, wins over 10, "old"
        // disappears, and "speed" changes from the float 1 to the int 2. Nothing is applied until
        // Commit.
        PrefsStore::Batch batch;
        batch.SetInt("score", 10)
            .SetInt("score", 205)
            .SetFloat("time", 12.5f)
            .DeleteKey("old")
            .SetInt("speed", 2);
        store->Commit(batch);
    }
    auto store = PrefsStore::Open(file);
    EXPECT_EQ(store->Dump(), (std::vector<std::pair<std::string, std::string>>{
                                 {"score", "205"}, {"speed", "2"}, {"time", "12.5"}}));
}

// Lowers the process's file size limit, so writes past it fail as on a full disk.
class FileSizeLimit {
public:
    // The limit holds for every regular file the process writes, not just the store's, so the
    // object should live only around the write under test. The signal is ignored before the limit
    // drops.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // get EFBIG instead of being killed
        rlimit limit = m_old;
        // Only the soft limit goes down. The hard limit stays as it was, which lets a process
        // without privileges raise the soft one again afterwards.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in reverse: the limit is lifted before the handler returns, since the default action
    // of SIGXFSZ ends the process.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST(PrefsStore, FailedWritesChangeNothing) {
    const std::string bigValueKey(64 * 1024, 'k');
    struct Case {
        const char* name;
        std::function<void(PrefsStore&)> write;
    };
    // Both writes have to exceed the limit set below. The single one does so with a key of 4 << 20
    // = 4194304 bytes.
    const std::vector<Case> cases{
        {"single write", [&](PrefsStore& s) { s.SetInt(std::string(4 << 20, 'x'), 1); }},
        // Big enough to spill out of SQLite's page cache, so it fails partway through the batch.
        {"batch",
         [&](PrefsStore& s) {
             PrefsStore::Batch batch;
             // These small changes come first, so a batch applied only in part would show in the
             // dump as coins 999, a missing level or a "new" entry.
             batch.SetInt("coins", 999).DeleteKey("level").SetFloat("new", 1.f);
             // 64 keys of 65536 letters plus an index make a little over 4 MiB.
             for (int i = 0; i < 64; ++i) batch.SetInt(bigValueKey + std::to_string(i), i);
             s.Commit(batch);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir.Path() / "prefs.sqlite3";
        auto store = PrefsStore::Open(file);
        store->SetInt("coins", 5);
        store->SetInt("level", 2);
        const auto before = store->Dump();

        // The limit is measured from the largest file now in the directory, with 64 KiB to spare,
        // so that it is the oversized write that fails and not a small one to a file already
        // there.
        std::uintmax_t largest = 0;
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            largest = std::max(largest, entry.file_size());
        try {
            // Declared inside the try block so that unwinding lifts the limit before the handler
            // runs; the checks and the later writes then work under the old limit.
            FileSizeLimit limit(largest + 64 * 1024);
            c.write(*store);
            ADD_FAILURE() << "write past the file size limit did not throw";
        } catch (const PrefsError& error) {
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
        }
        // Checked twice: here through the store that saw the failure, and below through a fresh
        // one that has only the files to go by.
        EXPECT_EQ(store->Dump(), before);
        store->SetInt("after", 1);  // the store is still usable
        store.reset();
        auto reopened = PrefsStore::Open(file);
        EXPECT_EQ(reopened->GetInt("coins"), 5);
        EXPECT_EQ(reopened->GetInt("level"), 2);
        EXPECT_EQ(reopened->Keys(), (std::vector<std::string>{"after", "coins", "level"}));
    }
}

TEST(PrefsStore, RefusesFilesThatAreNotOursAndLeavesThemAlone) {
    // Used by the case of another program's database, which creates this table but sets no ids:
    // the table alone must not get a file accepted.
    const std::string schema =
        "CREATE TABLE prefs (key TEXT NOT NULL PRIMARY KEY, kind INTEGER NOT NULL, value NOT NULL) WITHOUT "
        "ROWID;";
    // With these ids set, a file gets past the application_id check, so the cases using them are
    // refused for their table instead.
    const std::string ourIds =
        "PRAGMA application_id = " + std::to_string(PrefsStore::ApplicationId) + "; PRAGMA user_version = 1;";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"text file", [](const fs::path& f) { WriteBytes(f, "volume=0.5\ncoins=12\n"); },
         "file is not a database"},
        {"short file", [](const fs::path& f) { WriteBytes(f, "SQLite"); }, "file is not a database"},
        {"SQLite header then junk",
         [](const fs::path& f) {
             // The length 16 is given because a string built from the bare literal would stop
             // before the zero byte that belongs to the header. With 4080 bytes of filler the file
             // is 4096 long.
             WriteBytes(f, std::string("SQLite format 3\0", 16) + std::string(4080, '\x5a'));
         },
         "not a database"},
        {"another program's database",
         [&](const fs::path& f) { RawSql(f, schema + "INSERT INTO prefs VALUES ('a', 0, 1);"); },
         "application_id"},
        {"our id without the table",
         [&](const fs::path& f) { RawSql(f, ourIds + "CREATE TABLE other (x);"); }, "table prefs is missing"},
        {"prefs as a view",
         [&](const fs::path& f) { RawSql(f, ourIds + "CREATE VIEW prefs AS SELECT 1 AS key;"); },
         "table prefs is missing"},
        {"table of another shape",
         [&](const fs::path& f) {
             RawSql(f, ourIds + "CREATE TABLE prefs (key TEXT PRIMARY KEY, value INTEGER);");
         },
         "unexpected shape"},
        {"newer schema",
         [](const fs::path& f) {
             // The store is a temporary, closed at the end of this statement, before the plain
             // connection raises the version.
             PrefsStore::Open(f)->SetInt("coins", 3);
             RawSql(f, "PRAGMA user_version = 2;");
         },
         "newer version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir.Path() / "prefs.sqlite3";
        c.make(file);
        const std::string bytes = ReadBytes(file);
        // An empty file would be accepted as a new store, and ReadBytes also gives nothing for a
        // file it cannot open, so either would make the case meaningless.
        ASSERT_FALSE(bytes.empty());
        try {
            PrefsStore::Open(file);
            ADD_FAILURE() << "opened";
        } catch (const PrefsError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("prefs store " + file.string() + ": "), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
        // The refusal has to come before any write to the file. Switching it to WAL mode, for one,
        // would already change header bytes 18 and 19.
        EXPECT_EQ(ReadBytes(file), bytes);
    }
}

TEST(PrefsStore, RefusesAPathItCannotUse) {
    TempDir dir;
    fs::create_directory(dir.Path() / "dir");
    // Open does not create a missing parent directory; in these tests that is the work of
    // EnsureWritableDir.
    const std::vector<std::pair<fs::path, const char*>> cases{
        {dir.Path() / "dir", "not a regular file"},
        {dir.Path() / "missing" / "prefs.sqlite3", "cannot open"},
    };
    for (const auto& [path, reason] : cases) {
        try {
            PrefsStore::Open(path);
            ADD_FAILURE() << "opened " << path;
        } catch (const PrefsError& error) {
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
    }
}

TEST(PrefsStore, RefusesAnUnreadableFile) {
    // Root reads files whatever their mode, so the open would succeed and the test would fail.
    if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not apply to root";
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite3";
    // Makes a valid store first, leaving the permissions as the only ground for refusal. TempDir
    // can still delete the file, as that takes rights on the directory, not on the file.
    PrefsStore::Open(file)->SetInt("coins", 3);
    fs::permissions(file, fs::perms::none);
    try {
        PrefsStore::Open(file);
        ADD_FAILURE() << "opened";
    } catch (const PrefsError& error) {
        EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
    }
}

TEST(PrefsStore, AnEmptyFileBecomesANewStore) {
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite3";
    WriteBytes(file, "");
    // Each statement here opens a store and closes it at its end, so the value read next comes
    // from the file.
    PrefsStore::Open(file)->SetInt("coins", 3);
    EXPECT_EQ(PrefsStore::Open(file)->GetInt("coins"), 3);
}

TEST(PrefsStore, DumpWritesIntsInDecimalAndFloatsSoTheyReadBack) {
    // The keys a to g alternate between floats and ints, so the expected list also shows that Dump
    // sorts by key across both types.
    const std::vector<std::pair<std::string, float>> floats{{"a", 0.1f},
                                                            {"c", std::numeric_limits<float>::denorm_min()},
                                                            {"d", 3.f},
                                                            {"f", 16777216.f},
                                                            {"g", -123456.789f}};
    auto store = PrefsStore::InMemory();
    store->SetInt("b", -12);
    store->SetInt("e", INT_MIN);
    for (const auto& [key, value] : floats) store->SetFloat(key, value);
    const auto dump = store->Dump();
    // Nine significant digits are enough to tell any two 32-bit floats apart: 0.1f becomes
    // 0.100000001. Whole values such as 3 and 16777216 carry no decimal point.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"a", "0.100000001"}, {"b", "-12"},      {"c", "1.40129846e-45"}, {"d", "3"},
        {"e", "-2147483648"}, {"f", "16777216"}, {"g", "-123456.789"}};
    EXPECT_EQ(dump, expected);
    for (const auto& [key, value] : floats) {
        const auto entry =
            std::find_if(dump.begin(), dump.end(), [&](const auto& e) { return e.first == key; });
        // Stops before entry is dereferenced if the key is missing from the dump.
        ASSERT_NE(entry, dump.end());
        EXPECT_TRUE(SameBits(std::strtof(entry->second.c_str(), nullptr), value)) << key;
    }
}

// ---- data directory --------------------------------------------------------------------

// Sets or unsets an environment variable for one scope.
class EnvOverride {
public:
    // The old value is copied, since a later setenv may invalidate the pointer from getenv. An
    // empty string sets the variable to empty, which is not the same as nullopt, which removes it.
    // The name is kept as a pointer and must outlive the object; string literals do.
    EnvOverride(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    // A variable that was not set before is removed again, not left empty.
    ~EnvOverride() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    // A copy would restore the variable a second time, at the end of its own scope.
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(DataDir, ResolvesFromTheCommandLineThenXdgThenHome) {
    using Opt = std::optional<std::string>;
    struct Case {
        Opt cli, xdg, home;
        Opt expected;  // nullopt: throws
    };
    // A command line value is used exactly as given, relative or not, and without "stopgo" added;
    // an empty one is an error and does not fall through to XDG. An empty or relative
    // XDG_DATA_HOME is passed over for HOME, while an empty, relative or missing HOME leaves
    // nothing to use and throws.
    const std::vector<Case> cases{
        {"/games/data", "/xdg", "/home/p", "/games/data"},
        {"relative/dir", "/xdg", "/home/p", "relative/dir"},
        {"", "/xdg", "/home/p", std::nullopt},
        {std::nullopt, "/xdg", "/home/p", "/xdg/stopgo"},
        {std::nullopt, "", "/home/p", "/home/p/.local/share/stopgo"},
        {std::nullopt, "not/absolute", "/home/p", "/home/p/.local/share/stopgo"},
        {std::nullopt, std::nullopt, "/home/p", "/home/p/.local/share/stopgo"},
        {std::nullopt, "/xdg", std::nullopt, "/xdg/stopgo"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, "", std::nullopt},
        {std::nullopt, std::nullopt, "home/p", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("cli=" + c.cli.value_or("(none)") + " XDG_DATA_HOME=" + c.xdg.value_or("(unset)") +
                     " HOME=" + c.home.value_or("(unset)"));
        // Both overrides end with the loop body, so no case sees the variables of the one before.
        EnvOverride xdg("XDG_DATA_HOME", c.xdg);
        EnvOverride home("HOME", c.home);
        if (c.expected) {
            EXPECT_EQ(Platform::ResolveDataDir(c.cli), fs::path(*c.expected));
        } else {
            EXPECT_THROW(Platform::ResolveDataDir(c.cli), Platform::DataDirError);
        }
    }
}

TEST(DataDir, EnsureWritableDirCreatesOrExplains) {
    TempDir dir;
    const fs::path nested = dir.Path() / "a" / "b" / "stopgo";
    Platform::EnsureWritableDir(nested);
    EXPECT_TRUE(fs::is_directory(nested));
    Platform::EnsureWritableDir(nested);  // already there

    WriteBytes(dir.Path() / "file", "x");
    // The second path has a regular file as its parent, so the directory cannot be created at all.
    const std::vector<std::pair<fs::path, const char*>> bad{
        {dir.Path() / "file", "not a directory"},
        {dir.Path() / "file" / "sub", "cannot"},
    };
    for (const auto& [path, reason] : bad) {
        try {
            Platform::EnsureWritableDir(path);
            ADD_FAILURE() << "accepted " << path;
        } catch (const Platform::DataDirError& error) {
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
    }
}

TEST(DataDir, EnsureWritableDirRefusesAReadOnlyDirectory) {
    if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not apply to root";
    TempDir dir;
    const fs::path locked = dir.Path() / "locked";
    fs::create_directory(locked);
    // Read and execute without write: the directory can be listed and entered, but nothing can be
    // created in it.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(Platform::EnsureWritableDir(locked), Platform::DataDirError);
    // Gives write permission back so that TempDir can clear out anything inside. EXPECT_THROW
    // above does not leave the test when it fails, so this line is still reached.
    fs::permissions(locked, fs::perms::owner_all);
}

}  // namespace
