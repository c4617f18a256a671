#include "game/devtools/FramrateCounter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/Time.h"
#include "engine/scene/Registry.h"

using namespace Platform;

namespace {

// `value` with two decimals and thousands separators ("1,234.56"), written into `out` without
// growing it past the small-string buffer for any plausible frame rate.
void FormatTwoDecimals(float value, std::string& out) {
    char digits[48];
    const int n = std::snprintf(digits, sizeof digits, "%.2f", static_cast<double>(value));
    if (n <= 0) return;
    const char* start = digits;
    const bool negative = *start == '-';
    if (negative) ++start;
    const char* dot = std::strchr(start, '.');
    const int whole = dot ? static_cast<int>(dot - start) : static_cast<int>(std::strlen(start));
    // Infinity and NaN (a zero-length frame) are shown as printed.
    if (!std::isfinite(value)) {
        out.assign(digits, static_cast<size_t>(n));
        return;
    }
    char grouped[64];
    int w = 0;
    if (negative) grouped[w++] = '-';
    for (int i = 0; i < whole; ++i) {
        if (i > 0 && (whole - i) % 3 == 0) grouped[w++] = ',';
        grouped[w++] = start[i];
    }
    for (const char* p = start + whole; *p; ++p) grouped[w++] = *p;
    out.assign(grouped, static_cast<size_t>(w));
}

}  // namespace

void FramrateCounter::Start() { Application::TargetFrameRate(10); }

void FramrateCounter::Update() {
    const float dt = Time::DeltaTime();
    frameRate = 1.f / dt;
    timeCounter += dt;
    if (timeCounter > refreshRate) {
        if (Text* t = text.Get()) FormatTwoDecimals(frameRate, t->text);
        timeCounter = 0.f;
    }
}

SG_REGISTER_COMPONENT(FramrateCounter, [](auto& t) { t.Field("text", &FramrateCounter::text); });
