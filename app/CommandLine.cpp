/*
 * Turns the program's arguments into one CommandLine, or throws UsageError at the first thing it
 * cannot accept. ParseCommandLine walks the words once, left to right, and hands number texts to
 * ParseWhole and ParseSeconds, whose messages name the option at fault. Rules that tie options
 * together are checked after the walk, so the order in which those options are written does not
 * matter. Nothing is opened here and no state is kept between calls: file and folder names are
 * stored as plain text for the caller.
 */
#include "app/CommandLine.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#ifndef SG_VERSION
// Used when the build defines no version, so that VersionText still compiles.
#define SG_VERSION ""
#endif

namespace StopGo {
namespace {

// A plain decimal, as from_chars reads it (strtod alone would also take leading blanks, a sign '+'
// and hexadecimal); not every standard library has from_chars for floats.
bool ParseDecimal(const std::string& text, double& value) {
    // strtod skips blanks only at the front, so testing the first character is enough, while the x
    // is looked for in the whole text because a minus may stand before it, as in "-0x10". Words
    // such as "inf" and "nan" still get through, which is why ParseSeconds tests that its result
    // is finite.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || text[0] == '+' ||
        text.find_first_of("xX") != std::string::npos)
        return false;
    char* stop = nullptr;
    value = std::strtod(text.c_str(), &stop);
    // The whole text must have been used: for "0.5s" strtod stops at the s, and for "abc" it stops
    // where it began. An empty text, whose start is also its end, would pass this comparison,
    // hence the test for it above.
    return stop == text.c_str() + text.size();
}

// A whole number from `min` to the type's largest; out-of-range values (a negative seed, a
// number too large for the type) are refused with the range.
template <class T>
T ParseWhole(const std::string& option, const std::string& text, T min) {
    const std::string range = " is out of range (" + std::to_string(min) + " to " +
                              std::to_string(std::numeric_limits<T>::max()) + ")";
    // The sign is taken off only to tell two mistakes apart: "12a" or a lone "-" is not a whole
    // number, while "-5" is one that may lie outside the range. from_chars below reads the
    // original text, sign included.
    const bool negative = !text.empty() && text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    const bool allDigits = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
    if (!allDigits) throw UsageError{"option " + option + ": '" + text + "' is not a whole number"};
    T value{};
    // from_chars takes a minus only for signed types, so "-5" for the unsigned seed fails here and
    // gets the range message. A number too large for T sets ec, and a readable one below the
    // minimum, such as 0 for --levels, is caught by the last comparison.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || value < min)
        throw UsageError{"option " + option + ": '" + text + "'" + range};
    return value;
}

// A decimal number of seconds, or a fraction of two ("1/60", as the usage writes lengths),
// from `min` up.
double ParseSeconds(const std::string& option, const std::string& text, double min) {
    double value = 0.0;
    // The first slash splits the text: "1/60" gives 1 over 60, about 0.0167. In "1/2/3" the second
    // part is "2/3", which ParseDecimal refuses, and "/60" fails on its empty first part.
    const size_t slash = text.find('/');
    bool valid;
    if (slash == std::string::npos) {
        valid = ParseDecimal(text, value);
    } else {
        double over = 0.0, under = 0.0;
        valid = ParseDecimal(text.substr(0, slash), over) && ParseDecimal(text.substr(slash + 1), under) &&
                under != 0.0;
        value = valid ? over / under : 0.0;
    }
    if (!valid) throw UsageError{"option " + option + ": '" + text + "' is not a number of seconds (like 0.5 or 1/60)"};
    // Has to come before the comparison with `min`: a NaN compares false with everything and would
    // pass as in range. It also catches overflow, whether from "1e999" or from a quotient too
    // large for a double.
    if (!std::isfinite(value)) throw UsageError{"option " + option + ": '" + text + "' is not a finite number"};
    if (value < min) throw UsageError{"option " + option + ": '" + text + "' is out of range (0 up)"};
    return value;
}

// Frames shorter than this would only make a run crawl.
constexpr double kShortestFrame = 0.001;
// A window's sides, as a stored placement allows them (and no larger than a GL viewport goes).
constexpr int kSmallestSide = 100, kLargestSide = 16384;

}  // namespace

