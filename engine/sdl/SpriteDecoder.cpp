#include "engine/sdl/SpriteDecoder.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/scene/SceneData.h"
#include "engine/core/Threads.h"

// The decoder's own source (a system header: its warnings are not ours), PNG only, every function
// private to this file: the browser build's libraries may carry another copy.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// A sprite is a texture: no side past 4096 pixels (the shipped ones are at most 1024; one that
// large in 16-bit colour is 128 MB to decode), and a small file declaring a huge picture is
// refused before anything that size is allocated.
#define STBI_MAX_DIMENSIONS 4096
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace Platform {

namespace {
// The decoder sizes its buffer for the image data by the chunks' declared lengths before it has
// read them: a chunk claiming more than the file holds is refused here, so a small damaged file
// cannot make it allocate gigabytes. Anything else is the decoder's to judge.
bool ChunksFit(std::string_view png) {
    static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    if (png.substr(0, 8) != kSignature) return true;
    for (size_t at = 8; png.size() - at >= 8;) {
        const uint64_t length = uint64_t(uint8_t(png[at])) << 24 | uint64_t(uint8_t(png[at + 1])) << 16 |
                                uint64_t(uint8_t(png[at + 2])) << 8 | uint64_t(uint8_t(png[at + 3]));
        if (length + 12 > png.size() - at) return false;
        if (png.substr(at + 4, 4) == "IEND") return true;
        at += size_t(length) + 12;
    }
    return true;
}
}  // namespace

SpriteDecoder::Image SpriteDecoder::Decode(const std::filesystem::path& file) {
    Image out;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        out.error = "cannot open the file";
        return out;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        out.error = "cannot read the file";
        return out;
    }
    return DecodeBytes(bytes);
}

SpriteDecoder::Image SpriteDecoder::DecodeBytes(std::string_view bytes) {
    Image out;
    if (bytes.empty() || bytes.size() > size_t(INT_MAX)) {
        out.error = bytes.empty() ? "the file is empty" : "too large for an image";
        return out;
    }
    if (!ChunksFit(bytes)) {
        out.error = "not a PNG image it can read (a chunk runs past the end of the file)";
        return out;
    }
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                            static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (!pixels) {
        const char* why = stbi_failure_reason();
        out.error = std::string("not a PNG image it can read (") + (why ? why : "unknown") + ")";
        return out;
    }
    out.width = width;
    out.height = height;
    out.rgba.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    stbi_image_free(pixels);
    return out;
}

SpriteDecoder::Names SpriteDecoder::Folder(const std::filesystem::path& assetsDir, const std::string& folder) {
    return [assetsDir, folder] {
        std::error_code ec;
        std::vector<std::string> names;
        for (std::filesystem::directory_iterator it(assetsDir / folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".png" && it->is_regular_file(ec))
                names.push_back(folder + "/" + it->path().filename().string());
        return names;
    };
}

SpriteDecoder::Names SpriteDecoder::NamedByScenes(const std::filesystem::path& assetsDir, const std::string& folder) {
    return [assetsDir, folder] { return SceneLibrary::Open(assetsDir)->NamedFiles(folder, ".png"); };
}

SpriteDecoder::SpriteDecoder(const std::filesystem::path& assetsDir, const std::string& folder, unsigned workers)
    : SpriteDecoder(assetsDir, Folder(assetsDir, folder), workers) {}

SpriteDecoder::SpriteDecoder(const std::filesystem::path& assetsDir, Names names, unsigned workers)
    : m_assets(assetsDir), m_names(std::move(names)) {
    if (!kHasThreads) return;
    if (workers == kAutoWorkers) {
        const unsigned cores = AllowedCores();
        workers = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u);
    }
    try {
        for (unsigned i = 0; i < workers; ++i) m_workers.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // No threads to be had: what no worker decodes is decoded when asked for.
    }
}

void SpriteDecoder::List() {
    std::call_once(m_listed, [this] {
        std::vector<std::string> names;
        try {
            names = m_names();
        } catch (const std::exception&) {
            // Nothing listed: each sprite is decoded where it is asked for.
        }
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        for (const std::string& name : names) {
            std::error_code ec;
            const std::filesystem::path file = m_assets / name;
            if (!std::filesystem::is_regular_file(file, ec)) continue;
            m_index.emplace(name, m_slots.size());
            m_slots.push_back(std::make_unique<Slot>());
            m_slots.back()->file = file;
        }
    });
}

size_t SpriteDecoder::Files() {
    List();
    return m_slots.size();
}

namespace {
std::atomic<size_t> g_decodedByAll{0};
}  // namespace

size_t SpriteDecoder::DecodedByAll() { return g_decodedByAll.load(); }

SpriteDecoder::~SpriteDecoder() {
    m_stop = true;
    for (std::thread& t : m_workers) t.join();
}

bool SpriteDecoder::DecodeIfWaiting(Slot& slot) {
    int expected = kWaiting;
    if (!slot.state.compare_exchange_strong(expected, kDecoding)) return false;
    slot.image = Decode(slot.file);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        slot.state = kDone;
    }
    ++m_decoded;
    ++g_decodedByAll;
    m_done.notify_all();
    return true;
}

void SpriteDecoder::Work() {
    List();
    for (const std::unique_ptr<Slot>& slot : m_slots) {
        if (m_stop) return;
        DecodeIfWaiting(*slot);
    }
}

std::optional<SpriteDecoder::Image> SpriteDecoder::Take(const std::string& path) {
    List();
    const auto it = m_index.find(path);
    if (it == m_index.end()) return std::nullopt;
    Slot& slot = *m_slots[it->second];
    if (slot.state == kTaken) return std::nullopt;
    if (!DecodeIfWaiting(slot)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [&slot] { return slot.state != kDecoding; });
    }
    slot.state = kTaken;
    return std::move(slot.image);
}

}  // namespace Platform
