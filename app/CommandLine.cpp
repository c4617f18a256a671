#include "app/CommandLine.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace StopGo {
namespace {

template <class T>
T ParseNumber(const std::string& option, const std::string& text, T min) {
    T value{};
    const char* end = text.data() + text.size();
    bool valid = !text.empty();
    if constexpr (std::is_floating_point_v<T>) {
        // Plain decimal only, as from_chars reads it (strtod alone would also take leading blanks,
        // a sign '+' and hexadecimal); not every standard library has from_chars for floats.
        valid = valid && !std::isspace(static_cast<unsigned char>(text[0])) && text[0] != '+' &&
                text.find_first_of("xX") == std::string::npos;
        char* stop = nullptr;
        if (valid) value = static_cast<T>(std::strtod(text.c_str(), &stop));
        valid = valid && stop == end;
    } else {
        auto [ptr, ec] = std::from_chars(text.data(), end, value);
        valid = valid && ec == std::errc() && ptr == end;
    }
    if (!valid) throw UsageError{"option " + option + ": '" + text + "' is not a valid number"};
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) throw UsageError{"option " + option + ": '" + text + "' is not a finite number"};
    }
    if (value < min) throw UsageError{"option " + option + ": '" + text + "' is out of range"};
    return value;
}

// Frames shorter than this would only make a run crawl.
constexpr double kShortestFrame = 0.001;
// A window's sides, as a stored placement allows them (and no larger than a GL viewport goes).
constexpr int kSmallestSide = 100, kLargestSide = 16384;

}  // namespace

const char* UsageText() {
    return "usage: stopgo [--headless] [--data-dir DIR] [--assets DIR] [--seed N] [--log FILE]\n"
           "              [--frames N | --sim-seconds S] [--frame-seconds S] [--screenshot FILE]\n"
           "              [--bot win|reckless|straight|idle [--levels K]] [--debug-draw]\n"
           "              [--timings] [--window-size WxH]\n"
           "       stopgo prefs [--data-dir DIR] [--repair]\n"
           "\n"
           "  --headless        no window; 60 simulated frames per second (see --frame-seconds), as fast\n"
           "                    as the machine allows\n"
           "  --data-dir DIR    where prefs.sqlite3 and analytics.jsonl live\n"
           "                    (default $XDG_DATA_HOME/stopgo, else ~/.local/share/stopgo)\n"
           "  --assets DIR      the scenes and assets folder (default: the one built or installed)\n"
           "  --seed N          seed of the random generator\n"
           "  --log FILE        every engine log line as \"info<TAB>text\" or \"warning<TAB>text\"\n"
           "  --frames N        stop after N frames\n"
           "  --sim-seconds S   stop after S simulated seconds\n"
           "  --frame-seconds S the length of one simulated frame (headless and screenshots), from\n"
           "                    0.001 to 1/3 s (default 1/60); in a window, the shortest a frame may\n"
           "                    last (a slow machine's rate)\n"
           "  --screenshot FILE save the frame as PNG and exit (in the window, or offscreen without a\n"
           "                    display or with --headless); the frame is the 4th (of 1/60 s or\n"
           "                    --frame-seconds), or the last of --frames / --sim-seconds, with the\n"
           "                    bot playing all along if --bot is given (the last frame before\n"
           "                    the game quits, if it quits first)\n"
           "  --bot KIND        a bot plays through the real screens: win (runs on green, stops on red,\n"
           "                    steers around obstacles and students), reckless (holds the screen all\n"
           "                    level long), straight (runs on green, stops on red, never steers) or\n"
           "                    idle (presses play, then nothing)\n"
           "  --levels K        with --bot: play K levels, print one line each, then exit 0\n"
           "  --debug-draw      draw the development aids' debug lines over the world\n"
           "  --timings         print how long the start took, from main() to the first frame shown:\n"
           "                    \"timings: window W ms, first scene S ms, first frame F ms\"; and at the\n"
           "                    end of a run in the window how long its frames took to make:\n"
           "                    \"frame times: N frames, median M ms, 99th percentile P ms, longest L ms,\n"
           "                    K over 16.7 ms\"\n"
           "  --window-size WxH the window's size in pixels, each side 100 to 16384 (default: where it\n"
           "                    was left, or 540x960; a screenshot's is always 540x960 without it)\n"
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
        } else if (a == "--timings") {
            cl.timings = true;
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
        } else if (a == "--frame-seconds") {
            const std::string text = value(a);
            cl.frameSeconds = ParseNumber<double>(a, text, -std::numeric_limits<double>::max());
            // The engine never simulates more than a third of a second in one frame.
            if (*cl.frameSeconds < kShortestFrame || *cl.frameSeconds > 1.0 / 3.0 + 1e-9)
                throw UsageError{"option --frame-seconds: '" + text + "' is out of range (0.001 to 1/3 s)"};
        } else if (a == "--screenshot") {
            cl.screenshot = value(a);
            if (cl.screenshot->empty()) throw UsageError{"option --screenshot needs a file name"};
        } else if (a == "--bot") {
            const std::string kind = value(a);
            cl.bot = ParseBotKind(kind);
            if (!cl.bot) throw UsageError{"option --bot: '" + kind + "' is not one of win, reckless, straight, idle"};
        } else if (a == "--window-size") {
            const std::string text = value(a);
            const size_t x = text.find('x');
            if (x == std::string::npos) throw UsageError{"option --window-size: '" + text + "' is not WIDTHxHEIGHT"};
            const std::string w = text.substr(0, x), h = text.substr(x + 1);
            cl.windowWidth = ParseNumber<int>(a, w, 0);
            cl.windowHeight = ParseNumber<int>(a, h, 0);
            for (int side : {*cl.windowWidth, *cl.windowHeight})
                if (side < kSmallestSide || side > kLargestSide)
                    throw UsageError{"option --window-size: '" + text + "' is out of range (each side 100 to 16384)"};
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
