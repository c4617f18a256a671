#pragma once
// What the tests that look at real frames share: running the executable on a display (the one
// given, else a virtual one), and reading a saved PNG back as pixels, whole or by region.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Shell.h"

namespace Pictures {

using ::RunResult;
using ::Shell;

// What to put before a command so that it runs on a display: nothing when one is given (DISPLAY
// set, as scripts/test does with its own Xvfb), else `xvfb-run -a`; none when neither is there.
inline std::optional<std::string> DisplayPrefix() {
    if (const char* d = std::getenv("DISPLAY"); d && *d) return std::string();
    if (Shell("command -v xvfb-run").status == 0) return std::string("xvfb-run -a ");
    return std::nullopt;
}

using Rgb = std::array<int, 3>;

// A rectangle of pixels, top row first, the far edges excluded.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int Width() const { return x1 - x0; }
    int Height() const { return y1 - y0; }
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    // The middle part, `keep` of each side's length.
    Box Inner(float keep) const {
        const int dx = static_cast<int>(std::lround(Width() * (1.f - keep) * 0.5f));
        const int dy = static_cast<int>(std::lround(Height() * (1.f - keep) * 0.5f));
        return {x0 + dx, y0 + dy, x1 - dx, y1 - dy};
    }
};

inline std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "[" << b.x0 << "," << b.y0 << " - " << b.x1 << "," << b.y1 << ")";
}

// A saved frame, as RGBA bytes, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    Rgb At(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
    bool Flat() const {
        for (size_t i = 4; i < rgba.size(); i += 4)
            if (rgba[i] != rgba[0] || rgba[i + 1] != rgba[1] || rgba[i + 2] != rgba[2]) return false;
        return true;
    }
    Box Clip(Box b) const {
        return {std::clamp(b.x0, 0, width), std::clamp(b.y0, 0, height), std::clamp(b.x1, 0, width),
                std::clamp(b.y1, 0, height)};
    }
    // The share of the pixels in `box` (clipped to the picture) that `is` accepts; 0 for none.
    template <class Pred>
    double Share(Box box, Pred is) const {
        box = Clip(box);
        if (box.Empty()) return 0.0;
        long n = 0;
        for (int y = box.y0; y < box.y1; ++y)
            for (int x = box.x0; x < box.x1; ++x)
                if (is(At(x, y))) ++n;
        return static_cast<double>(n) / (static_cast<double>(box.Width()) * box.Height());
    }
};

inline Picture Load(const std::filesystem::path& file) {
    Picture p;
    SDL_Surface* s = IMG_Load(file.string().c_str());
    if (!s) return p;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    p.width = rgba->w;
    p.height = rgba->h;
    p.rgba.resize(static_cast<size_t>(p.width) * p.height * 4);
    for (int y = 0; y < p.height; ++y)
        std::memcpy(p.rgba.data() + static_cast<size_t>(y) * p.width * 4,
                    static_cast<uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
                    static_cast<size_t>(p.width) * 4);
    SDL_FreeSurface(rgba);
    return p;
}

inline ::testing::AssertionResult Near(Rgb got, Rgb want, int tolerance = 14) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > tolerance)
            return ::testing::AssertionFailure() << "got (" << got[0] << "," << got[1] << "," << got[2] << ") want ("
                                                 << want[0] << "," << want[1] << "," << want[2] << ")";
    return ::testing::AssertionSuccess();
}

// Colour classes wide enough for a software rasteriser's shading and blending.
inline bool White(Rgb c) { return c[0] > 220 && c[1] > 220 && c[2] > 220; }
// Of the hue of `tint` (lit, shaded or dimmed): the pixel's colour points the same way in RGB
// space, and is not too dark to tell.
inline bool HueOf(Rgb c, Rgb tint, double minCos = 0.98) {
    double dot = 0.0, cc = 0.0, tt = 0.0;
    for (int i = 0; i < 3; ++i) {
        dot += static_cast<double>(c[i]) * tint[i];
        cc += static_cast<double>(c[i]) * c[i];
        tt += static_cast<double>(tint[i]) * tint[i];
    }
    if (cc < 40.0 * 40.0 || tt <= 0.0) return false;
    return dot / std::sqrt(cc * tt) >= minCos;
}

}  // namespace Pictures
