#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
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
    using std::runtime_error::runtime_error;
};

// The player's saved settings and progress: typed int and float entries under text keys, kept in a
// SQLite file in the data directory. Every write is on disk when the call returns, so quitting (or
// crashing) right after a level never loses it. A key holds one type at a time: reading it as the
// other type gives the default, and writing the other type replaces it.
// One store is used from one thread at a time.
class PrefsStore {
public:
    // Marks the file as ours (SQLite header "application_id"): "SGPF".
    static constexpr std::int32_t ApplicationId = 0x53475046;
    // Layout of the file (SQLite header "user_version"); bump when the table changes.
    static constexpr int SchemaVersion = 1;

    // A group of writes that reaches the disk together or not at all, e.g. a level's score and the
    // coins it paid out. Writes apply in the order they were added.
    class Batch {
    public:
        Batch& SetInt(std::string_view key, int value);
        Batch& SetFloat(std::string_view key, float value);
        Batch& DeleteKey(std::string_view key);
        bool Empty() const { return m_writes.empty(); }

    private:
        friend class PrefsStore;
        enum class Op { SetInt, SetFloat, Delete };
        struct Write {
            Op op;
            std::string key;
            int intValue = 0;
            float floatValue = 0.f;
        };
        std::vector<Write> m_writes;
    };

    // Opens the store at `file`, creating it when missing or empty. Throws PrefsError when the file
    // is unreadable or is not a prefs store of ours; such a file is left exactly as it was.
    static std::unique_ptr<PrefsStore> Open(const std::filesystem::path& file);
    // A store that lives only as long as the object; for tests and tools.
    static std::unique_ptr<PrefsStore> InMemory();

    ~PrefsStore();
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    // The file behind the store (":memory:" for InMemory()).
    const std::filesystem::path& Path() const;

    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.f) const;
    bool HasKey(std::string_view key) const;
    // Sorted bytewise.
    std::vector<std::string> Keys() const;
    // Every entry as key and value text, sorted by key: ints in decimal, floats as "%.9g" (reads
    // back to the same float). For debug screens and bug reports.
    std::vector<std::pair<std::string, std::string>> Dump() const;

    // Each write below is its own transaction; a failure throws PrefsError and changes nothing.
    // A NaN float is refused (PrefsError): it cannot be stored faithfully.
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void DeleteKey(std::string_view key);
    void Commit(const Batch& batch);

private:
    struct Impl;
    explicit PrefsStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Platform
