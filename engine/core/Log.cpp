/*
 * Writes log lines to the console and to a changeable list of sinks, both held in one process-wide
 * state. Info and Warning go through Log::Write, which prints to stderr while the console is on
 * and then raises the sink list with the same line. LogCapture switches the console off and keeps
 * its own CaptureSink registered while it lives.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "engine/core/CallbackList.h"

namespace Platform {
namespace {

struct LogState {
    // A sink may add or remove sinks as it writes a line (a capture ending itself, say).
    CallbackList<std::shared_ptr<LogSink>> sinks;
    bool console = true;
};

LogState& State() {
    static LogState s;
    return s;
}

const char* LevelName(LogLevel l) { return l == LogLevel::Info ? "info" : "warning"; }

class FileLogSink : public LogSink {
public:
    // Opens for appending, so lines from earlier runs stay.
    explicit FileLogSink(const std::string& path) : m_path(path), m_out(path, std::ios::app) {
        if (!m_out) throw std::runtime_error("cannot open log file " + path);
    }
    void Write(LogLevel level, std::string_view text) override {
        m_out << LevelName(level) << '\t' << text << '\n';
        // Flushed line by line, so what was logged isn't left in the stream's buffer if the
        // process dies.
        m_out.flush();
    }

private:
    std::string m_path;
    std::ofstream m_out;
};

}  // namespace

bool CaptureSink::Contains(std::string_view text) const { return Count(text) > 0; }

int CaptureSink::Count(std::string_view text) const {
    // Matches whole lines only: "load" does not count "load failed".
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const LogLine& l) { return l.text == text; }));
}

LogCapture::LogCapture() : m_sink(std::make_shared<CaptureSink>()) {
    Log::Console(false);
    Log::AddSink(m_sink);
}

LogCapture::~LogCapture() { Log::RemoveSink(m_sink); }

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }

void Log::Write(LogLevel level, std::string_view text) {
    auto& s = State();
    if (s.console) {
        // A string_view need not end in a zero, so the length is passed along.
        std::fprintf(stderr, "%s: %.*s\n", LevelName(level), static_cast<int>(text.size()), text.data());
    }
    s.sinks.Raise([&](const std::shared_ptr<LogSink>& sink) { sink->Write(level, text); });
}

void Log::AddSink(std::shared_ptr<LogSink> sink) { State().sinks.Add(std::move(sink)); }

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    // Compares pointers, so only this very sink goes, not another of the same kind.
    State().sinks.RemoveAll([&](const std::shared_ptr<LogSink>& s) { return s == sink; });
}

void Log::ClearSinks() { State().sinks.Clear(); }
void Log::Console(bool on) { State().console = on; }

std::shared_ptr<LogSink> Log::FileSink(const std::string& path) { return std::make_shared<FileLogSink>(path); }

}  // namespace Platform
