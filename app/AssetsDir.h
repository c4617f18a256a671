#pragma once
// Where the game's scenes and assets are. An installed game finds them relative to its own binary
// (so a moved or copied install still works), a build finds the tree it was built from, and
// --assets names any other folder.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace StopGo {

// The running binary's own path (from /proc/self/exe), or empty when the system does not say.
std::filesystem::path RunningExecutable();

// An install layout: the name of the binary's folder, and where the assets are from there.
struct InstallLayout {
    std::string binDir;    // "bin", "games"
    std::string relative;  // "../share/stopgo/assets"
};

// The places looked in, in order, for a binary at `executable`: the assets of the layout whose
// binary folder it is in, those of the other layouts (a copied binary), then `buildTree`.
std::vector<std::filesystem::path> AssetsCandidates(const std::filesystem::path& executable,
                                                    const std::vector<InstallLayout>& layouts,
                                                    const std::filesystem::path& buildTree);

// `option` when given (--assets: used as it is); else the first candidate that holds the build
// list (scenes/build.json). Throws std::runtime_error naming every place looked in when none does.
std::filesystem::path FindAssets(const std::optional<std::string>& option,
                                 const std::vector<std::filesystem::path>& candidates);

}  // namespace StopGo
