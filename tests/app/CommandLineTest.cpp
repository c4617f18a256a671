// The command line as a person types it: values written as the usage writes them are taken, and a
// value out of range is refused with the range.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace {

using StopGo::CommandLine;

// Splits on whitespace alone, with no quoting, so an argument with a space in it can't be written
// in these tables. "--seed 0" becomes two words, "--seed" and "0", with no program name in front;
// an empty line gives no words.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Doubles are compared exactly: 1/60 has to come out as the very double that 1.0 / 60.0 gives, so
// a parser that rounds on the way fails. The larger seed is 2^64 - 1, the top of an unsigned
// 64-bit range. Each check dereferences the field its own row's option sets.
TEST(CommandLineTest, ValuesAsTheUsageWritesThem) {
    struct Case {
        const char* args;
        std::function<bool(const CommandLine&)> holds;
    } cases[] = {
        {"--frame-seconds 1/60", [](const CommandLine& c) { return *c.frameSeconds == 1.0 / 60.0; }},
        {"--frame-seconds 1/3", [](const CommandLine& c) { return *c.frameSeconds == 1.0 / 3.0; }},
        {"--frame-seconds 0.05", [](const CommandLine& c) { return *c.frameSeconds == 0.05; }},
        {"--sim-seconds 3/2", [](const CommandLine& c) { return *c.simSeconds == 1.5; }},
        {"--seed 0", [](const CommandLine& c) { return *c.seed == 0; }},
        {"--seed 18446744073709551615", [](const CommandLine& c) { return *c.seed == 18446744073709551615u; }},
        {"--version", [](const CommandLine& c) { return c.command == CommandLine::Command::Version; }},
        {"--headless --version", [](const CommandLine& c) { return c.command == CommandLine::Command::Version; }},
        {"--window-size 540x960", [](const CommandLine& c) { return *c.windowWidth == 540 && *c.windowHeight == 960; }},
    };
    for (const Case& c : cases) {
        try {
            EXPECT_TRUE(c.holds(StopGo::ParseCommandLine(Words(c.args)))) << c.args;
        } catch (const StopGo::UsageError& e) {
            // A refusal here fails only its own row, with the parser's reason, and the loop goes
            // on to the next.
            ADD_FAILURE() << c.args << ": " << e.message;
        }
    }
    // The two literals are joined at compile time, so the macro has to expand to a quoted string.
    EXPECT_EQ(StopGo::VersionText(), "stopgo " SG_PROJECT_VERSION);
}

// Messages are matched whole, so any rewording has to be made here too. Malformed text and a bad
// range are refused differently: 1/0 is no number at all, while 1/2 reads as 0.5 and is then over
// the 1/3 limit.
TEST(CommandLineTest, RefusalsNameTheOptionAndTheRange) {
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"--seed -1", "option --seed: '-1' is out of range (0 to 18446744073709551615)"},
        {"--seed 18446744073709551616", "option --seed: '18446744073709551616' is out of range (0 to 18446744073709551615)"},
        {"--seed 1e3", "option --seed: '1e3' is not a whole number"},
        {"--levels 0", "option --levels: '0' is out of range (1 to 2147483647)"},
        {"--frames -3", "option --frames: '-3' is out of range (0 to 9223372036854775807)"},
        {"--frame-seconds 1/0", "option --frame-seconds: '1/0' is not a number of seconds (like 0.5 or 1/60)"},
        {"--frame-seconds 1/", "option --frame-seconds: '1/' is not a number of seconds (like 0.5 or 1/60)"},
        {"--frame-seconds 1/2", "option --frame-seconds: '1/2' is out of range (0.001 to 1/3 s)"},
        {"--sim-seconds -1/2", "option --sim-seconds: '-1/2' is out of range (0 up)"},
        {"--window-size -540x960", "option --window-size: '-540x960' is out of range (each side 100 to 16384)"},
    };
    for (const Case& c : cases) {
        try {
            StopGo::ParseCommandLine(Words(c.args));
            // Reached only when the parser returned without throwing.
            ADD_FAILURE() << c.args << " was taken";
        } catch (const StopGo::UsageError& e) {
            EXPECT_EQ(e.message, c.message) << c.args;
        }
    }
}

}  // namespace
