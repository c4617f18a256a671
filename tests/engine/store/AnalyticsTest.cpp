// The analytics log: exact lines, appending, escaping, and failures that name the file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/store/Analytics.h"
#include "engine/core/Log.h"

namespace {

namespace fs = std::filesystem;
using Platform::Analytics;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "sg_analytics_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Analytics, WritesEachEventAsOneExactLine) {
    TempDir dir;
    const fs::path file = dir.Path() / Analytics::FileName;
    Analytics analytics(file);
    analytics.GameStarted("1");
    analytics.GameFinished(true, 205, "2");
    // Read while the writer is still alive: each line must already be in the file.
    EXPECT_EQ(ReadAll(file),
              "{\"event\":\"game_started\",\"level\":\"1\"}\n"
              "{\"event\":\"game_finished\",\"completed\":true,\"score\":205,\"level\":\"2\"}\n");
    analytics.GameFinished(false, -3, "10");
    analytics.GameFinished(false, 0, "");
    EXPECT_EQ(ReadAll(file),
              "{\"event\":\"game_started\",\"level\":\"1\"}\n"
              "{\"event\":\"game_finished\",\"completed\":true,\"score\":205,\"level\":\"2\"}\n"
              "{\"event\":\"game_finished\",\"completed\":false,\"score\":-3,\"level\":\"10\"}\n"
              "{\"event\":\"game_finished\",\"completed\":false,\"score\":0,\"level\":\"\"}\n");
}

TEST(Analytics, AppendsAcrossInstances) {
    TempDir dir;
    const fs::path file = dir.Path() / Analytics::FileName;
    Analytics(file).GameStarted("1");
    Analytics first(file);
    Analytics second(file);
    first.GameStarted("2");
    second.GameStarted("3");
    first.GameFinished(true, 1, "2");
    EXPECT_EQ(ReadAll(file),
              "{\"event\":\"game_started\",\"level\":\"1\"}\n"
              "{\"event\":\"game_started\",\"level\":\"2\"}\n"
              "{\"event\":\"game_started\",\"level\":\"3\"}\n"
              "{\"event\":\"game_finished\",\"completed\":true,\"score\":1,\"level\":\"2\"}\n");
}

// The file stays under its cap: a line that would take it past moves it to ".1" (replacing the one
// there) and starts a new one, also when the full file was left by an earlier run, and when two
// copies of the game write to it (the one that finds its file moved away opens the new one rather
// than moving that too).
TEST(Analytics, TheFileIsMovedAsideBeforeItPassesItsCap) {
    TempDir dir;
    const fs::path file = dir.Path() / Analytics::FileName;
    const fs::path old = dir.Path() / (std::string(Analytics::FileName) + ".1");
    const std::string line = "{\"event\":\"game_started\",\"level\":\"1\"}\n";  // 38 bytes
    {
        Analytics analytics(file, 100);
        for (int i = 0; i < 5; ++i) analytics.GameStarted("1");
    }
    EXPECT_EQ(ReadAll(old), line + line);
    EXPECT_EQ(ReadAll(file), line);
    Analytics first(file, 100), second(file, 100);
    first.GameStarted("1");   // 76 bytes, left by the earlier run and this one
    second.GameStarted("2");  // would pass the cap: moves the file
    first.GameStarted("3");   // its file was moved away: opens the new one
    EXPECT_EQ(ReadAll(old), line + line);
    EXPECT_EQ(ReadAll(file), "{\"event\":\"game_started\",\"level\":\"2\"}\n{\"event\":\"game_started\",\"level\":\"3\"}\n");
}

TEST(Analytics, EscapesLevelText) {
    struct Case {
        std::string level, json, readBack;
    };
    const std::vector<Case> cases{
        {"say \"hi\"", R"("say \"hi\"")", "say \"hi\""},
        {"back\\slash", R"("back\\slash")", "back\\slash"},
        {"two\nlines\t", R"("two\nlines\t")", "two\nlines\t"},
        {std::string("\x01", 1), R"("\u0001")", "\x01"},
        {"niveau é 🏃", "\"niveau é 🏃\"", "niveau é 🏃"},
        {"bad \xff byte", "\"bad \xEF\xBF\xBD byte\"", "bad \xEF\xBF\xBD byte"},
    };
    TempDir dir;
    const fs::path file = dir.Path() / Analytics::FileName;
    Analytics analytics(file);
    std::string expected;
    for (const auto& c : cases) {
        analytics.GameStarted(c.level);
        expected += "{\"event\":\"game_started\",\"level\":" + c.json + "}\n";
    }
    EXPECT_EQ(ReadAll(file), expected);
    std::istringstream lines(ReadAll(file));
    std::string line;
    for (const auto& c : cases) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(nlohmann::json::parse(line).at("level").get<std::string>(), c.readBack);
    }
}

// Analytics is telemetry: a write that fails logs one warning naming the file and the reason, and
// the game plays on; once the file can be written again the events are recorded again.
TEST(Analytics, AFailedWriteLogsOneWarningNamingTheFileAndPlaysOn) {
    TempDir dir;
    const std::vector<std::pair<fs::path, const char*>> cases{
        {"/dev/full", "No space left"},
        {dir.Path() / "missing" / Analytics::FileName, "cannot open"},
    };
    for (const auto& [path, reason] : cases) {
        if (path == "/dev/full" && !fs::exists(path)) continue;
        SCOPED_TRACE(path.string());
        Platform::LogCapture log;
        Analytics analytics(path);
        EXPECT_NO_THROW(analytics.GameStarted("1"));
        EXPECT_NO_THROW(analytics.GameFinished(true, 1, "2"));
        ASSERT_EQ(log->lines.size(), 1u) << "one warning for the failing streak";
        EXPECT_EQ(log->lines[0].level, Platform::LogLevel::Warning);
        EXPECT_NE(log->lines[0].text.find(path.string()), std::string::npos) << log->lines[0].text;
        EXPECT_NE(log->lines[0].text.find(reason), std::string::npos) << log->lines[0].text;
    }

    // The folder appears: the next event is recorded.
    Platform::LogCapture log;
    const fs::path file = dir.Path() / "late" / Analytics::FileName;
    Analytics analytics(file);
    analytics.GameStarted("1");
    fs::create_directory(dir.Path() / "late");
    analytics.GameStarted("2");
    EXPECT_EQ(ReadAll(file), "{\"event\":\"game_started\",\"level\":\"2\"}\n");
    EXPECT_EQ(log->lines.size(), 1u);
}

}  // namespace
