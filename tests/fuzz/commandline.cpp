// Fuzz target: the command line. The input is the arguments, one a line; any of them is either a
// parsed command line or a UsageError naming the option at fault.
#include <string>
#include <vector>

#include "Fuzz.h"
#include "app/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') args.emplace_back();
        else args.back() += static_cast<char>(data[i]);
    }
    if (size == 0) args.clear();
    try {
        (void)StopGo::ParseCommandLine(args);
    } catch (const StopGo::UsageError&) {
    }
    return 0;
}
