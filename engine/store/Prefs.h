#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {

// Raised when the prefs file cannot be opened, is not one of ours, or a write did not reach the disk.
// The message always names the file, so a player's bug report says which file is at fault.
class PrefsError : public std::runtime_error {
public:
    enum class Kind {
        Failed,    // could not read or write (permissions, lock held, I/O error)
        DiskFull,  // a write found no room on the disk
        Damaged,   // the file is not a sound prefs store of ours (`PrefsStore::Repair` moves it aside)
        Newer,     // written by a newer version of the game: left alone, also by a repair
        BadValue,  // a value that cannot be stored (NaN)
    };
    explicit PrefsError(const std::string& what, Kind kind = Kind::Failed)
        : std::runtime_error(what), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// The player's saved settings and progress: typed int and float entries under text keys, kept in a
// SQLite file in the data directory. Every write is on disk when the call returns, so quitting (or
// crashing) right after a level never loses it. A key holds one type at a time: reading it as the
// other type gives the default, and writing the other type replaces it. Integers are 32-bit; a
// stored integer past that range (written by hand or by another program) reads as the nearest end
// of the range, with a warning.
//
// Several copies of the game may share one file: counters change by steps applied inside the
// store's transaction (`Batch::AddInt`, `Batch::Update`), never by writing back a total read
// earlier, so no copy loses another's coins.
// One store is used from one thread at a time.
class PrefsStore {
public:
    // Marks the file as ours (SQLite header "application_id"): "SGPF".
    static constexpr std::int32_t ApplicationId = 0x53475046;
    // Layout of the file (SQLite header "user_version"); bump when the table changes.
    static constexpr int SchemaVersion = 1;

    struct Impl;

    // The entries as the transaction applying a batch sees them, for the steps of a batch: reads
    // see the batch's own earlier writes.
    class Entries {
    public:
        int GetInt(std::string_view key, int defaultValue = 0) const;
        float GetFloat(std::string_view key, float defaultValue = 0.f) const;
        bool HasKey(std::string_view key) const;
        void SetInt(std::string_view key, int value);
        // A NaN is refused (PrefsError, kind BadValue): it cannot be stored faithfully.
        void SetFloat(std::string_view key, float value);
        void DeleteKey(std::string_view key);

        // Defined with the store: writes collected in memory instead of the file.
        struct Overlay;

    private:
        friend class PrefsStore;
        friend struct Impl;
        Entries(Impl& impl, Overlay* overlay) : m_impl(impl), m_overlay(overlay) {}
        Impl& m_impl;
        Overlay* m_overlay;  // null: reads and writes go to the open transaction
    };

    // A group of writes that reaches the disk together or not at all, e.g. a level's counters and
    // the coins it paid out. Steps apply in the order they were added.
    class Batch {
    public:
        Batch& SetInt(std::string_view key, int value);
        Batch& SetFloat(std::string_view key, float value);
        Batch& DeleteKey(std::string_view key);
        // Adds `delta` to the stored integer (`base` when absent), held at the ends of the 32-bit
        // range instead of wrapping.
        Batch& AddInt(std::string_view key, std::int64_t delta, int base = 0);
        // A step that reads and writes inside the transaction. Returning false refuses the whole
        // batch: nothing of it is stored (a spend the stored coins do not cover, say).
        Batch& Update(std::function<bool(Entries&)> step);
        // The steps of `other`, after these.
        Batch& Append(const Batch& other);
        bool Empty() const { return m_steps.empty(); }

    private:
        friend class PrefsStore;
        friend struct Impl;
        std::vector<std::function<bool(Entries&)>> m_steps;
    };

    enum class Access {
        ReadWrite,  // the game: the file must be writable now (checked at open)
        Read,       // tools that only list the entries
    };

    // Opens the store at `file`, creating it when missing or empty: a new store is made complete
    // under a temporary name beside it and renamed into place, so it is never seen half-made. An
    // existing file is checked whole (its ids, its table and SQLite's integrity check) before
    // anything is written; a hot journal left by a crash is rolled back first. Throws PrefsError
    // when the file is unreadable, damaged, not a prefs store of ours, itself a symbolic link (links
    // in the folders above it are resolved once, and the store opened by that path), or (with
    // Access::ReadWrite) cannot be written; a refused file is left exactly as it was, with nothing
    // created beside it.
    static std::unique_ptr<PrefsStore> Open(const std::filesystem::path& file, Access access = Access::ReadWrite);
    // A store that lives only as long as the object; for tests and tools.
    static std::unique_ptr<PrefsStore> InMemory();

