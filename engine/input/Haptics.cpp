/*
 * Forwards vibration patterns to one program-wide device and drops them while none is installed.
 */
#include "engine/input/Haptics.h"

#include <utility>

namespace Platform {

namespace {
std::unique_ptr<HapticsDevice>& Device() {
    // Built on first use, so a call made during another file's static initialisation finds it
    // ready.
    static std::unique_ptr<HapticsDevice> device;
    return device;
}
}  // namespace

bool Haptics::Available() { return Device() != nullptr; }

void Haptics::Play(std::span<const int> pattern) {
    if (Device() && !pattern.empty()) Device()->Vibrate(pattern);
}

void Haptics::Pulse(int milliseconds) {
    if (milliseconds > 0) Play(std::span<const int>(&milliseconds, 1));
}

std::unique_ptr<HapticsDevice> Haptics::Install(std::unique_ptr<HapticsDevice> device) {
    return std::exchange(Device(), std::move(device));
}

}  // namespace Platform
