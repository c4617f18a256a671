#include "app/CommandLine.h"

#include <charconv>
#include <cmath>

namespace StopGo {
namespace {

template <class T>
T ParseNumber(const std::string& option, const std::string& text, T min) {
    T value{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty())
        throw UsageError{"option " + option + ": '" + text + "' is not a valid number"};
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) throw UsageError{"option " + option + ": '" + text + "' is not a finite number"};
    }
    if (value < min) throw UsageError{"option " + option + ": '" + text + "' is out of range"};
    return value;
}

}  // namespace

const char* UsageText() {
    return "usage: stopgo [--headless] [--data-dir DIR] [--assets DIR] [--seed N] [--log FILE]\n"
           "              [--frames N | --sim-seconds S] [--screenshot FILE]\n"
           "              [--bot win|reckless|idle [--levels K]] [--debug-draw]\n"
           "       stopgo prefs [--data-dir DIR] [--repair]\n"
           "\n"
           "  --headless        no window; 60 simulated frames per second, as fast as the machine allows\n"
           "  --data-dir DIR    where prefs.sqlite3 and analytics.jsonl live\n"
           "                    (default $XDG_DATA_HOME/stopgo, else ~/.local/share/stopgo)\n"
           "  --assets DIR      the scenes and assets folder (default: the one built or installed)\n"
           "  --seed N          seed of the random generator\n"
           "  --log FILE        every engine log line as \"info<TAB>text\" or \"warning<TAB>text\"\n"
           "  --frames N        stop after N frames\n"
           "  --sim-seconds S   stop after S simulated seconds\n"
           "  --screenshot FILE save the frame as PNG and exit (in the window, or offscreen without a\n"
           "                    display or with --headless); the frame is the 4th of 1/60 s, or the last\n"
           "                    of --frames / --sim-seconds, with the bot playing all along if --bot is\n"
           "                    given (the last frame before the game quits, if it quits first)\n"
           "  --bot KIND        a bot plays through the real screens: win (runs on green, stops on red,\n"
           "                    steers around obstacles and students), reckless (holds the screen all\n"
           "                    level long) or idle (presses play, then nothing)\n"
           "  --levels K        with --bot: play K levels, print one line each, then exit 0\n"
           "  --debug-draw      draw the development aids' debug lines over the world\n"
           "  prefs             print every stored key as key=value, sorted by key\n"
           "  prefs --repair    move a damaged prefs store aside (nothing is deleted) and start a fresh one\n";
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    size_t i = 0;
    if (!args.empty() && args[0] == "prefs") {
        cl.command = CommandLine::Command::Prefs;
        i = 1;
    }
    auto value = [&](const std::string& option) -> std::string {
        if (i + 1 >= args.size()) throw UsageError{"option " + option + " needs a value"};
        return args[++i];
    };
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool prefs = cl.command == CommandLine::Command::Prefs;
        if (a == "--help" || a == "-h") {
            cl.command = CommandLine::Command::Help;
            return cl;
        } else if (a == "--data-dir") {
            cl.dataDir = value(a);
            if (cl.dataDir->empty()) throw UsageError{"option --data-dir needs a non-empty directory"};
        } else if (prefs && a == "--repair") {
            cl.repair = true;
        } else if (prefs) {
            throw UsageError{"prefs: unknown option '" + a + "'"};
        } else if (a == "--headless") {
            cl.headless = true;
        } else if (a == "--debug-draw") {
            cl.debugDraw = true;
        } else if (a == "--assets") {
            cl.assets = value(a);
        } else if (a == "--seed") {
            cl.seed = ParseNumber<uint64_t>(a, value(a), 0);
        } else if (a == "--log") {
            cl.logFile = value(a);
        } else if (a == "--frames") {
            cl.frames = ParseNumber<long>(a, value(a), 0);
        } else if (a == "--sim-seconds") {
            cl.simSeconds = ParseNumber<double>(a, value(a), 0.0);
        } else if (a == "--screenshot") {
            cl.screenshot = value(a);
            if (cl.screenshot->empty()) throw UsageError{"option --screenshot needs a file name"};
        } else if (a == "--bot") {
            const std::string kind = value(a);
            cl.bot = ParseBotKind(kind);
            if (!cl.bot) throw UsageError{"option --bot: '" + kind + "' is not one of win, reckless, idle"};
        } else if (a == "--levels") {
            cl.levels = ParseNumber<int>(a, value(a), 1);
        } else {
            throw UsageError{"unknown option '" + a + "'"};
        }
    }
    if (cl.frames && cl.simSeconds) throw UsageError{"--frames and --sim-seconds cannot be used together"};
    if (cl.levels && !cl.bot) throw UsageError{"--levels needs --bot"};
    return cl;
}

}  // namespace StopGo
