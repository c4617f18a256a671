#pragma once
// Vibration of the device in the player's hand, where it has one (a phone's browser, through the
// page's vibration call); the desktop has none. The window backend installs the device at
// start-up; the game asks whether there is one and plays patterns on it.
#include <memory>
#include <span>

namespace Platform {

class HapticsDevice {
public:
    virtual ~HapticsDevice() = default;
    // Milliseconds on, off, on, ...; a new pattern replaces one still playing.
    virtual void Vibrate(std::span<const int> pattern) = 0;
};

struct Haptics {
    // Whether the device can vibrate at all.
    static bool Available();
    // Plays `pattern` (milliseconds on, off, on, ...); nothing where no device is installed.
    static void Play(std::span<const int> pattern);
    static void Pulse(int milliseconds);
    // The backend's device for the whole program (null: none); returns the one it replaces.
    static std::unique_ptr<HapticsDevice> Install(std::unique_ptr<HapticsDevice> device);
};

}  // namespace Platform
