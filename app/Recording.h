#pragma once
// The app's side of recorded runs (engine/input/RunRecording.h): what a recording starts from,
// the runner's pose as the checksum a recording notes, and the files, checked against this build.
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/input/RunRecording.h"

namespace Platform {
class Engine;
class SceneLibrary;
}  // namespace Platform

namespace StopGo {

// The game's version, as a recording names the build that made it.
std::string BuildVersion();

// The start of a run of `engine`: this build, its scenes, `seed`, the engine's stored prefs now.
Platform::RunHeader RunHeaderFor(const Platform::Engine& engine, const Platform::SceneLibrary& library, uint64_t seed,
                                 bool realTimeClock);

// The player's runner's world position and rotation, hashed bit for bit (0 when there is none).
uint32_t RunnerPoseChecksum();

// Writes the recording to `file` whole (a new file renamed into place); throws std::runtime_error
// naming the file when it cannot.
void SaveRecording(const Platform::RunRecording& recording, const std::filesystem::path& file);

// Reads a recording made by this build of these scenes; throws std::runtime_error naming the file
// and what is wrong.
Platform::RunRecording LoadRecording(const std::filesystem::path& file, const Platform::SceneLibrary& library);

// Puts the recorded prefs into `engine`'s store.
void RestorePrefs(const Platform::RunHeader& header, Platform::Engine& engine);

}  // namespace StopGo
