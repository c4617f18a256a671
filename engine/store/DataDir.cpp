#include "engine/store/DataDir.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

namespace Platform {

namespace {

namespace fs = std::filesystem;

constexpr const char* kAppDirName = "stopgo";

[[noreturn]] void Fail(const fs::path& dir, const std::string& what) {
    throw DataDirError("data directory " + dir.string() + ": " + what);
}

// An environment variable's value, or empty when unset.
std::string_view Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

}  // namespace

fs::path ResolveDataDir(const std::optional<std::string>& cliDir) {
    if (cliDir) {
        if (cliDir->empty()) throw DataDirError("--data-dir needs a directory");
        return fs::path(*cliDir);
    }
    // Relative values of XDG_DATA_HOME are invalid by the XDG rules and are ignored.
    if (const fs::path xdg(Env("XDG_DATA_HOME")); !xdg.empty() && xdg.is_absolute()) return xdg / kAppDirName;
    const fs::path home(Env("HOME"));
    if (home.empty() || !home.is_absolute()) {
        throw DataDirError(
            "cannot find a data directory: HOME is not set to an absolute path; use --data-dir");
    }
    return home / ".local" / "share" / kAppDirName;
}

bool ExistingDir(const fs::path& dir) {
    std::error_code ec;
    const auto link = fs::symlink_status(dir, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) Fail(dir, "cannot read: " + ec.message());
    if (!fs::exists(link)) return false;
    const auto status = fs::status(dir, ec);
    if (fs::is_symlink(link) && !fs::exists(status)) Fail(dir, "a symbolic link to nothing");
    if (ec) Fail(dir, "cannot read: " + ec.message());
    if (!fs::is_directory(status)) Fail(dir, "not a directory");
    return true;
}

void EnsureWritableDir(const fs::path& dir) {
    // A dangling link would otherwise be reported as a directory that cannot be created.
    ExistingDir(dir);
    std::error_code ec;
    auto status = fs::status(dir, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) Fail(dir, "cannot read: " + ec.message());
    if (!fs::exists(status)) {
        fs::create_directories(dir, ec);
        if (ec) Fail(dir, "cannot create: " + ec.message());
        status = fs::status(dir, ec);
        if (ec) Fail(dir, "cannot read: " + ec.message());
    }
    if (!fs::is_directory(status)) Fail(dir, "not a directory");
    // Creating files needs write and search permission; access() also reports read-only mounts.
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        Fail(dir, std::string("not writable: ") + std::strerror(errno));
}

}  // namespace Platform
