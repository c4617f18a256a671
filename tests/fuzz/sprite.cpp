// Fuzz target: the sprite decoder. Any bytes are either an image whose every pixel is there or a
// refusal with its reason; nothing is thrown.
#include <string_view>

#include "Fuzz.h"
#include "engine/sdl/SpriteDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Platform::SpriteDecoder::Image image =
        Platform::SpriteDecoder::DecodeBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    if (image.Ok()) {
        if (image.width <= 0 || image.height <= 0 ||
            image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
            __builtin_trap();
        unsigned sum = 0;
        for (unsigned char c : image.rgba) sum += c;
        volatile unsigned seen = sum;
        (void)seen;
    } else if (image.error.empty()) {
        __builtin_trap();
    }
    return 0;
}
