/*
 * Plays back, packs and stores one recorded run per level. Save encodes the track into a fixed
 * little-endian layout and writes it to the level's file; Load reads that file and lets Decode
 * check it before a track is handed out. At turns the evenly spaced samples into a pose for any
 * moment.
 */
#include "game/ghost/GhostTrack.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/core/Log.h"

namespace {

constexpr char kMagic[8] = {'S', 'G', 'G', 'H', 'O', 'S', 'T', '\n'};
// Magic, version, level, seconds, step and sample count: 8 + 2 + 4 + 4 + 4 + 4 = 26 bytes.
constexpr size_t kHeader = sizeof kMagic + 2 + 4 + 4 + 4 + 4;

void Put(std::string& out, const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
// Little-endian on every platform the game builds for (x86-64, WebAssembly).
template <class T>
void Put(std::string& out, T v) {
    Put(out, &v, sizeof v);
}
// Does no bounds check: the caller must know that the bytes are there. The copy also avoids
// reading through a misaligned pointer.
template <class T>
T Get(std::string_view in, size_t& at) {
    T v;
    std::memcpy(&v, in.data() + at, sizeof v);
    at += sizeof v;
    return v;
}

}  // namespace

// Blends the two samples around `t`. With a step of 0.1, t = 0.25 gives f = 2.5, so the result
// lies halfway between samples 2 and 3. A negative time gives the first sample, a time past the
// end the last.
GhostSample GhostTrack::At(float t) const {
    if (samples.empty()) return {};
    const float f = std::max(t, 0.f) / step;
    const size_t i = static_cast<size_t>(f);
    if (i + 1 >= samples.size()) return samples.back();
    const float w = f - static_cast<float>(i);
    const GhostSample& a = samples[i];
    const GhostSample& b = samples[i + 1];
    // Yaw turns the short way round: from 350 to 10 degrees, halfway is 360, not 180.
    return {a.position + (b.position - a.position) * w, a.yaw + Platform::Math::DeltaAngle(a.yaw, b.yaw) * w};
}

// The field order must match Decode. Each sample takes four floats, 16 bytes, so 100 samples make
// 26 + 1600 = 1626 bytes.
std::string GhostTrack::Encode() const {
    std::string out;
    out.reserve(kHeader + samples.size() * 16);
    Put(out, kMagic, sizeof kMagic);
    Put(out, kFormatVersion);
    Put(out, static_cast<int32_t>(scene));
    Put(out, seconds);
    Put(out, step);
    Put(out, static_cast<uint32_t>(samples.size()));
    for (const GhostSample& s : samples) {
        Put(out, s.position.x);
        Put(out, s.position.y);
        Put(out, s.position.z);
        Put(out, s.yaw);
    }
    return out;
}

std::optional<GhostTrack> GhostTrack::Decode(std::string_view in, std::string& error) {
    if (in.size() < kHeader || std::memcmp(in.data(), kMagic, sizeof kMagic) != 0) {
        error = "not a ghost track";
        return std::nullopt;
    }
    size_t at = sizeof kMagic;
    const uint16_t version = Get<uint16_t>(in, at);
    if (version != kFormatVersion) {
        error = "format version " + std::to_string(version) + "; this build reads version " + std::to_string(kFormatVersion);
        return std::nullopt;
    }
    GhostTrack t;
    t.scene = Get<int32_t>(in, at);
    t.seconds = Get<float>(in, at);
    t.step = Get<float>(in, at);
    const uint32_t count = Get<uint32_t>(in, at);
    // The count is limited before it sizes the vector, and the exact length match keeps the sample
    // reads below inside the input.
    if (count > kMaxSamples || in.size() != kHeader + static_cast<size_t>(count) * 16) {
        error = "damaged: " + std::to_string(count) + " samples in " + std::to_string(in.size()) + " bytes";
        return std::nullopt;
    }
    // Written as negated ranges so that a NaN, which fails each comparison, is rejected too.
    if (!(t.seconds > 0.f && t.seconds < 1e4f) || !(t.step > 0.001f && t.step <= 1.f) || t.scene < 0) {
        error = "damaged: its time, step or level is out of range";
        return std::nullopt;
    }
    t.samples.resize(count);
    for (GhostSample& s : t.samples) {
        // Braces fix the evaluation order left to right, so the reads come as x, y, z, yaw.
        const float v[4] = {Get<float>(in, at), Get<float>(in, at), Get<float>(in, at), Get<float>(in, at)};
        for (float x : v)
            if (!std::isfinite(x) || std::abs(x) > 1e6f) {
                error = "damaged: a sample is not a place on the course";
                return std::nullopt;
            }
        s = {{v[0], v[1], v[2]}, v[3]};
    }
    return t;
}

std::filesystem::path GhostTrack::FileFor(const std::filesystem::path& folder, int scene) {
    return folder / ("scene-" + std::to_string(scene) + ".ghost");
}

std::optional<GhostTrack> GhostTrack::Load(const std::filesystem::path& folder, int scene) {
    const std::filesystem::path file = FileFor(folder, scene);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    if (in.bad()) {
        error = "cannot be read";
    } else if (std::optional<GhostTrack> t = Decode(bytes, error)) {
        // A file renamed or copied from another level decodes well but is turned down here.
        if (t->scene == scene) return t;
        error = "holds level " + std::to_string(t->scene);
    }
    Platform::Log::Warning("ghost " + file.string() + ": " + error + "; no ghost for this level");
    return std::nullopt;
}

bool GhostTrack::Save(const std::filesystem::path& folder) const {
    const std::filesystem::path file = FileFor(folder, scene);
    std::filesystem::path temp = file;
    // Written beside the target and renamed once complete, so a failed write leaves the earlier
    // best run in place.
    temp += ".part";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string bytes = Encode();
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closed before the check, since the last buffered bytes may fail to reach the disk just
        // now.
        out.close();
        if (out) std::filesystem::rename(temp, file, ec);
        if (!out || ec) {
            std::filesystem::remove(temp, ec);
            Platform::Log::Warning("ghost " + file.string() + ": cannot be written; the best run is not kept");
            return false;
        }
    }
    return true;
}
