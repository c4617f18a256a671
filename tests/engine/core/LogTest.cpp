// The engine log's sinks: a sink may add or remove sinks while it writes a line, and every sink
// attached when the line began still gets it, once.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Log.h"

using namespace Platform;

namespace {

// Writes down what it gets and, at its first line, runs `act` (which may change the sinks).
struct ActingSink : CaptureSink {
    std::function<void()> act;
    void Write(LogLevel level, std::string_view text) override {
        CaptureSink::Write(level, text);
        if (act) std::exchange(act, nullptr)();
    }
};

std::vector<std::string> Texts(const CaptureSink& sink) {
    std::vector<std::string> out;
    for (const LogLine& l : sink.lines) out.push_back(l.text);
    return out;
}

TEST(Log, SinksChangedWhileALineIsWrittenMissNothing) {
    Log::Console(false);
    auto first = std::make_shared<ActingSink>();
    auto second = std::make_shared<CaptureSink>();
    auto late = std::make_shared<CaptureSink>();
    first->act = [&] {
        Log::RemoveSink(first);  // removes itself mid-line
        Log::AddSink(late);      // added mid-line: from the next line on
    };
    Log::AddSink(first);
    Log::AddSink(second);
    Log::Info("one");
    Log::Info("two");
    Log::RemoveSink(second);
    Log::RemoveSink(late);
    Log::Info("three");

    using Lines = std::vector<std::string>;
    EXPECT_EQ(Texts(*first), (Lines{"one"}));
    EXPECT_EQ(Texts(*second), (Lines{"one", "two"}));
    EXPECT_EQ(Texts(*late), (Lines{"two"}));
}

}  // namespace
