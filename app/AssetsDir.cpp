/*
 * Turns the binary's location into an ordered list of folders, then picks the first that passes a
 * test on disk. RunGame feeds each function's result to the next, so position in the list is
 * precedence. Building the list is pure path arithmetic; only the final search touches the
 * candidates.
 */
#include "app/AssetsDir.h"

#include <stdexcept>
#include <system_error>

namespace StopGo {

std::filesystem::path RunningExecutable() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self;
}

std::vector<std::filesystem::path> AssetsCandidates(const std::filesystem::path& executable,
                                                    const std::vector<InstallLayout>& layouts,
                                                    const std::filesystem::path& buildTree) {
    std::vector<std::filesystem::path> out;
    if (!executable.empty()) {
        // For /usr/games/stopgo the "games" layout goes in on the first pass and "bin" on the
        // second; "../share/stopgo/assets" then becomes /usr/share/stopgo/assets.
        const std::filesystem::path folder = executable.parent_path();
        // Both layouts can share a prefix (/usr/bin and /usr/games): the binary's own comes first.
        for (bool own : {true, false})
            for (const InstallLayout& layout : layouts)
                if ((folder.filename() == layout.binDir) == own)
                    out.push_back((folder / layout.relative).lexically_normal());
    }
    if (!buildTree.empty()) out.push_back(buildTree);
    return out;
}

std::filesystem::path FindAssets(const std::optional<std::string>& option,
                                 const std::vector<std::filesystem::path>& candidates) {
    if (option) return *option;
    std::string looked;
    for (const std::filesystem::path& dir : candidates) {
        std::error_code ec;
        // With the error code overload, a folder that cannot be examined counts as a miss instead
        // of throwing, so later candidates still get their turn.
        if (std::filesystem::is_regular_file(dir / "scenes" / "build.json", ec)) return dir;
        looked += (looked.empty() ? "" : ", ") + dir.string();
    }
    throw std::runtime_error("cannot find the game's assets (no scenes/build.json in " +
                             (looked.empty() ? std::string("any known place") : looked) +
                             "); name the folder with --assets DIR");
}

}  // namespace StopGo
