// Fuzz target: the WAV reader.
#include "Fuzz.h"
#include "Sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzSound(data, size, [](std::string_view bytes) { return Platform::AudioClip::ParseWav(bytes, "fuzz.wav"); });
}
