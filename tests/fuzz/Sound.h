#pragma once
// What the sound targets share: any bytes are either a clip whose samples can all be read or an
// AudioError naming the file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/audio/Audio.h"

template <class Parse>
int FuzzSound(const uint8_t* data, size_t size, Parse parse) {
    try {
        auto clip = parse(std::string_view(reinterpret_cast<const char*>(data), size));
        long sum = 0;
        for (int16_t s : clip->samples) sum += s;
        volatile double length = clip->Length() + static_cast<double>(sum);
        (void)length;
    } catch (const Platform::AudioError&) {
    }
    return 0;
}
