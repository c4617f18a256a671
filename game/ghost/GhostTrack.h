#pragma once
// The way the player's runner went in its fastest win of a level: where it stood and which way it
// faced every `step` seconds of level time from the play press to the finish. Kept one file a
// level in the ghosts folder beside the prefs store; read back to show a ghost runner.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

struct GhostSample {
    Platform::Vec3 position{0.f};
    float yaw = 0.f;  // degrees about the up axis
};

struct GhostTrack {
    static constexpr uint16_t kFormatVersion = 1;
    static constexpr float kStep = 0.05f;        // seconds of level time between samples
    static constexpr uint32_t kMaxSamples = 3600;  // three minutes: no level's clock is longer
    int scene = 0;        // build index of the level
    float seconds = 0.f;  // from the play press to the win
    float step = kStep;
    std::vector<GhostSample> samples;

    // Where the runner was `t` seconds into the run, between the samples either side.
    GhostSample At(float t) const;

    std::string Encode() const;
    // Empty, with `error` saying what is wrong, when the bytes are not a track this build reads.
    static std::optional<GhostTrack> Decode(std::string_view bytes, std::string& error);

    // The level's file in `folder`: "scene-<index>.ghost".
    static std::filesystem::path FileFor(const std::filesystem::path& folder, int scene);
    // The track kept for the level, if any; a file that cannot be read or is damaged is left as it
    // is, with a warning naming it, and counts as none.
    static std::optional<GhostTrack> Load(const std::filesystem::path& folder, int scene);
    // Writes the track whole (a new file renamed over the old); a warning naming the file when it
    // cannot, and false.
    bool Save(const std::filesystem::path& folder) const;
};