// The limits in this text are typed by hand and repeat kShortestFrame, kSmallestSide, kLargestSide
// and the largest uint64_t. A change to the frame or window limits has to be made here and in the
// messages ParseCommandLine throws as well.
const char* UsageText() {
    return "usage: stopgo [--headless] [--data-dir DIR] [--assets DIR] [--seed N] [--log FILE]\n"
           "              [--frames N | --sim-seconds S] [--frame-seconds S] [--screenshot FILE]\n"
           "              [--bot win|reckless|straight|idle [--levels K]] [--debug-draw]\n"
           "              [--timings] [--window-size WxH] [--record FILE]\n"
           "       stopgo --replay FILE [--verify] [--window] [--assets DIR] [--log FILE]\n"
           "              [--frames N | --sim-seconds S]\n"
           "       stopgo prefs [--data-dir DIR] [--repair]\n"
           "       stopgo --help | --version\n"
           "\n"
           "  --headless        no window; 60 simulated frames per second (see --frame-seconds), as fast\n"
           "                    as the machine allows\n"
           "  --data-dir DIR    where prefs.sqlite3 and analytics.jsonl live\n"
           "                    (default $XDG_DATA_HOME/stopgo, else ~/.local/share/stopgo)\n"
           "  --assets DIR      the scenes and assets folder (default: the one built or installed)\n"
           "  --seed N          seed of the random generator, 0 to 18446744073709551615\n"
           "  --log FILE        every engine log line as \"info<TAB>text\" or \"warning<TAB>text\"\n"
           "  --frames N        stop after N frames\n"
           "  --sim-seconds S   stop after S simulated seconds\n"
           "  --frame-seconds S the length of one simulated frame (headless and screenshots), from\n"
           "                    0.001 to 1/3 s (default 1/60); in a window, the shortest a frame may\n"
           "                    last (a slow machine's rate). Seconds are written 0.05 or 1/20\n"
           "  --screenshot FILE save the frame as PNG and exit (in the window, or offscreen without a\n"
           "                    display or with --headless); the frame is the 4th (of 1/60 s or\n"
           "                    --frame-seconds), or the last of --frames / --sim-seconds, with the\n"
           "                    bot playing all along if --bot is given (the last frame before\n"
           "                    the game quits, if it quits first)\n"
           "  --bot KIND        a bot plays through the real screens: win (runs on green, stops on red,\n"
           "                    steers around obstacles and students, waits out flames and cannon\n"
           "                    balls), reckless (holds the screen all level long), straight (runs on\n"
           "                    green, stops on red, never steers) or idle (presses play, then nothing)\n"
           "  --levels K        with --bot: play K levels, print one line each, then exit 0\n"
           "  --debug-draw      draw the development aids' debug lines over the world\n"
           "  --timings         print how long the start took, from main() to the first frame shown:\n"
           "                    \"timings: window W ms, first scene S ms, first frame F ms\"; and at the\n"
           "                    end of a run in the window how long its frames took to make:\n"
           "                    \"frame times: N frames, median M ms, 99th percentile P ms, longest L ms,\n"
           "                    K over 16.7 ms\"\n"
           "  --window-size WxH the window's size in pixels, each side 100 to 16384 (default: where it\n"
           "                    was left, or 540x960; a screenshot's is always 540x960 without it)\n"
           "  --record FILE     write the run's recording to FILE when the game ends: the start (build,\n"
           "                    scenes, seed, stored prefs) and every frame's length and input\n"
           "                    (docs/replay-format.md)\n"
           "  --replay FILE     play a recording back headless, on a copy of the prefs it started\n"
           "                    from (the player's store is never touched), printing a line for each\n"
           "                    level as the bots do\n"
           "  --verify          with --replay: exit 1 naming the first frame after which the runner's\n"
           "                    pose is not the one the recording noted (once a second)\n"
           "  --window          with --replay: play it back in a window, in real time\n"
           "  prefs             print every stored key as key=value, sorted by key\n"
           "  prefs --repair    move a damaged prefs store aside (nothing is deleted) and start a fresh one\n"
           "  --help            print this text\n"
           "  --version         print the game's version\n";
}

std::string VersionText() { return std::string("stopgo ") + SG_VERSION; }

