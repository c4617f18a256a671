// Fuzz target: the WAV reader. Any bytes are either a clip whose samples can all be read or an
// AudioError naming the file.
#include <string_view>

#include "Fuzz.h"
#include "platform/Audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto clip = Platform::AudioClip::ParseWav(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.wav");
        long sum = 0;
        for (int16_t s : clip->samples) sum += s;
        volatile double length = clip->Length() + static_cast<double>(sum);
        (void)length;
    } catch (const Platform::AudioError&) {
    }
    return 0;
}
