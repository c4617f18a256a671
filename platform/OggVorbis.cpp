// Ogg Vorbis sound files, decoded whole by stb_vorbis (Debian's libstb-dev), the same decoder in
// the desktop and the browser builds, so both hear, and time, the same samples.
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/Audio.h"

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

std::shared_ptr<const AudioClip> AudioClip::ParseOggVorbis(std::string_view bytes, const std::string& name) {
    if (bytes.size() > size_t(INT_MAX)) throw AudioError(name + ": too large for a sound file");
    int channels = 0, frequency = 0;
    short* decoded = nullptr;
    const int frames = stb_vorbis_decode_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                static_cast<int>(bytes.size()), &channels, &frequency, &decoded);
    const std::unique_ptr<short, decltype(&std::free)> owned(decoded, &std::free);
    if (frames < 0 || !decoded) throw AudioError(name + ": not a readable Ogg Vorbis stream");
    if (channels <= 0 || frequency <= 0) throw AudioError(name + ": no channels or no sample rate");
    auto clip = std::make_shared<AudioClip>();
    clip->path = name;
    clip->channels = channels;
    clip->frequency = frequency;
    clip->bitsPerSample = 16;
    clip->samples.assign(decoded, decoded + size_t(frames) * size_t(channels));
    return clip;
}

}  // namespace Platform
