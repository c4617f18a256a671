#pragma once
// The engine log: information and warning lines with exact texts, sent to any number of sinks
// (the console, a file, a capture for tests). Refusals in the game are log lines, never exceptions.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class LogLevel { Info, Warning };

struct LogLine {
    LogLevel level;
    std::string text;
    friend bool operator==(const LogLine&, const LogLine&) = default;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(LogLevel level, std::string_view text) = 0;
};

// Keeps every line for tests to read back.
class CaptureSink : public LogSink {
public:
    void Write(LogLevel level, std::string_view text) override { lines.push_back({level, std::string(text)}); }
    bool Contains(std::string_view text) const;
    int Count(std::string_view text) const;
    std::vector<LogLine> lines;
};

class Log;

// Captures every log line for as long as it lives, with the console quiet: tests read
// `capture->lines` or `capture->Contains(text)`.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    CaptureSink* operator->() const { return m_sink.get(); }
    CaptureSink& operator*() const { return *m_sink; }

private:
    std::shared_ptr<CaptureSink> m_sink;
};

class Log {
public:
    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Write(LogLevel level, std::string_view text);

    // Sinks are shared; a sink stays attached until removed.
    static void AddSink(std::shared_ptr<LogSink> sink);
    static void RemoveSink(const std::shared_ptr<LogSink>& sink);
    static void ClearSinks();
    // The console sink (stderr); on by default, off in tests that capture.
    static void Console(bool on);

    // Opens FILE for "info<TAB>text" / "warning<TAB>text" lines; throws std::runtime_error naming it.
    static std::shared_ptr<LogSink> FileSink(const std::string& path);
};

}  // namespace Platform
