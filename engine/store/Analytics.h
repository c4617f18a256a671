#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace Platform {

// Records the game's analytics events as JSON lines (one object per line) in a file in the data
// directory, so a session's starts and finishes can be collected or looked at later. Each event is
// handed to the OS before the call returns, so a crash right after loses nothing already logged.
// The file is opened on the first event and always appended to. Analytics is telemetry: an event
// that cannot be written logs a warning (once, until a write succeeds again) and the game plays on.
// It does not grow without end: a line that would take the file past `maxBytes` first moves it
// to the same name with ".1" (replacing the one there) and starts a new one.
class Analytics {
public:
    // The file's name inside the data directory.
    static constexpr std::string_view FileName = "analytics.jsonl";
    // About ten thousand levels of events (104 bytes a level).
    static constexpr std::uintmax_t MaxBytes = 1 << 20;

    explicit Analytics(std::filesystem::path file, std::uintmax_t maxBytes = MaxBytes);
    // Records nothing; for tests and tools.
    static Analytics Disabled();

    Analytics(Analytics&&) noexcept = default;
    Analytics& operator=(Analytics&&) noexcept = default;
    ~Analytics() = default;

    bool Enabled() const { return m_enabled; }
    const std::filesystem::path& Path() const { return m_path; }

    // {"event":"game_started","level":"<level>"}
    void GameStarted(std::string_view level);
    // {"event":"game_finished","completed":<bool>,"score":<int>,"level":"<level>"}
    void GameFinished(bool completed, int score, std::string_view level);

private:
    Analytics() = default;
    // Appends one line; a failure is a warning, not an error.
    void Record(const std::string& line);
    // Writes one line and flushes it; throws std::runtime_error naming the file on failure.
    void Append(const std::string& line);

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    // Moves the full file aside to ".1" and closes it; when another copy of the game has already
    // moved the file this one writes to, only closes it (the next line opens the new one).
    void Rotate();

    std::filesystem::path m_path;
    std::uintmax_t m_maxBytes = MaxBytes;
    bool m_enabled = false;
    bool m_failing = false;  // the last write failed and was reported
    std::unique_ptr<std::FILE, FileCloser> m_file;
};

// The analytics of the running game (the engine's: a file in the data directory, or disabled).
struct AnalyticsEvents {
    static void GameStarted(std::string_view level);
    static void GameFinished(bool completed, int score, std::string_view level);
};

}  // namespace Platform
