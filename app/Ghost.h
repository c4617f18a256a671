#pragma once
// Puts the ghost of the player's best run into a game (game/ghost/GhostRunner.h).
#include <filesystem>

namespace Platform {
class Engine;
}
class GhostRunner;

namespace StopGo {

// A surviving holder with the ghost runner on it and, under it, the see-through runner it moves;
// the best runs are kept in `folder`.
GhostRunner& AttachGhost(Platform::Engine& engine, const std::filesystem::path& folder);

}  // namespace StopGo
