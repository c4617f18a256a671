// Fuzz target: the run recording reader (--replay). Any input is either a recording or a
// RunFileError saying what is wrong with it.
#include <string_view>

#include "Fuzz.h"
#include "engine/input/RunRecording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const Platform::RunRecording rec =
            Platform::RunRecording::Decode(std::string_view(reinterpret_cast<const char*>(data), size));
        // What was read is written again in a form the reader takes back whole.
        if (Platform::RunRecording::Decode(rec.Encode()).frames.size() != rec.frames.size()) __builtin_trap();
    } catch (const Platform::RunFileError&) {
    }
    return 0;
}
