#pragma once
// The command line of the executable, parsed whole before anything is opened or written, so a bad
// command line exits with status 2 and leaves the data directory untouched.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/BotKind.h"

namespace StopGo {

struct CommandLine {
    enum class Command { Play, Prefs, Help, Version };
    Command command = Command::Play;
    bool headless = false;
    bool debugDraw = false;
    bool repair = false;  // prefs --repair: move a damaged store aside and start a fresh one
    bool timings = false;  // print how long the start took
    std::optional<std::string> dataDir;
    std::optional<std::string> assets;
    std::optional<uint64_t> seed;
    std::optional<std::string> logFile;
    std::optional<long> frames;
    std::optional<double> simSeconds;
    std::optional<double> frameSeconds;     // the length of one simulated frame (default 1/60 s)
    std::optional<std::string> screenshot;  // a PNG file to save the frame to, then exit
    std::optional<int> windowWidth, windowHeight;  // the window's (and a screenshot's) size
    std::optional<BotKind> bot;             // a bot plays through the screens
    std::optional<int> levels;              // with a bot: the levels it plays before quitting
    std::optional<std::string> record;      // a file to write the run's recording to
    std::optional<std::string> replay;      // a recording to play back
    bool verify = false;                    // with --replay: fail where the runner's pose differs
    bool window = false;                    // with --replay: play it back in a window, in real time
};

struct UsageError {
    std::string message;
};

// Throws UsageError naming the option at fault.
CommandLine ParseCommandLine(const std::vector<std::string>& args);
const char* UsageText();
// "stopgo <version>", the project's version.
std::string VersionText();

}  // namespace StopGo
