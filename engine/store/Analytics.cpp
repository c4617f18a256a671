#include "engine/store/Analytics.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "engine/core/Log.h"

namespace Platform {

namespace {

// The level text as a JSON string literal. Bytes that are not UTF-8 become U+FFFD rather than
// failing the event.
std::string Quote(std::string_view text) {
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Analytics::Analytics(std::filesystem::path file, std::uintmax_t maxBytes)
    : m_path(std::move(file)), m_maxBytes(maxBytes), m_enabled(true) {}

Analytics Analytics::Disabled() {
    return Analytics();
}

void Analytics::GameStarted(std::string_view level) {
    if (!m_enabled) return;
    Record(R"({"event":"game_started","level":)" + Quote(level) + "}\n");
}

void Analytics::GameFinished(bool completed, int score, std::string_view level) {
    if (!m_enabled) return;
    Record(R"({"event":"game_finished","completed":)" + std::string(completed ? "true" : "false") +
           ",\"score\":" + std::to_string(score) + ",\"level\":" + Quote(level) + "}\n");
}

void Analytics::Record(const std::string& line) {
    try {
        Append(line);
        m_failing = false;
    } catch (const std::runtime_error& e) {
        if (!m_failing) Log::Warning(std::string(e.what()) + "; playing on without recording analytics events");
        m_failing = true;
    }
}

void Analytics::Rotate() {
    struct stat ours {}, named {};
    const bool same = ::fstat(::fileno(m_file.get()), &ours) == 0 && ::stat(m_path.c_str(), &named) == 0 &&
                      ours.st_dev == named.st_dev && ours.st_ino == named.st_ino;
    if (same && static_cast<std::uintmax_t>(ours.st_size) > 0) {
        std::filesystem::path old = m_path;
        old += ".1";
        std::error_code ec;
        std::filesystem::rename(m_path, old, ec);
        if (ec) throw std::runtime_error("analytics " + m_path.string() + ": cannot move it to " + old.string() + ": " + ec.message());
    }
    // Moved here, or by another copy of the game: the next line starts the new file.
    m_file.reset();
}

void Analytics::Append(const std::string& line) {
    // Twice at most: a full file is moved aside, and the new one opened.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!m_file) {
            m_file.reset(std::fopen(m_path.c_str(), "a"));
            if (!m_file) {
                throw std::runtime_error("analytics " + m_path.string() +
                                         ": cannot open: " + std::strerror(errno));
            }
            // Unbuffered: each line goes to the file in one write, so nothing lingers in a buffer and
            // lines from two running copies of the game do not interleave.
            std::setvbuf(m_file.get(), nullptr, _IONBF, 0);
        }
        struct stat st {};
        const bool full = ::fstat(::fileno(m_file.get()), &st) == 0 && st.st_size > 0 &&
                          static_cast<std::uintmax_t>(st.st_size) + line.size() > m_maxBytes;
        if (!full) break;
        Rotate();
    }
    if (!m_file) throw std::runtime_error("analytics " + m_path.string() + ": cannot open after moving it aside");
    errno = 0;
    const bool written = std::fwrite(line.data(), 1, line.size(), m_file.get()) == line.size();
    if (!written || std::fflush(m_file.get()) != 0) {
        const int error = errno;
        // The next event opens the file again.
        m_file.reset();
        throw std::runtime_error("analytics " + m_path.string() +
                                 ": write failed: " + (error ? std::strerror(error) : "unknown error"));
    }
}

}  // namespace Platform
