/*
 * Takes down what a recorded run starts from, moves recordings to and from disk, and puts the
 * recorded prefs back before a replay. RunHeaderFor fills the header with the build, the scene
 * names in library order, the seed, the clock and the stored prefs. LoadRecording compares the
 * build and scenes of such a header with the running program and throws on the first difference,
 * while RestorePrefs writes its prefs into an engine's store. RunnerPoseChecksum boils the
 * runner's pose down to one number that two runs can compare.
 */
#include "app/Recording.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "engine/core/Engine.h"
#include "engine/core/Objects.h"
#include "engine/store/Prefs.h"
#include "engine/core/GameObject.h"
#include "engine/scene/SceneData.h"
#include "game/player/PlayerControlle.h"

#ifndef SG_VERSION
#define SG_VERSION ""
#endif

using namespace Platform;

namespace StopGo {

std::string BuildVersion() { return SG_VERSION; }

RunHeader RunHeaderFor(const Engine& engine, const SceneLibrary& library, uint64_t seed, bool realTimeClock) {
    RunHeader h;
    h.build = BuildVersion();
    for (int i = 0; i < library.SceneCount(); ++i) h.scenes.push_back(library.SceneName(i));
    h.seed = seed;
    h.utcStart = engine.utcNow();
    h.realTimeClock = realTimeClock;
    const PrefsStore& prefs = engine.GetPrefs();
    for (const std::string& key : prefs.Keys()) {
        RecordedPref p;
        p.key = key;
        // A float never reads as NaN (the store refuses one), so NaN as the default tells the kinds apart.
        const float f = prefs.GetFloat(key, std::numeric_limits<float>::quiet_NaN());
        p.isFloat = !std::isnan(f);
        if (p.isFloat) p.f = f;
        else p.i = prefs.GetInt(key);
        h.prefs.push_back(std::move(p));
    }
    return h;
}

// The seven floats are hashed as raw bytes, so even 0.0 and -0.0 give different results although
// they compare equal.
uint32_t RunnerPoseChecksum() {
    const PlayerControlle* runner = Object::FindObjectOfType<PlayerControlle>();
    if (!runner) return 0;
    const Transform& t = runner->transform();
    const Vec3 p = t.Position();
    const Quat q = t.Rotation();
    const float values[] = {p.x, p.y, p.z, q.w, q.x, q.y, q.z};
    // FNV-1a over the floats' bytes: any change of a bit shows.
    uint32_t hash = 2166136261u;
    unsigned char bytes[sizeof values];
    std::memcpy(bytes, values, sizeof values);
    for (unsigned char b : bytes) hash = (hash ^ b) * 16777619u;
    // Zero is kept for "no runner", so a pose that happens to hash to 0 is reported as 1.
    return hash == 0 ? 1 : hash;
}

// The bytes go to a ".part" file beside the target, in the same folder, and are renamed over it at
// the end. A write that fails halfway therefore leaves an earlier recording as it was.
void SaveRecording(const RunRecording& recording, const std::filesystem::path& file) {
    const std::string bytes = recording.Encode();
    std::filesystem::path temp = file;
    temp += ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes what is still buffered, so a disk that fills up at the last moment shows
        // in the check below, which also catches a file that did not open.
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            throw std::runtime_error("cannot write the recording " + file.string() + ": " + std::strerror(errno));
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        throw std::runtime_error("cannot write the recording " + file.string() + ": " + ec.message());
    }
}

RunRecording LoadRecording(const std::filesystem::path& file, const SceneLibrary& library) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(file.string() + ": cannot be read: " + std::strerror(errno));
    // Bounded before it is read: a recording is a few bytes a frame.
    constexpr std::uintmax_t kLargest = 512u << 20;
    // If the size cannot be found, the limit is skipped and the read goes ahead.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (!ec && size > kLargest)
        throw std::runtime_error(file.string() + ": " + std::to_string(size) + " bytes is too large for a recording");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error(file.string() + ": cannot be read");
    RunRecording rec;
    try {
        rec = RunRecording::Decode(bytes);
    } catch (const RunFileError& e) {
        throw std::runtime_error(file.string() + ": " + e.what());
    }
    const RunHeader& h = rec.header;
    if (h.build != BuildVersion())
        throw std::runtime_error(file.string() + ": recorded by stopgo " + (h.build.empty() ? "(no version)" : h.build) +
                                 "; this is stopgo " + BuildVersion() + " (record it again with this build)");
    const int count = library.SceneCount();
    // Runs to the longer of the two lists, so an added or dropped scene is caught too. With three
    // recorded scenes and two here, index 2 compares a quoted name with the bare word none; the
    // quotes keep a scene called none apart from a missing one.
    for (int i = 0; i < std::max<int>(count, static_cast<int>(h.scenes.size())); ++i) {
        const std::string recorded = i < static_cast<int>(h.scenes.size()) ? "'" + h.scenes[i] + "'" : "none";
        const std::string here = i < count ? "'" + library.SceneName(i) + "'" : "none";
        if (recorded != here)
            throw std::runtime_error(file.string() + ": recorded with other scenes: scene " + std::to_string(i) + " was " +
                                     recorded + ", here it is " + here);
    }
    return rec;
}

void RestorePrefs(const RunHeader& header, Engine& engine) {
    PrefsStore::Batch batch;
    for (const RecordedPref& p : header.prefs) {
        if (p.isFloat) {
            batch.SetFloat(p.key, p.f);
        } else {
            // Past the 32-bit range the game reads the nearest end of it.
            const int64_t lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
            // A recorded 3000000000 is stored as 2147483647.
            batch.SetInt(p.key, static_cast<int>(std::clamp(p.i, lo, hi)));
        }
    }
    if (!batch.Empty()) engine.GetPrefs().Commit(batch);
}

}  // namespace StopGo