// The first fault met throws and ends the walk. A repeated option keeps its last value, but a bad
// earlier one has already thrown by then.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    size_t i = 0;
    // The word is a command only in first place; later on, unless it is some option's value, it
    // ends as an unknown option.
    if (!args.empty() && args[0] == "prefs") {
        cl.command = CommandLine::Command::Prefs;
        i = 1;
    }
    // Takes the next word by moving `i`, which it shares with the loop: for "--seed 7" `i` goes
    // from 0 to 1, and the loop's own step then goes on to 2. The word is taken as it stands, even
    // when it starts with dashes.
    auto value = [&](const std::string& option) -> std::string {
        if (i + 1 >= args.size()) throw UsageError{"option " + option + " needs a value"};
        return args[++i];
    };
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool prefs = cl.command == CommandLine::Command::Prefs;
        // Help and version end the parsing at once, skipping the remaining words and the checks
        // after the loop: "--levels 3 --help" gives help although --bot is absent. A fault earlier
        // on the line has already thrown.
        if (a == "--help" || a == "-h") {
            cl.command = CommandLine::Command::Help;
            return cl;
        } else if (a == "--version") {
            cl.command = CommandLine::Command::Version;
            return cl;
        } else if (a == "--data-dir") {
            // Tested ahead of the prefs branches because both playing and prefs take this option.
            cl.dataDir = value(a);
            if (cl.dataDir->empty()) throw UsageError{"option --data-dir needs a non-empty directory"};
        } else if (prefs && a == "--repair") {
            cl.repair = true;
        } else if (prefs) {
            // Catches whatever is left for prefs, --seed or --headless for instance, so an option
            // meant for prefs must be tested above this branch.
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
            cl.seed = ParseWhole<uint64_t>(a, value(a), 0);
        } else if (a == "--log") {
            cl.logFile = value(a);
        } else if (a == "--frames") {
            cl.frames = ParseWhole<long>(a, value(a), 0);
        } else if (a == "--sim-seconds") {
            cl.simSeconds = ParseSeconds(a, value(a), 0.0);
        } else if (a == "--frame-seconds") {
            // The lowest double is passed as the minimum so that ParseSeconds does not raise its
            // own "0 up" message: "-1" comes through and is refused below with the real limits.
            // The small margin at the top lets a third rounded up, such as 0.333333334, pass,
            // while 0.334 is refused.
            const std::string text = value(a);
            cl.frameSeconds = ParseSeconds(a, text, -std::numeric_limits<double>::max());
            // The engine never simulates more than a third of a second in one frame.
            if (*cl.frameSeconds < kShortestFrame || *cl.frameSeconds > 1.0 / 3.0 + 1e-9)
                throw UsageError{"option --frame-seconds: '" + text + "' is out of range (0.001 to 1/3 s)"};
        } else if (a == "--screenshot") {
            cl.screenshot = value(a);
            if (cl.screenshot->empty()) throw UsageError{"option --screenshot needs a file name"};
        } else if (a == "--bot") {
            const std::string kind = value(a);
            // Names are compared exactly, so "Win" with a capital is refused.
            cl.bot = ParseBotKind(kind);
            if (!cl.bot) throw UsageError{"option --bot: '" + kind + "' is not one of win, reckless, straight, idle"};
        } else if (a == "--window-size") {
            const std::string text = value(a);
            // The first small x splits the text: "540x960" gives 540 and 960, while "x960" leaves
            // an empty width and "540x960x2" a height of "960x2", both refused by ParseWhole.
            const size_t x = text.find('x');
            if (x == std::string::npos) throw UsageError{"option --window-size: '" + text + "' is not WIDTHxHEIGHT"};
            const std::string w = text.substr(0, x), h = text.substr(x + 1);
            // Any whole number here: the sides' own range is the message below.
            cl.windowWidth = ParseWhole<int>(a, w, std::numeric_limits<int>::min());
            cl.windowHeight = ParseWhole<int>(a, h, std::numeric_limits<int>::min());
            // A number that does not fit an int has already thrown with int's range; one that
            // does, such as 50 or -5, gets the window's own limits here.
            for (int side : {*cl.windowWidth, *cl.windowHeight})
                if (side < kSmallestSide || side > kLargestSide)
                    throw UsageError{"option --window-size: '" + text + "' is out of range (each side 100 to 16384)"};
        } else if (a == "--record") {
            cl.record = value(a);
            if (cl.record->empty()) throw UsageError{"option --record needs a file name"};
        } else if (a == "--replay") {
            cl.replay = value(a);
            if (cl.replay->empty()) throw UsageError{"option --replay needs a file name"};
        } else if (a == "--verify") {
            cl.verify = true;
        } else if (a == "--window") {
            cl.window = true;
        } else if (a == "--levels") {
            cl.levels = ParseWhole<int>(a, value(a), 1);
        } else {
            throw UsageError{"unknown option '" + a + "'"};
        }
    }
    // These tests ask whether an option was given, not what it holds, so --frames 0 counts as
    // given.
    if (cl.frames && cl.simSeconds) throw UsageError{"--frames and --sim-seconds cannot be used together"};
    if (cl.levels && !cl.bot) throw UsageError{"--levels needs --bot"};
    if (cl.verify && !cl.replay) throw UsageError{"--verify needs --replay"};
    if (cl.window && !cl.replay) throw UsageError{"--window needs --replay (a plain start plays in a window)"};
    // The first entry found is the one named: with both --bot and --seed the message speaks of
    // --bot. The width alone stands for --window-size, since both sides are set together. A new
    // option is accepted with --replay unless it gets an entry here.
    if (cl.replay) {
        // What the recording itself decides, or what would write somewhere.
        const std::pair<bool, const char*> fixed[] = {
            {cl.bot.has_value(), "--bot"},           {cl.seed.has_value(), "--seed"},
            {cl.frameSeconds.has_value(), "--frame-seconds"}, {cl.record.has_value(), "--record"},
            {cl.dataDir.has_value(), "--data-dir"},  {cl.screenshot.has_value(), "--screenshot"},
            {cl.headless, "--headless"},             {cl.windowWidth.has_value(), "--window-size"}};
        for (const auto& [given, option] : fixed)
            if (given)
                throw UsageError{std::string("--replay cannot be used with ") + option +
                                 ": the recording gives the seed, the frames and the prefs, and a replay writes nothing"};
    }
    return cl;
}

}  // namespace StopGo
