// The prefs store, on real files in a temporary directory, and where the data directory is found.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

#include <sys/wait.h>

#include <random>
#include <thread>

#include "engine/store/DataDir.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"
#include "support/FaultyVfs.h"
#include "support/Unprivileged.h"

namespace {

namespace fs = std::filesystem;
using Platform::PrefsError;
using Platform::PrefsStore;

// A fresh directory per test, removed afterwards.
class TempDir {
public:
    // mkdtemp replaces the six X characters inside the string it is given, so the pattern has to
    // be a writable std::string, and m_path takes the finished name only after the call succeeded.
    // When it fails the constructor throws, and no destructor runs for a directory that was not
    // made.
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "sg_prefs_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    // Owner rights are added back on the top directory first, because removing its entries needs
    // write and search permission there. Both calls take an error_code, so a failed cleanup cannot
    // throw out of the destructor.
    ~TempDir() {
        std::error_code ec;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// Gives the whole file as raw bytes, zero bytes included. A file that cannot be opened gives an
// empty string, so a test that goes on to compare contents should first make sure there are some.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary, so it is flushed and closed by the end of the statement and the bytes
// are in the file before the caller opens it again. Earlier contents are dropped, not overwritten
// in part.
void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs SQL on a file with a plain SQLite connection, to build files the store must refuse.
void RawSql(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // ASSERT_EQ leaves only this function, which is why it returns void; the calling test carries
    // on after the failure.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    // SQLite allocates the error text itself, so it goes back through sqlite3_free, which accepts
    // the null left by a successful run.
    sqlite3_free(error);
    // When this is the last connection to a WAL database, closing it copies the log into the main
    // file. Tests that take the file's bytes right afterwards depend on that.
    sqlite3_close(db);
}

// Compares bit patterns because == is too lenient for a storage test: it calls 0.0 and -0.0 equal,
// though their bits differ.
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(PrefsStore, ValuesSurviveCloseAndReopen) {
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite3";
    const std::vector<std::pair<std::string, int>> ints{{"coins", 1250}, {"min", INT_MIN}, {"max", INT_MAX}};
    // Each value can go wrong in its own way: 0.1f has no exact binary form, the denormal is lost
    // if anything flushes it to zero, and 3.f must come back as a float although it is a whole
    // number.
    const std::vector<std::pair<std::string, float>> floats{
        {"volume", 0.1f},
        {"tiny", std::numeric_limits<float>::denorm_min()},
        {"neg", -3.25e20f},
        {"whole", 3.f},
        {"inf", std::numeric_limits<float>::infinity()}};
    {
        // The store lives in its own block so that it is closed before the second Open; the reads
        // below then come from the file and not from the first connection.
        auto store = PrefsStore::Open(file);
        for (const auto& [key, value] : ints) store->SetInt(key, value);
        for (const auto& [key, value] : floats) store->SetFloat(key, value);
        store->SetInt("gone", 1);
        store->DeleteKey("gone");
    }
    auto store = PrefsStore::Open(file);
    for (const auto& [key, value] : ints) EXPECT_EQ(store->GetInt(key, -1), value) << key;
    for (const auto& [key, value] : floats) EXPECT_TRUE(SameBits(store->GetFloat(key, -1.f), value)) << key;
    EXPECT_FALSE(store->HasKey("gone"));
    EXPECT_EQ(store->Keys(),
              (std::vector<std::string>{"coins", "inf", "max", "min", "neg", "tiny", "volume", "whole"}));

    // The header says WAL mode (bytes 18-19 are 2) and carries our application id (offset 68, big endian).
    store.reset();
    // The last connection has closed by now, so the header in the main file is up to date.
    // SQLite's header is 100 bytes long, which covers every offset checked below.
    const std::string header = ReadBytes(file).substr(0, 100);
    EXPECT_EQ(header[18], 2);
    EXPECT_EQ(header[19], 2);
    // Read as one big-endian number these four letters are 0x53475046, or 1397182534, the
    // application_id that the crash test further down sets by hand.
    EXPECT_EQ(header.substr(68, 4), "SGPF");
}

// A key holds one value of one kind. A read of the other kind is answered with the caller's
// default, not with a converted number, and a write of the other kind replaces the entry.
TEST(PrefsStore, EntriesAreTypedAndAbsentKeysGiveDefaults) {
    auto store = PrefsStore::InMemory();
    EXPECT_EQ(store->GetInt("absent", 42), 42);
    EXPECT_EQ(store->GetFloat("absent", 1.5f), 1.5f);
    EXPECT_EQ(store->GetInt("absent"), 0);
    EXPECT_FALSE(store->HasKey("absent"));

    store->SetInt("level", 3);
    // The stored int 3 is not turned into 3.0; the float read gets its default of 9.5.
    EXPECT_EQ(store->GetFloat("level", 9.5f), 9.5f);
    EXPECT_EQ(store->GetInt("level", 9), 3);

    store->SetFloat("level", 2.5f);  // replaces the int
    EXPECT_EQ(store->GetInt("level", 9), 9);
    EXPECT_EQ(store->GetFloat("level"), 2.5f);
    store->SetInt("level", 4);  // and back
    EXPECT_EQ(store->GetInt("level"), 4);
    EXPECT_EQ(store->GetFloat("level", -1.f), -1.f);
    // Three writes of two kinds under one name still make one entry.
    EXPECT_EQ(store->Keys(), std::vector<std::string>{"level"});

    // NaN is refused with an exception, unlike infinity, which the reopen test stores and reads
    // back. The int 4 written before must survive the refused write.
    EXPECT_THROW(store->SetFloat("level", std::nanf("")), PrefsError);
    EXPECT_EQ(store->GetInt("level"), 4);

    store->DeleteKey("level");
    // Deleting a key that does not exist is no error, so callers need not ask HasKey first.
    store->DeleteKey("never there");
    EXPECT_FALSE(store->HasKey("level"));
    EXPECT_EQ(store->GetInt("level", 7), 7);
    EXPECT_TRUE(store->Keys().empty());
}

// Keys are stored as bytes, not as SQL text or as valid UTF-8. Each key gets its index plus 100 as
// its value, so two keys that were folded into one would show up as a wrong number.
TEST(PrefsStore, AwkwardKeyTextsAreStoredExactly) {
    using namespace std::string_literals;
    // The s suffix keeps the zero byte and what follows it in the key. Without it the literal
    // would end at the zero and equal the plain "nul" before it, which is there to prove the two
    // stay apart.
    const std::vector<std::string> keys{
        "it's",  "semi;colon", "'; DROP TABLE prefs; --", "  spaces  ",       "ünïcødé 🏃 ключ", "",
        "nul",   "nul\0byte"s, "\xff\xfe not utf-8",      "?1 %s \"quoted\"", "Zebra",          "apple",
        "prefs",
    };
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite3";
    {
        auto store = PrefsStore::Open(file);
        for (std::size_t i = 0; i < keys.size(); ++i) store->SetInt(keys[i], static_cast<int>(i) + 100);
    }
    auto store = PrefsStore::Open(file);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(store->GetInt(keys[i], -1), static_cast<int>(i) + 100) << "key #" << i;
    }
    // std::string compares bytes as unsigned values, so the empty key sorts first, "Zebra" comes
    // before "apple" and the key starting with 0xff comes last. Keys() has to give this same
    // order, not an alphabetical one.
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(store->Keys(), sorted);
}

// Later writes in a batch win over earlier ones: score is set to 10 and then 205 and ends as 205,
// while speed changes from the float 1 to the int 2. The block closes the store so that the result
// is read from the file.
TEST(PrefsStore, BatchCommitsEveryWriteInOrder) {
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite3";
    {
        auto store = PrefsStore::Open(file);
        store->SetInt("old", 1);
        store->SetFloat("speed", 1.f);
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
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // get EFBIG instead of being killed
        // Only the soft limit is lowered. The hard limit stays where it was, so the destructor can
        // raise the soft one again without special rights.
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back first and the signal handler second. In the other order a write could
    // meet the low limit while SIGXFSZ again had its old effect, which by default ends the
    // process.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    // The limit belongs to the whole process, so both old settings are kept here and put back when
    // the scope ends.
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// A write that fails must leave the stored values as they were, both in the open store and in the
// file, whether it fails at once or in the middle of a batch.
TEST(PrefsStore, FailedWritesChangeNothing) {
    // Sixty-four keys of 64 KiB make the batch about 4 MiB, and the single write uses one key of 4
    // << 20 bytes, also 4 MiB. Both are far beyond the 64 KiB of growth the limit leaves.
    const std::string bigValueKey(64 * 1024, 'k');
    struct Case {
        const char* name;
        std::function<void(PrefsStore&)> write;
    };
    const std::vector<Case> cases{
        {"single write", [&](PrefsStore& s) { s.SetInt(std::string(4 << 20, 'x'), 1); }},
        // Big enough to spill out of SQLite's page cache, so it fails partway through the batch.
        {"batch",
         [&](PrefsStore& s) {
             PrefsStore::Batch batch;
             batch.SetInt("coins", 999).DeleteKey("level").SetFloat("new", 1.f);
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

        // Finds the largest file now in the directory, journal files included, because the limit
        // applies to each file by itself. Starting from that size makes the new data fail and not
        // the files as they stand.
        std::uintmax_t largest = 0;
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            largest = std::max(largest, entry.file_size());
        try {
            // Declared inside the try block, so unwinding lifts the limit before the handler runs.
            // The Dump and the write after it would otherwise run under the limit too.
            FileSizeLimit limit(largest + 64 * 1024);
            c.write(*store);
            ADD_FAILURE() << "write past the file size limit did not throw";
        } catch (const PrefsError& error) {
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
        }
        EXPECT_EQ(store->Dump(), before);
        store->SetInt("after", 1);  // the store is still usable
        // The checks so far went through the open connection; closing and reopening shows that the
        // file itself holds the old values and the one later write.
        store.reset();
        auto reopened = PrefsStore::Open(file);
        EXPECT_EQ(reopened->GetInt("coins"), 5);
        EXPECT_EQ(reopened->GetInt("level"), 2);
        EXPECT_EQ(reopened->Keys(), (std::vector<std::string>{"after", "coins", "level"}));
    }
}

// Each case builds a file that fails one particular check of Open, then expects an error naming
// the path and the reason, and a file with the same bytes as before.
TEST(PrefsStore, RefusesFilesThatAreNotOursAndLeavesThemAlone) {
    // Used without the ids for the "another program's database" case: the prefs table is there, so
    // only the missing application_id can give the file away.
    const std::string schema =
        "CREATE TABLE prefs (key TEXT NOT NULL PRIMARY KEY, kind INTEGER NOT NULL, value NOT NULL) WITHOUT "
        "ROWID;";
    const std::string ourIds =
        "PRAGMA application_id = " + std::to_string(PrefsStore::ApplicationId) + "; PRAGMA user_version = 1;";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        // A piece of text the error must contain, so that a file refused for some other reason
        // does not count as a pass.
        const char* reason;
    };
    const std::vector<Case> cases{
        {"text file", [](const fs::path& f) { WriteBytes(f, "volume=0.5\ncoins=12\n"); },
         "file is not a database"},
        {"short file", [](const fs::path& f) { WriteBytes(f, "SQLite"); }, "file is not a database"},
        {"SQLite header then junk",
         [](const fs::path& f) {
             // The explicit length 16 keeps the zero byte that ends SQLite's magic text. With 4080
             // bytes of junk the file is 4096 bytes long, so it gets past the magic text and must
             // be refused for what follows.
             WriteBytes(f, std::string("SQLite format 3\0", 16) + std::string(4080, '\x5a'));
         },
         "not a prefs store"},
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
             // This table lacks the kind column, so it carries the right name and ids but cannot
             // say whether a value is an int or a float.
             RawSql(f, ourIds + "CREATE TABLE prefs (key TEXT PRIMARY KEY, value INTEGER);");
         },
         "unexpected shape"},
        {"newer schema",
         [](const fs::path& f) {
             // A real store, closed at the end of this statement, in which the next line raises
             // just the version from 1 to 2. Nothing else about it differs from a store that
             // opens.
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
        // Stops here when the case failed to build its file; an empty file would be opened as a
        // new store.
        ASSERT_FALSE(bytes.empty());
        try {
            PrefsStore::Open(file);
            ADD_FAILURE() << "opened";
        } catch (const PrefsError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("prefs store " + file.string() + ": "), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
        EXPECT_EQ(ReadBytes(file), bytes);
    }
}

// Open makes the store file but not the folder it goes in, so a missing parent is an error. A
// directory in the place of the file is refused with its own reason.
TEST(PrefsStore, RefusesAPathItCannotUse) {
    TempDir dir;
    fs::create_directory(dir.Path() / "dir");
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

// Permission bits do not stop root from reading a file, so the check means something only without
// root's rights. The directory is made inside the callback too, so it is created with the same
// rights the test runs with.
TEST(PrefsStore, RefusesAnUnreadableFile) {
    AsUnprivilegedUser([] {
        TempDir dir;
        const fs::path file = dir.Path() / "prefs.sqlite3";
        // The store is a temporary and closes at the end of this statement, before its permissions
        // are taken away.
        PrefsStore::Open(file)->SetInt("coins", 3);
        fs::permissions(file, fs::perms::none);
        try {
            PrefsStore::Open(file);
            ADD_FAILURE() << "opened";
        } catch (const PrefsError& error) {
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
        }
    });
}

// A file of zero bytes holds nothing that could be lost, so it is filled in as a new store, while
// the six bytes of the "short file" case above are refused.
TEST(PrefsStore, AnEmptyFileBecomesANewStore) {
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite3";
    WriteBytes(file, "");
    PrefsStore::Open(file)->SetInt("coins", 3);
    EXPECT_EQ(PrefsStore::Open(file)->GetInt("coins"), 3);
}

// Floats are written with up to nine significant digits, which is enough to get any 32-bit float
// back exactly: 0.1f gives 0.100000001. Whole floats have no decimal point, so 3.f gives "3" and
// the text alone does not show the kind.
TEST(PrefsStore, DumpWritesIntsInDecimalAndFloatsSoTheyReadBack) {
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
    const std::vector<std::pair<std::string, std::string>> expected{
        {"a", "0.100000001"}, {"b", "-12"},      {"c", "1.40129846e-45"}, {"d", "3"},
        {"e", "-2147483648"}, {"f", "16777216"}, {"g", "-123456.789"}};
    EXPECT_EQ(dump, expected);
    for (const auto& [key, value] : floats) {
        const auto entry =
            std::find_if(dump.begin(), dump.end(), [&](const auto& e) { return e.first == key; });
        ASSERT_NE(entry, dump.end());
        // strtof reads the text straight into a float. The comparison is by bits, so a difference
        // in the last place fails the test.
        EXPECT_TRUE(SameBits(std::strtof(entry->second.c_str(), nullptr), value)) << key;
    }
}

// ---- crashes, damage, other processes -------------------------------------------------------

// The journal files SQLite may keep beside `file` that are there now.
std::vector<std::string> SidecarsOf(const fs::path& file) {
    std::vector<std::string> found;
    // The suffixes are tried in a fixed order, so two results can be compared as plain vectors.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        if (fs::exists(file.string() + suffix)) found.push_back(suffix);
    return found;
}

// What SQLite's own integrity check says of a copy of `file` (the file itself is not opened).
std::string IntegrityOfCopy(const fs::path& file, const fs::path& scratch) {
    // Only the main file is copied. Opening the original could create or remove journal files
    // beside it, and the callers check for exactly that.
    fs::copy_file(file, scratch, fs::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    std::string verdict = "cannot open";
    // SQLite reads little or nothing of the file while opening it, so a damaged file usually gets
    // past this line. Its error comes from the prepare or the step below, and that error text then
    // becomes the verdict.
    if (sqlite3_open_v2(scratch.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK) {
            const int rc = sqlite3_step(stmt);
            // A sound database answers with a single row saying "ok"; a damaged one gives a
            // description of the first fault, or no row and an error.
            verdict = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))
                                       : sqlite3_errmsg(db);
        } else {
            verdict = sqlite3_errmsg(db);
        }
        // The statement has to go before the connection, because sqlite3_close refuses to close
        // while a statement is still open. Finalizing a null statement does nothing.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    // The empty suffix stands for the copy itself. Removing a file that is not there is no error
    // for fs::remove.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(scratch.string() + suffix);
    return verdict;
}

// A store like a player's after some play: the game's counters, a few bought skins, settings.
void MakeRealisticStore(const fs::path& file) {
    // The store closes when the function returns, so the main file holds everything and callers
    // can take its bytes, cut it or rename it.
    auto store = PrefsStore::Open(file);
    PrefsStore::Batch batch;
    batch.SetInt("coins", 1234).SetInt("nextLevel", 3).SetInt("levelUi", 27).SetInt("currentSkin", 2);
    batch.SetInt("FirstLevelInGroup", 26).SetInt("ReachLevelInGroup", 2).SetFloat("progress", 0.25f);
    batch.SetInt("score", 205).SetInt("highscore", 323);
    // Makes the keys 0Item0 to 7Item7, with 1 for the odd ones and 0 for the even ones.
    for (int i = 0; i < 8; ++i) batch.SetInt(std::to_string(i) + "Item" + std::to_string(i), i % 2);
    store->Commit(batch);
}

TEST(PrefsStore, AHotJournalLeftByACrashIsRolledBack) {
    // A copy of the game killed in the middle of a write in rollback-journal mode (as an older build
    // made its new stores): on a file that was empty before, and on a store with progress in it.
    struct Case {
        const char* name;
        bool hadProgress;
    };
    for (const Case& c : {Case{"first start", false}, Case{"store with progress", true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir.Path() / "prefs.sqlite3";
        // New stores use WAL mode, so this one is switched back to a rollback journal first, the
        // mode the killed writer works in.
        if (c.hadProgress) {
            MakeRealisticStore(file);
            RawSql(file, "PRAGMA journal_mode = DELETE;");
        }
        // A SQLite connection must not be carried across a fork. The helpers above have closed
        // theirs, so the child opens the file with a connection of its own.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            sqlite3* db = nullptr;
            sqlite3_open(file.c_str(), &db);
            // A tiny cache makes SQLite write pages into the file before the commit.
            sqlite3_exec(db,
                         "PRAGMA journal_mode = DELETE; PRAGMA cache_size = 1; BEGIN;"
                         "CREATE TABLE IF NOT EXISTS prefs (key TEXT NOT NULL PRIMARY KEY, kind INTEGER NOT NULL "
                         "CHECK (kind IN (0, 1)), value NOT NULL) WITHOUT ROWID;"
                         "PRAGMA application_id = 1397182534; PRAGMA user_version = 1;"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                         " INSERT OR REPLACE INTO prefs SELECT 'k' || i, 0, i FROM n;"
                         "UPDATE prefs SET value = 0 WHERE key = 'coins';",
                         nullptr, nullptr, nullptr);
            ::raise(SIGKILL);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Checks that the child died of the signal and did not exit by itself, since a normal exit
        // could have cleaned up the journal the test needs.
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_TRUE(fs::exists(file.string() + "-journal")) << "the crash left a hot journal";

        auto store = PrefsStore::Open(file);
        // The child had inserted k1 to k3000 and set coins to 0, all before a commit. After the
        // rollback k1 is absent, and coins is 1234 again, or absent (-1) where no store existed.
        EXPECT_FALSE(store->HasKey("k1")) << "the crashed transaction is undone";
        EXPECT_EQ(store->GetInt("coins", -1), c.hadProgress ? 1234 : -1);
        store->SetInt("after", 1);
        store.reset();
        EXPECT_EQ(PrefsStore::Open(file)->GetInt("after"), 1);
        EXPECT_EQ(SidecarsOf(file), std::vector<std::string>{}) << "closed cleanly";
    }
}

TEST(PrefsStore, ANewStoreIsMadeWholeUnderAnotherNameAndMovedIntoPlace) {
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite3";
    // Journal files of a store that is gone must not be applied to the new one.
    WriteBytes(file.string() + "-journal", "stale journal");
    // An empty log has nothing worth keeping, so it simply disappears, while the journal with
    // contents is kept under a new name. That is why two files are expected below and not three.
    WriteBytes(file.string() + "-wal", "");
    PrefsStore::Open(file)->SetInt("coins", 7);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u) << "the store and the stale journal moved aside; no temporary file left";
    EXPECT_EQ(names[0], "prefs.sqlite3");
    // rfind with position 0 looks only at the start of the string, so this checks the prefix and
    // leaves the ending of the name open.
    EXPECT_EQ(names[1].rfind("prefs.sqlite3-journal.orphaned-", 0), 0u) << names[1];
    EXPECT_EQ(PrefsStore::Open(file)->GetInt("coins"), 7);
}

// Refuses `file` as damaged, naming it, with its bytes unchanged and nothing created beside it.
void ExpectRefusedUntouched(const fs::path& file, const char* what) {
    const std::string bytes = ReadBytes(file);
    // Noted before the attempt, so the check at the end catches a journal file that was created as
    // well as one that was removed.
    const auto sidecars = SidecarsOf(file);
    try {
        PrefsStore::Open(file);
        ADD_FAILURE() << what << ": opened";
    } catch (const PrefsError& error) {
        EXPECT_NE(std::string(error.what()).find("prefs store " + file.string() + ": "), std::string::npos)
            << error.what();
        // The kind separates damage from other refusals. A store of a newer version is refused as
        // well, but Repair throws on that one and does not move it.
        EXPECT_EQ(error.kind(), PrefsError::Kind::Damaged) << what << ": " << error.what();
    }
    EXPECT_EQ(ReadBytes(file), bytes) << what;
    EXPECT_EQ(SidecarsOf(file), sidecars) << what << ": files left beside a refused store";
}

TEST(PrefsStore, ADamagedStoreIsRefusedWholeAndLeftAsItWas) {
    TempDir dir;
    const fs::path pristine = dir.Path() / "pristine.sqlite3";
    MakeRealisticStore(pristine);
    const std::string good = ReadBytes(pristine);
    // The cases below cut the file at 6000 bytes and write into the second page, from 4096 to
    // 8191, so there must be at least two pages.
    ASSERT_GE(good.size(), 8192u);
    const fs::path file = dir.Path() / "prefs.sqlite3";

    // The plain cases first: cut short, a page zeroed, a b-tree page header broken, one header byte
    // SQLite would answer with "read-only" or "unsupported file format". Each is refused as damage,
    // and a repair moves it aside.
    const auto withByte = [&good](std::size_t at, char value) {
        // Works on a copy, so each case differs from the good file in exactly one byte.
        std::string bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // Every entry is built from the good bytes and not from the entry before it. The broken page
    // header replaces the single byte at 4096 and takes the rest from 4097, so the length stays
    // the same.
    const std::vector<std::pair<const char*, std::string>> plain{
        {"cut to 6000 bytes", good.substr(0, 6000)},
        {"cut by 1 byte", good.substr(0, good.size() - 1)},
        {"cut by 9 bytes", good.substr(0, good.size() - 9)},
        {"second page zeroed", good.substr(0, 4096) + std::string(4096, '\0') + good.substr(8192)},
        {"second page's header broken", good.substr(0, 4096) + "\x07" + good.substr(4097)},
        {"write version at 18", withByte(18, '\x03')},
        {"read version at 19", withByte(19, '\x07')},
        {"schema format at 44", withByte(44, '\x01')},
        {"schema format at 47", withByte(47, '\x09')},
    };
    for (const auto& [what, bytes] : plain) {
        WriteBytes(file, bytes);
        ExpectRefusedUntouched(file, what);
        // The result owns the fresh store and is destroyed at the end of each round, which closes
        // that store before the next round writes over the file.
        const auto repaired = PrefsStore::Repair(file);
        ASSERT_TRUE(repaired.movedTo) << what;
        EXPECT_EQ(ReadBytes(*repaired.movedTo), bytes) << what;
        // The moved file has been compared by now; removing it keeps the directory the same for
        // each round.
        fs::remove(*repaired.movedTo);
    }

    // A corpus of random damage: whatever SQLite's integrity check finds fault with is refused,
    // untouched; what opens passes the check.
    std::mt19937 random(20261225);
    // Counted because some damage does no harm, for example a zeroed range that was zero already.
    // Without a minimum the loop could pass while refusing nothing.
    int refused = 0;
    // The generator has a fixed seed, so a failing number in a label means the same file on the
    // next run. The 150 rounds give 50 of each of the three kinds of damage.
    for (int n = 0; n < 150; ++n) {
        std::string bytes = good;
        std::string what;
        switch (n % 3) {
            case 0: {
                const int flips = 1 + static_cast<int>(random() % 8);
                // One to eight single bits are flipped. Two flips may hit the same bit and cancel
                // out, so a round can leave the file sound.
                for (int f = 0; f < flips; ++f) bytes[random() % bytes.size()] ^= static_cast<char>(1 << (random() % 8));
                what = "bit flips";
                break;
            }
            // The new length runs from 1 to one less than the full size. Zero is left out because
            // an empty file would be opened as a new store.
            case 1: bytes.resize(1 + random() % (bytes.size() - 1)); what = "truncated"; break;
            default: {
                const std::size_t at = random() % bytes.size();
                // The range is 1 to 512 bytes and is cut off at the end of the file, so a start
                // three bytes before the end zeroes three bytes at most.
                const std::size_t length = std::min<std::size_t>(1 + random() % 512, bytes.size() - at);
                std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), length, '\0');
                what = "zeroed range";
            }
        }
        WriteBytes(file, bytes);
        const std::string verdict = IntegrityOfCopy(file, dir.Path() / "scratch.sqlite3");
        std::optional<PrefsError::Kind> kind;
        try {
            PrefsStore::Open(file, PrefsStore::Access::Read);
        } catch (const PrefsError& error) {
            kind = error.kind();
        }
        const std::string label = what + " #" + std::to_string(n) + " (integrity check: " + verdict + ")";
        // The rule runs one way only: what SQLite finds fault with must be refused, but the store
        // may also refuse a file that passes SQLite's check, for instance when its application id
        // was hit.
        if (verdict != "ok") {
            EXPECT_TRUE(kind.has_value()) << label << ": a damaged store was accepted";
        }
        if (kind) {
            ++refused;
            EXPECT_EQ(ReadBytes(file), bytes) << label;
            EXPECT_EQ(SidecarsOf(file), std::vector<std::string>{}) << label;
        }
        // Opening an accepted file may leave journal files behind, and those must not be applied
        // to the different bytes the next round writes under the same name.
        for (const char* suffix : {"-wal", "-shm"}) fs::remove(file.string() + suffix);
    }
    EXPECT_GT(refused, 30) << "the corpus holds damage the store must refuse";
}

TEST(PrefsStore, RepairMovesADamagedStoreAsideAndStartsAFreshOne) {
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite3";
    MakeRealisticStore(file);
    // A sound store is left alone.
    auto sound = PrefsStore::Repair(file);
    EXPECT_FALSE(sound.movedTo);
    EXPECT_EQ(sound.store->GetInt("coins"), 1234);
    // Closes the store before its file is overwritten, so the connection cannot write into the
    // damaged copy or see it change underneath.
    sound.store.reset();

    // 6000 bytes keep the first page whole and cut the second one short, so the header still looks
    // like that of a prefs store.
    const std::string damaged = ReadBytes(file).substr(0, 6000);
    WriteBytes(file, damaged);
    auto repaired = PrefsStore::Repair(file);
    ASSERT_TRUE(repaired.movedTo);
    EXPECT_EQ(repaired.movedTo->parent_path(), dir.Path());
    EXPECT_EQ(repaired.movedTo->filename().string().rfind("prefs.sqlite3.damaged-", 0), 0u) << *repaired.movedTo;
    EXPECT_EQ(ReadBytes(*repaired.movedTo), damaged) << "nothing is deleted";
    // Repair does not try to rescue values: the new store starts empty, and the old contents
    // remain only in the file that was moved.
    EXPECT_TRUE(repaired.store->Keys().empty());
    repaired.store->SetInt("coins", 1);
    repaired.store.reset();
    EXPECT_EQ(PrefsStore::Open(file)->GetInt("coins"), 1);

    // A store of a newer build is not for this one to move.
    RawSql(file, "PRAGMA user_version = 2;");
    // A newer version is no damage, so Repair passes the refusal on as an exception and leaves the
    // file under its name.
    EXPECT_THROW(PrefsStore::Repair(file), PrefsError);
    EXPECT_TRUE(fs::exists(file));
}

// What an interrupted start or repair leaves behind is tidied at the next start: temporary stores
// of a creation killed before its rename are removed (with or without a store in place), and a
// journal a repair left behind when it was stopped between the store and its journal joins the
// store it belongs to rather than being orphaned.
TEST(PrefsStore, LeftoversOfAnInterruptedStartOrRepairAreTidied) {
    // Runs with and without a store because Open takes different ways there, creating one or using
    // the one present, and both have to clear the half-made files.
    for (bool storeThere : {false, true}) {
        SCOPED_TRACE(storeThere ? "store in place" : "no store yet");
        TempDir dir;
        const fs::path file = dir.Path() / "prefs.sqlite3";
        if (storeThere) MakeRealisticStore(file);
        WriteBytes(dir.Path() / "prefs.sqlite3.new-Ab12Cd", "half made");
        WriteBytes(dir.Path() / "prefs.sqlite3.new-Ab12Cd-journal", "half made");
        PrefsStore::Open(file)->SetInt("coins", 5);
        EXPECT_FALSE(fs::exists(dir.Path() / "prefs.sqlite3.new-Ab12Cd"));
        EXPECT_FALSE(fs::exists(dir.Path() / "prefs.sqlite3.new-Ab12Cd-journal"));
        EXPECT_EQ(PrefsStore::Open(file)->GetInt("coins"), 5);
    }
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite3";
    MakeRealisticStore(file);
    const fs::path moved = dir.Path() / "prefs.sqlite3.damaged-20270101T101500Z";
    // Sets up a repair that stopped halfway: the store already has its new name while its log
    // still has the old one.
    fs::rename(file, moved);
    WriteBytes(file.string() + "-wal", "frames of the moved store");
    // With no store under this name a new one is made. The log found beside it must take the name
    // of the moved store, where the frames belong, and must not be replayed into the new one.
    PrefsStore::Open(file);
    EXPECT_EQ(ReadBytes(moved.string() + "-wal"), "frames of the moved store");
    EXPECT_FALSE(fs::exists(file.string() + "-wal"));
}

TEST(PrefsStore, ASymbolicLinkIsRefusedAndItsTargetLeftAlone) {
    TempDir dir;
    const fs::path target = dir.Path() / "elsewhere.sqlite3";
    MakeRealisticStore(target);
    const std::string bytes = ReadBytes(target);
    const fs::path file = dir.Path() / "prefs.sqlite3";
    fs::create_symlink(target, file);
    // Reading is refused as well as writing, because even a reader could create journal files
    // beside the target.
    for (auto access : {PrefsStore::Access::ReadWrite, PrefsStore::Access::Read}) {
        try {
            PrefsStore::Open(file, access);
            ADD_FAILURE() << "opened through a link";
        } catch (const PrefsError& error) {
            EXPECT_NE(std::string(error.what()).find(file.string() + ": is a symbolic link"), std::string::npos)
                << error.what();
        }
    }
    // The bytes and the missing sidecars together show that the refusal came before SQLite touched
    // the target.
    EXPECT_EQ(ReadBytes(target), bytes);
    EXPECT_EQ(SidecarsOf(target), std::vector<std::string>{});
}

// Only the store file itself may not be a link: a data folder reached through one (a --data-dir
// naming a link, a home on a linked /home) is opened, listed and repaired like any other, and the
// store lands in the folder the links lead to.
TEST(PrefsStore, LinksInTheFoldersAboveTheStoreAreFollowed) {
    TempDir dir;
    fs::create_directories(dir.Path() / "disk" / "home" / "stopgo");
    fs::create_symlink(dir.Path() / "disk" / "home" / "stopgo", dir.Path() / "linked-data");
    fs::create_symlink(dir.Path() / "disk" / "home", dir.Path() / "linked-home");
    const fs::path real = dir.Path() / "disk" / "home" / "stopgo" / "prefs.sqlite3";
    // The first folder is itself a link; the second has the link in the middle of its path, with a
    // real directory after it.
    for (const fs::path& folder : {dir.Path() / "linked-data", dir.Path() / "linked-home" / "stopgo"}) {
        SCOPED_TRACE(folder.string());
        // Removes the store of the round before, so each folder starts with a creation. In the
        // first round there is nothing to remove, which is no error.
        fs::remove(real);
        const fs::path file = folder / "prefs.sqlite3";
        PrefsStore::Open(file)->SetInt("coins", 7);
        // Opens the real path directly, so a store that had been put anywhere else would not be
        // found.
        EXPECT_EQ(PrefsStore::Open(real, PrefsStore::Access::Read)->GetInt("coins"), 7) << "made where the links lead";
        EXPECT_EQ(PrefsStore::Open(file, PrefsStore::Access::Read)->GetInt("coins"), 7);
        WriteBytes(real, ReadBytes(real).substr(0, 1000));
        const auto repaired = PrefsStore::Repair(file);
        ASSERT_TRUE(repaired.movedTo);
        EXPECT_TRUE(repaired.store->Keys().empty());
        EXPECT_TRUE(fs::exists(*repaired.movedTo));
        fs::remove(*repaired.movedTo);
    }
}

// The message of the refusal to open `file` for the game; a failure of the test when it opens.
std::string OpenRefusal(const fs::path& file) {
    try {
        PrefsStore::Open(file);
    } catch (const PrefsError& error) {
        return error.what();
    }
    // Reached only when Open succeeded. ADD_FAILURE does not end the test, and with the empty
    // string returned here the callers' searches for the path and the reason fail too.
    ADD_FAILURE() << "opened " << file << ", which cannot be written";
    return {};
}

// Covers both times at which a lock can get in the way: at Open, where it is an error, and during
// play, where the batch is kept and reads show it as if it had been written.
TEST(PrefsStore, AStoreThatCannotBeWrittenIsFoundAtOpenAndAWriteFailingInPlayIsKept) {
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite3";
    auto store = PrefsStore::Open(file);
    store->SetInt("coins", 100);

    // Another process holds the write lock for longer than the store waits.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once instead of at the first change. In WAL mode
    // readers are not held up by it, which is why opening with Access::Read still works.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::string locked = OpenRefusal(file);
    EXPECT_NE(locked.find(file.string() + ": cannot write: database is locked"), std::string::npos) << locked;
    // The first and the last position are the same only when the path occurs once, so a message
    // that names it twice fails.
    EXPECT_EQ(locked.find(file.string()), locked.rfind(file.string())) << "the path once: " << locked;
    EXPECT_EQ(PrefsStore::Open(file, PrefsStore::Access::Read)->GetInt("coins"), 100) << "listing still works";

    // During play: warned, kept in memory where reads see it, written with the next write.
    Platform::LogCapture log;
    // False means kept and not written. Reads then put the kept change on top of the file: 100 +
    // 250 = 350.
    EXPECT_FALSE(store->CommitOrKeep(PrefsStore::Batch().AddInt("coins", 250)));
    EXPECT_FALSE(store->CommitOrKeep(PrefsStore::Batch().SetInt("levelUi", 2).DeleteKey("gone")));
    EXPECT_EQ(store->KeptBatches(), 2u);
    ASSERT_EQ(log->lines.size(), 2u);
    EXPECT_EQ(log->lines[0].level, Platform::LogLevel::Warning);
    EXPECT_NE(log->lines[0].text.find(file.string()), std::string::npos) << log->lines[0].text;
    EXPECT_NE(log->lines[0].text.find("kept in memory"), std::string::npos) << log->lines[0].text;
    EXPECT_EQ(store->GetInt("coins"), 350);
    // Dump shows the kept batches too. Deleting the absent "gone" leaves no trace in it.
    EXPECT_EQ(store->Dump(), (std::vector<std::pair<std::string, std::string>>{{"coins", "350"}, {"levelUi", "2"}}));

    // The other connection adds 5 in the transaction it has held all along and then commits, which
    // releases the lock with 105 in the file.
    ASSERT_EQ(sqlite3_exec(other, "UPDATE prefs SET value = value + 5 WHERE key = 'coins'; COMMIT", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    // The kept batches go in together with this one. AddInt is run again as a change and not as
    // the total seen before, so the result is 105 + 250 = 355 and the other process's 5 is not
    // lost.
    EXPECT_TRUE(store->CommitOrKeep(PrefsStore::Batch().SetInt("currentSkin", 1)));
    EXPECT_EQ(store->KeptBatches(), 0u);
    store.reset();
    auto reopened = PrefsStore::Open(file);
    EXPECT_EQ(reopened->GetInt("coins"), 355) << "the kept change applied on top of the other process's";
    EXPECT_EQ(reopened->GetInt("levelUi"), 2);
    EXPECT_EQ(reopened->GetInt("currentSkin"), 1);
}

// True when a captured line contains the text and is a warning; the same text logged at another
// level does not count.
bool Warned(const Platform::LogCapture& log, const std::string& text) {
    for (const Platform::LogLine& line : log->lines)
        if (line.level == Platform::LogLevel::Warning && line.text.find(text) != std::string::npos) return true;
    return false;
}

// A read failing during play (an I/O error, seen when another copy of the game has committed) is
// tried once more on a fresh connection. When that fails too, play goes on with what reads last
// gave, with a warning, and progress is held (SavingHeld) rather than written over the store with
// defaults; once reads work again the held win is written on top of the other copy's.
TEST(PrefsStore, AFailingReadIsTriedAgainThenPlaysOnWithWhatItLastRead) {
    struct Case {
        const char* name;
        // How many reads fail before they work again; -1 makes them fail until Heal is called.
        int failReads;
        bool recovers;
    };
    for (const Case& c : {Case{"one failing read", 1, true}, Case{"reads failing for good", -1, false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir.Path() / "prefs.sqlite3";
        // Declared before the store, so it is destroyed after it and is still there while the
        // store closes.
        TestSupport::FaultyVfs vfs;
        auto store = PrefsStore::Open(file);
        store->SetInt("coins", 100);
        EXPECT_EQ(store->GetInt("coins"), 100);
        // A second connection commits 100 + 50 = 150, so what the first one has cached is out of
        // date and it must go back to the file.
        PrefsStore::Open(file)->Commit(PrefsStore::Batch().AddInt("coins", 50).SetInt("levelUi", 2));

        Platform::LogCapture log;
        vfs.failReads = c.failReads;
        EXPECT_EQ(store->GetInt("coins"), c.recovers ? 150 : 100);
        // levelUi was not read before the fault, so there is no last value to fall back on and the
        // caller's default of 1 is given.
        EXPECT_EQ(store->GetInt("levelUi", 1), c.recovers ? 2 : 1);
        EXPECT_EQ(store->SavingHeld(), !c.recovers);
        EXPECT_EQ(Warned(log, file.string() + ": read failed"), !c.recovers)
            << (log->lines.empty() ? "" : log->lines[0].text);
        EXPECT_EQ(store->CommitOrKeep(PrefsStore::Batch().AddInt("coins", 10)), c.recovers);
        // With reads working again the 10 is added to 150. With reads failing it is added to the
        // last known 100, and that 110 is only what play sees, not a total to be written.
        EXPECT_EQ(store->GetInt("coins"), c.recovers ? 160 : 110);

        vfs.Heal();
        // Once the file can be read, the held change is put on top of what is really stored: 150 +
        // 10 = 160. Writing back the 110 would have wiped out the other copy's 50.
        EXPECT_EQ(store->GetInt("coins"), 160);
        EXPECT_TRUE(store->CommitOrKeep(PrefsStore::Batch().SetInt("currentSkin", 1)));
        EXPECT_FALSE(store->SavingHeld());
        store.reset();
        auto reopened = PrefsStore::Open(file, PrefsStore::Access::Read);
        EXPECT_EQ(reopened->GetInt("coins"), 160);
        EXPECT_EQ(reopened->GetInt("levelUi"), 2);
    }
}

// A disk that fails during play: every write held in memory (and SavingHeld) until one goes
// through. A commit whose data reached the file and only its sync failed is not reported as lost
// at exit: the next start finds it there.
TEST(PrefsStore, AFailingDiskHoldsProgressAndAnUnconfirmedWriteIsNotCalledLost) {
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite3";
    TestSupport::FaultyVfs vfs;
    {
        auto store = PrefsStore::Open(file);
        store->SetInt("coins", 100);
        // -1 makes every write fail until Heal. The 20 coins are kept in memory and go in with the
        // next batch that succeeds, giving 120.
        vfs.failWrites = -1;
        EXPECT_FALSE(store->CommitOrKeep(PrefsStore::Batch().AddInt("coins", 20)));
        EXPECT_TRUE(store->SavingHeld());
        vfs.Heal();
        EXPECT_TRUE(store->CommitOrKeep(PrefsStore::Batch().SetInt("levelUi", 2)));
        EXPECT_FALSE(store->SavingHeld()) << "a write went through";

        // Now the data reaches the file and only the sync reports failure, so the store cannot
        // tell whether the 5 coins will last.
        vfs.failSyncs = -1;
        EXPECT_FALSE(store->CommitOrKeep(PrefsStore::Batch().AddInt("coins", 5)));
        EXPECT_TRUE(store->SavingHeld());
        // The capture starts after the failed commit, so what it holds was logged by closing the
        // store, which is when unwritten progress is reported.
        Platform::LogCapture log;
        store.reset();
        EXPECT_FALSE(Warned(log, "lost")) << log->lines.back().text;
        EXPECT_TRUE(Warned(log, "did not confirm"));
    }
    vfs.Heal();
    auto reopened = PrefsStore::Open(file, PrefsStore::Access::Read);
    // 100 + 20 + 5 = 125. A total of 130 would mean that the unconfirmed batch had been applied
    // twice.
    EXPECT_EQ(reopened->GetInt("coins"), 125);
    EXPECT_EQ(reopened->GetInt("levelUi"), 2);
}

TEST(PrefsStore, CountersChangeInsideTheTransaction) {
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite3";
    auto a = PrefsStore::Open(file);
    auto b = PrefsStore::Open(file);
    // Two copies of the game paying in turn: neither writes back a total it read before.
    for (int i = 0; i < 10; ++i) {
        a->Commit(PrefsStore::Batch().AddInt("coins", 100));
        b->Commit(PrefsStore::Batch().AddInt("coins", 10));
    }
    // Ten payments of 100 and ten of 10. If either store had written back a total it remembered,
    // some of the other's payments would be missing.
    EXPECT_EQ(a->GetInt("coins"), 1100);
    // A spend the stored count does not cover is refused inside the transaction, with everything
    // else of its batch.
    auto spend = [](int amount) {
        // Builds a purchase that checks and pays in one step. The check runs on the entries as
        // they are inside the transaction, and returning false drops the whole batch, including
        // the SetInt chained after it.
        PrefsStore::Batch batch;
        batch.Update([amount](PrefsStore::Entries& e) {
                 const int left = e.GetInt("coins") - amount;
                 if (left < 0) return false;
                 e.SetInt("coins", left);
                 return true;
             })
            .SetInt("owned", 1);
        return batch;
    };
    // 1100 - 1000 leaves 100, so the next spend of 101 is one coin too much. Commit reports that
    // by returning false and does not throw.
    EXPECT_TRUE(a->Commit(spend(1000)));
    EXPECT_FALSE(b->Commit(spend(101)));
    EXPECT_EQ(b->GetInt("coins"), 100);
    EXPECT_EQ(b->GetInt("owned"), 1) << "from the first purchase only";
    // Clears the mark of the first purchase, since otherwise the second refusal could not show
    // that its own "owned" was left out.
    b->DeleteKey("owned");
    EXPECT_FALSE(b->Commit(spend(101)));
    EXPECT_FALSE(b->HasKey("owned"));
    // Held at the ends of the range.
    a->SetInt("coins", std::numeric_limits<int>::max() - 1);
    // The sum would be four past the largest int. It stops at that end and does not wrap round to
    // a negative count.
    a->Commit(PrefsStore::Batch().AddInt("coins", 5));
    EXPECT_EQ(a->GetInt("coins"), std::numeric_limits<int>::max());
}

// A process buying one offer after another is SIGKILLed at random points of its purchases: every
// offer the store holds as owned was paid for, no coin went without its offer, and every purchase
// the buyer saw committed is there. The buyer reports each commit through a pipe, and the kill
// comes after a random number of them (not after a stretch of wall time, which a busy machine
// may spend on anything else).
TEST(PrefsStore, APurchaseKilledAnywhereIsWhollyInOrWhollyOut) {
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite3";
    // Coins plus 150 for each owned offer must come to 1000000 after every kill. Three purchases,
    // for example, leave 999550 coins and 3 * 150 = 450 in offers.
    constexpr int kStart = 1000000, kPrice = 150;
    PrefsStore::Open(file)->SetInt("coins", kStart);
    std::mt19937 random(77);
    int reported = 0;
    for (int kill = 0; kill < 20; ++kill) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            // Opened after the fork, since a SQLite connection may not be shared with the parent.
            auto store = PrefsStore::Open(file);
            for (int offer = 0;; ++offer) {
                // The kill number is part of the key, so no later child buys an offer an earlier
                // one already owns, and each purchase adds exactly one key.
                const std::string key = std::to_string(kill) + "Item" + std::to_string(offer);
                PrefsStore::Batch purchase;
                purchase.Update([](PrefsStore::Entries& e) {
                            const int left = e.GetInt("coins") - kPrice;
                            if (left < 0) return false;
                            e.SetInt("coins", left);
                            return true;
                        })
                    .SetInt(key, 1);
                store->Commit(purchase);
                // Sent only after Commit has returned, so each byte the parent reads stands for a
                // finished purchase. _exit leaves without running the test program's exit code in
                // the child.
                if (::write(pipeFds[1], "b", 1) != 1) ::_exit(1);
            }
        }
        ::close(pipeFds[1]);
        // The parent has closed its copy of the write end by now, so its read ends instead of
        // waiting forever when the child dies early. The child is killed after one to four
        // reports.
        const int commits = 1 + static_cast<int>(random() % 4);
        int seen = 0;
        char byte;
        while (seen < commits && ::read(pipeFds[0], &byte, 1) == 1) ++seen;
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(pipeFds[0]);
        ASSERT_EQ(seen, commits) << "the buyer died on its own";
        reported += seen;
        auto store = PrefsStore::Open(file);  // opens after every kill
        // Every key but "coins" is an offer, so the count of keys less one is the number of offers
        // bought so far, over all children.
        const int owned = static_cast<int>(store->Keys().size()) - 1;
        EXPECT_EQ(store->GetInt("coins") + owned * kPrice, kStart) << "after kill " << kill;
        // At least as many, not exactly as many: the child may commit further purchases between
        // the last byte the parent read and the kill.
        EXPECT_GE(owned, reported) << "a purchase reported as committed is missing, after kill " << kill;
    }
}

TEST(PrefsStore, IntegersPastThirtyTwoBitsReadAsTheNearestEndWithAWarning) {
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite3";
    PrefsStore::Open(file)->SetInt("coins", 1);
    // 4294967301 is 2^32 + 5, so simply cutting it to 32 bits would give 5. That plausible wrong
    // count is what reading the nearest end avoids. The other value is below the smallest int.
    RawSql(file, "UPDATE prefs SET value = 4294967301 WHERE key = 'coins';"
                 "INSERT INTO prefs VALUES ('low', 0, -9000000000);");
    Platform::LogCapture log;
    auto store = PrefsStore::Open(file);
    EXPECT_EQ(store->GetInt("coins"), std::numeric_limits<int>::max());
    EXPECT_EQ(store->GetInt("low"), std::numeric_limits<int>::min());
    EXPECT_TRUE(log->Contains("prefs store " + file.string() +
                              ": \"coins\" holds 4294967301, past the 32-bit range; read as 2147483647"));
    // Adding to a value past the range starts from the end it reads as, and the result stays at
    // that end, so neither counter wraps.
    store->Commit(PrefsStore::Batch().AddInt("coins", 1).AddInt("low", -1));
    EXPECT_EQ(store->GetInt("coins"), std::numeric_limits<int>::max());
    EXPECT_EQ(store->GetInt("low"), std::numeric_limits<int>::min());
}

// A small file system of its own, to fill up; needs the right to mount (root).
class SmallDisk {
public:
    // Does not throw when the mount is impossible; it leaves m_mounted false and the test decides
    // what to do. The command is tried only as root, and the size of 128 KiB keeps the disk quick
    // to fill.
    SmallDisk() {
        std::string pattern = (fs::temp_directory_path() / "sg_disk_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        m_path = pattern;
        const std::string command = "mount -t tmpfs -o size=128k tmpfs " + m_path.string() + " 2>/dev/null";
        m_mounted = ::geteuid() == 0 && std::system(command.c_str()) == 0;
    }
    // Unmounts before removing, because the directory cannot be removed while it is still a mount
    // point.
    ~SmallDisk() {
        if (m_mounted) std::system(("umount " + m_path.string()).c_str());
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    // Has to be asked before Path() is used: without the mount the path is an ordinary directory,
    // or empty when even that could not be made.
    bool Mounted() const { return m_mounted; }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
    bool m_mounted = false;
};

// A store on a file system mounted read-only (which also holds for root): found at open, with its
// path.
TEST(PrefsStore, AStoreOnAReadOnlyFileSystemIsFoundAtOpen) {
    SmallDisk disk;
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    const fs::path file = disk.Path() / "prefs.sqlite3";
    // Made while the disk is still writable and closed at the end of the statement, since a file
    // open for writing would keep the disk from being remounted read-only.
    PrefsStore::Open(file)->SetInt("coins", 5);
    ASSERT_EQ(std::system(("mount -o remount,ro " + disk.Path().string()).c_str()), 0);
    const std::string refusal = OpenRefusal(file);
    EXPECT_NE(refusal.find(file.string() + ": cannot write"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("Read-only file system"), std::string::npos) << refusal;
    EXPECT_EQ(PrefsStore::Open(file, PrefsStore::Access::Read)->GetInt("coins"), 5) << "listing needs read access only";
}

TEST(PrefsStore, AFullDiskIsReportedAsAFullDisk) {
    SmallDisk disk;
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    const fs::path file = disk.Path() / "prefs.sqlite3";
    auto store = PrefsStore::Open(file);
    store->SetInt("coins", 5);
    // Fill what is left.
    {
        std::ofstream filler(disk.Path() / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Ends when the stream goes bad, which is when no further block fits. The enclosing braces
        // close the filler before the store is tried.
        while (filler.write(block.data(), block.size())) {
        }
    }
    try {
        PrefsStore::Batch batch;
        // Each of the 200 keys is over 200 characters long, so the batch needs at least 40 KB and
        // cannot fit into gaps left by the filler.
        for (int i = 0; i < 200; ++i) batch.SetInt("key" + std::to_string(i) + std::string(200, 'k'), i);
        store->Commit(batch);
        ADD_FAILURE() << "a write to a full disk succeeded";
    } catch (const PrefsError& error) {
        EXPECT_EQ(error.kind(), PrefsError::Kind::DiskFull) << error.what();
        EXPECT_NE(std::string(error.what()).find(file.string() + ": write failed: the disk is full"),
                  std::string::npos)
            << error.what();
    }
    // The failed batch is undone and the store stays readable, with the value from before the disk
    // filled up.
    EXPECT_EQ(store->GetInt("coins"), 5);
    store.reset();
    EXPECT_EQ(PrefsStore::Open(file, PrefsStore::Access::Read)->GetInt("coins"), 5) << "listing on a full disk";
}

// ---- data directory --------------------------------------------------------------------

// Sets or unsets an environment variable for one scope.
class EnvOverride {
public:
    // The old value is copied into a string, because the pointer from getenv may no longer be good
    // once the variable is changed. No value means unset, which differs from set to an empty
    // string, and the cases below use both.
    EnvOverride(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvOverride() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    // A copy would restore the variable a second time, possibly after a newer override had been
    // put in place.
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(DataDir, ResolvesFromTheCommandLineThenXdgThenHome) {
    using Opt = std::optional<std::string>;
    struct Case {
        Opt cli, xdg, home;
        Opt expected;  // nullopt: throws
    };
    // A directory from the command line is used just as given, even a relative one, and an empty
    // one is an error and not a reason to look further. XDG_DATA_HOME counts only when absolute
    // and gets "stopgo" added. Otherwise HOME is used, which must be absolute too, or the call
    // throws.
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
        // Both variables are set for every case, so the environment of the person running the
        // tests has no say. They are put back at the end of each round, also when an expectation
        // fails.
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
    // None of the three folders exists yet, so this checks that missing parents are made as well.
    const fs::path nested = dir.Path() / "a" / "b" / "stopgo";
    Platform::EnsureWritableDir(nested);
    EXPECT_TRUE(fs::is_directory(nested));
    Platform::EnsureWritableDir(nested);  // already there

    // A plain file stands in the way, once as the directory itself and once as the parent of one.
    // Each must give an error with the full path in it.
    WriteBytes(dir.Path() / "file", "x");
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

// Tells three answers apart: true for a directory, false for nothing there, and an exception for
// something else under that name, which a caller should not take for a missing folder.
TEST(DataDir, ExistingDirTellsNothingFromSomethingElse) {
    TempDir dir;
    EXPECT_TRUE(Platform::ExistingDir(dir.Path()));
    EXPECT_FALSE(Platform::ExistingDir(dir.Path() / "none"));
    WriteBytes(dir.Path() / "file", "x");
    // fs::exists follows links and would say that nothing is there, so a dangling link needs a
    // check of its own to be reported as what it is.
    fs::create_symlink(dir.Path() / "none", dir.Path() / "dangling");
    for (const auto& [name, reason] : {std::pair{"file", "not a directory"}, std::pair{"dangling", "a symbolic link to nothing"}}) {
        try {
            Platform::ExistingDir(dir.Path() / name);
            ADD_FAILURE() << name;
        } catch (const Platform::DataDirError& error) {
            EXPECT_NE(std::string(error.what()).find((dir.Path() / name).string() + ": " + reason), std::string::npos)
                << error.what();
        }
    }
    // The link is refused here too; the directory it points to is not created through it.
    EXPECT_THROW(Platform::EnsureWritableDir(dir.Path() / "dangling"), Platform::DataDirError);
}

TEST(DataDir, EnsureWritableDirRefusesAReadOnlyDirectory) {
    AsUnprivilegedUser([] {
        TempDir dir;
        const fs::path locked = dir.Path() / "locked";
        fs::create_directory(locked);
        // Leaves read and search rights but no write right, so the directory exists and can be
        // listed, and only an attempt to write in it shows the problem. Root would not be stopped
        // by these bits.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_THROW(Platform::EnsureWritableDir(locked), Platform::DataDirError);
        // TempDir gives rights back on its own top directory only, so the one inside is put right
        // here. EXPECT_THROW goes on after a failure, so this line runs in that case too.
        fs::permissions(locked, fs::perms::owner_all);
    });
}

}  // namespace
