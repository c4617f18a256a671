// Ogg Vorbis sound files, decoded whole by stb_vorbis (Debian's libstb-dev), the same decoder in
// the desktop and the browser builds, so both hear, and time, the same samples.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"

// The decoder's own source (a system header: its warnings are not ours), compiled here under names
// of our own: the browser build's SDL2_mixer carries another copy under the library's names.
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#define stb_vorbis_close sg_stb_vorbis_close
#define stb_vorbis_decode_memory sg_stb_vorbis_decode_memory
#define stb_vorbis_get_comment sg_stb_vorbis_get_comment
#define stb_vorbis_get_error sg_stb_vorbis_get_error
#define stb_vorbis_get_file_offset sg_stb_vorbis_get_file_offset
#define stb_vorbis_get_frame_float sg_stb_vorbis_get_frame_float
#define stb_vorbis_get_frame_short sg_stb_vorbis_get_frame_short
#define stb_vorbis_get_frame_short_interleaved sg_stb_vorbis_get_frame_short_interleaved
#define stb_vorbis_get_info sg_stb_vorbis_get_info
#define stb_vorbis_get_sample_offset sg_stb_vorbis_get_sample_offset
#define stb_vorbis_get_samples_float sg_stb_vorbis_get_samples_float
#define stb_vorbis_get_samples_float_interleaved sg_stb_vorbis_get_samples_float_interleaved
#define stb_vorbis_get_samples_short sg_stb_vorbis_get_samples_short
#define stb_vorbis_get_samples_short_interleaved sg_stb_vorbis_get_samples_short_interleaved
#define stb_vorbis_open_memory sg_stb_vorbis_open_memory
#define stb_vorbis_seek sg_stb_vorbis_seek
#define stb_vorbis_seek_frame sg_stb_vorbis_seek_frame
#define stb_vorbis_seek_start sg_stb_vorbis_seek_start
#define stb_vorbis_stream_length_in_samples sg_stb_vorbis_stream_length_in_samples
#define stb_vorbis_stream_length_in_seconds sg_stb_vorbis_stream_length_in_seconds
#include <stb_vorbis.h>

namespace Platform {

namespace {
// The decoder's working memory (its setup tables and each frame's scratch) comes from one arena
// of ours, not from the heap, so a damaged header cannot make it ask for gigabytes: the shipped
// sounds need about 170 KB, the richest stereo streams a few hundred.
constexpr int kArenaBytes = 4 << 20;
// The longest sound read: ten minutes at 48 kHz.
constexpr long kMaxFrames = 10L * 60 * 48000;
// The most samples one decoded frame gives per channel (the largest Vorbis block's half).
constexpr int kFrameSamples = 4096;

uint32_t Le32(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// The stream's second packet, the comment header, put together from the Ogg pages at the start of
// the file; nothing when the file ends (or stops being Ogg pages) before it is whole.
std::optional<std::string> CommentPacket(std::string_view file) {
    std::string packet;
    int packets = 0;  // packets completed so far
    for (size_t at = 0; at + 27 <= file.size();) {
        if (file.substr(at, 4) != "OggS") return std::nullopt;
        const size_t segments = uint8_t(file[at + 26]);
        size_t data = at + 27 + segments;
        if (data > file.size()) return std::nullopt;
        for (size_t i = 0; i < segments; ++i) {
            const size_t length = uint8_t(file[at + 27 + i]);
            if (data + length > file.size()) return std::nullopt;
            if (packets == 1) packet.append(file.substr(data, length));
            data += length;
            if (length < 255 && ++packets == 2) return packet;
        }
        at = data;
    }
    return std::nullopt;
}

// The decoder trusts the comment header's lengths: a vendor string or comment count larger than
// the packet makes it write past what it allocated, or read through a list it failed to make.
// Every length must fit in what is left of the packet.
bool CommentsFit(const std::string& p) {
    if (p.compare(0, 7, "\x03vorbis") != 0) return true;  // not a comment header: the decoder refuses it
    size_t at = 7;
    const auto take = [&](uint64_t n) {
        if (n > p.size() - at) return false;
        at += size_t(n);
        return true;
    };
    const auto length = [&](uint32_t& n) {
        if (p.size() - at < 4) return false;
        n = Le32(p, at);
        at += 4;
        return true;
    };
    uint32_t vendor = 0, comments = 0;
    if (!length(vendor) || !take(vendor) || !length(comments) || uint64_t(comments) * 4 > p.size() - at) return false;
    for (uint32_t i = 0, n = 0; i < comments; ++i)
        if (!length(n) || !take(n)) return false;
    return true;
}
}  // namespace

std::shared_ptr<const AudioClip> AudioClip::ParseOggVorbis(std::string_view bytes, const std::string& name) {
    if (bytes.size() > size_t(INT_MAX / 16)) throw AudioError(name + ": too large for a sound file");
    const std::optional<std::string> comments = CommentPacket(bytes);
    if (!comments) throw AudioError(name + ": not a readable Ogg Vorbis stream (it ends before its comment header)");
    if (!CommentsFit(*comments))
        throw AudioError(name + ": not a readable Ogg Vorbis stream (its comment header is damaged)");
    // Room for the comments' copies and their list, each rounded up to 8 bytes: at most six times
    // the packet, and the packet is at most the file.
    const int arenaBytes = kArenaBytes + 8 * static_cast<int>(bytes.size());
    std::unique_ptr<char[]> arena(new char[size_t(arenaBytes)]);
    const stb_vorbis_alloc alloc{arena.get(), arenaBytes};
    int error = 0;
    std::unique_ptr<stb_vorbis, decltype(&stb_vorbis_close)> stream(
        stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                               &error, &alloc),
        &stb_vorbis_close);
    if (!stream) {
        if (error == VORBIS_outofmem)
            throw AudioError(name + ": not a readable Ogg Vorbis stream (its header asks for more than " +
                             std::to_string(kArenaBytes >> 20) + " MB of decoder memory)");
        throw AudioError(name + ": not a readable Ogg Vorbis stream");
    }
    const stb_vorbis_info info = stb_vorbis_get_info(stream.get());
    const int channels = info.channels;
    if (channels <= 0 || info.sample_rate == 0) throw AudioError(name + ": no channels or no sample rate");
    auto clip = std::make_shared<AudioClip>();
    clip->path = name;
    clip->channels = channels;
    clip->frequency = static_cast<int>(std::min<unsigned>(info.sample_rate, INT_MAX));
    clip->bitsPerSample = 16;
    // Frame by frame into the clip, always with room for the largest frame.
    const size_t room = size_t(kFrameSamples) * size_t(channels);
    std::vector<int16_t>& samples = clip->samples;
    long frames = 0;
    for (;;) {
        const size_t at = samples.size();
        samples.resize(at + room);
        const int n = stb_vorbis_get_frame_short_interleaved(stream.get(), channels, samples.data() + at,
                                                             static_cast<int>(room));
        samples.resize(at + size_t(std::max(n, 0)) * size_t(channels));
        if (n <= 0) break;
        frames += n;
        if (frames > kMaxFrames) throw AudioError(name + ": longer than ten minutes, too long for a sound");
    }
    if (stb_vorbis_get_error(stream.get()) == VORBIS_outofmem)
        throw AudioError(name + ": not a readable Ogg Vorbis stream (it needs more than " +
                         std::to_string(kArenaBytes >> 20) + " MB of decoder memory)");
    samples.shrink_to_fit();
    return clip;
}

}  // namespace Platform