    // Opens the store at `file`; when it is refused as damaged (kind Damaged) it is moved aside
    // (with its journal files) under a name of its own and a fresh store is started. Nothing is
    // deleted. Returns the store and the name the damaged file now has (none when it was sound).
    struct Repaired {
        std::unique_ptr<PrefsStore> store;
        std::optional<std::filesystem::path> movedTo;
    };
    static Repaired Repair(const std::filesystem::path& file);

    ~PrefsStore();
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    // The file behind the store (":memory:" for InMemory()).
    const std::filesystem::path& Path() const;

    // Reads include the changes kept in memory after a failed write (see CommitOrKeep). A read that
    // fails is tried once more on a fresh connection; when that fails too, it logs a warning and
    // gives what the last read of the key gave (the default when it was never read), and
    // SavingHeld() holds until a read or a write succeeds.
    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.f) const;
    bool HasKey(std::string_view key) const;
    // Sorted bytewise.
    std::vector<std::string> Keys() const;
    // Every entry as key and value text, sorted by key: ints in decimal, floats as "%.9g" (reads
    // back to the same float). For debug screens and bug reports.
    std::vector<std::pair<std::string, std::string>> Dump() const;

    // Each write below is its own transaction; a failure throws PrefsError and changes nothing.
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void DeleteKey(std::string_view key);
    // Commits the changes kept from earlier failed writes, then `batch`. Returns false when a step
    // of `batch` refused it (nothing of it is stored); throws PrefsError when it did not reach the
    // disk (nothing of it is stored; earlier kept changes stay kept).
    bool Commit(const Batch& batch);
    // The same, for play: a write that fails (lock held, disk full, I/O error) logs a warning and
    // keeps the batch in memory, where reads see it, to be committed before the next write (or when
    // the store closes). Returns whether it is on disk now. Only a bad value throws.
    bool CommitOrKeep(const Batch& batch);
    // Batches kept in memory after failed writes.
    std::size_t KeptBatches() const;
    // Whether progress cannot be saved right now: changes are kept in memory after a failed write,
    // or reading fails (and reads give what they last gave). Clears once a write reaches the file.
    bool SavingHeld() const;

    // Called after every write above has committed (not after a failed one): a backend whose file
    // system only keeps what is copied out (a web browser's storage) copies it out then.
    void AfterWrite(std::function<void()> callback) { m_afterWrite = std::move(callback); }

private:
    explicit PrefsStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
    std::function<void()> m_afterWrite;
    void Written() const {
        if (m_afterWrite) m_afterWrite();
    }
};

// The prefs store of the running game (the engine's store: a file in the data directory, or in
// memory for tests). Every write is on disk when the call returns; one that fails (lock held, disk
// full, I/O error) logs a warning and is kept in memory, where reads see it, and written with the
// next write. Counters change by steps inside the store's transaction (`PrefsStore::Batch::AddInt`,
// `Update`), never by writing back a total read earlier.
struct Prefs {
    static int GetInt(std::string_view key, int defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.f);
    static bool HasKey(std::string_view key);
    static void SetInt(std::string_view key, int value);
    static void SetFloat(std::string_view key, float value);
    static void DeleteKey(std::string_view key);
    // Several writes committed together: all of them reach the disk, or none (and they are kept
    // for the next write). False when a step of the batch refused it.
    static bool Commit(const PrefsStore::Batch& batch);
    // A batch that must be on disk now or not happen at all (a purchase): false when a step refused
    // it; throws PrefsError, with nothing stored or kept, when the write failed.
    static bool CommitNow(const PrefsStore::Batch& batch);
    // Whether progress cannot be saved right now (writes kept in memory, or reads failing), for
    // the game to tell the player.
    static bool SavingHeld();
};

}  // namespace Platform
