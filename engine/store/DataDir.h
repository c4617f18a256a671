#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace Platform {

// Raised when there is no usable data directory; the message names the directory.
class DataDirError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the game keeps the player's files (prefs, analytics): `--data-dir DIR` when given, else
// $XDG_DATA_HOME/stopgo when XDG_DATA_HOME is set to an absolute path, else
// $HOME/.local/share/stopgo. Only looks at the environment; creates nothing.
// Throws DataDirError for an empty --data-dir, or when it falls back to HOME and HOME is unset,
// empty or relative.
std::filesystem::path ResolveDataDir(const std::optional<std::string>& cliDir);

// Whether `dir` exists as a directory (following symbolic links). False when nothing is there;
// throws DataDirError naming it when it is something else (a file, a dangling symbolic link).
bool ExistingDir(const std::filesystem::path& dir);

// Makes sure `dir` exists (creating missing parents) and that the game can create files in it.
// Throws DataDirError naming the directory otherwise.
void EnsureWritableDir(const std::filesystem::path& dir);

}  // namespace Platform
