#pragma once
// A vibrating device for tests: notes every pattern it is asked to play, installed for the life
// of the object (with `present` false: no device at all), the previous one put back after.
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine/input/Haptics.h"

struct FakeHaptics {
    struct Device : Platform::HapticsDevice {
        std::vector<std::vector<int>>* played = nullptr;
        void Vibrate(std::span<const int> pattern) override { played->emplace_back(pattern.begin(), pattern.end()); }
    };
    explicit FakeHaptics(bool present = true) {
        auto d = std::make_unique<Device>();
        d->played = &played;
        previous = Platform::Haptics::Install(present ? std::move(d) : nullptr);
    }
    ~FakeHaptics() { Platform::Haptics::Install(std::move(previous)); }
    FakeHaptics(const FakeHaptics&) = delete;
    FakeHaptics& operator=(const FakeHaptics&) = delete;

    std::vector<std::vector<int>> played;
    std::unique_ptr<Platform::HapticsDevice> previous;
};
