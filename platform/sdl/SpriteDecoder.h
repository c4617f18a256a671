#pragma once
// Sprite images decoded ahead of their first use. Decoding the PNG files is the larger part of
// what the first frames spend on their sprites, and the start-up's main thread is busy meanwhile
// opening the window and loading the GL driver while other cores idle: so every PNG file of the
// sprites folder is decoded to RGBA on worker threads from the moment the decoder is made, and
// the renderer only uploads. A sprite asked for before a worker has reached it is decoded on the
// asking thread. Where the build has no threads (a web page) each is decoded when first asked for.
// Decoding is stb_image's (Debian's libstb-dev) in every build and on every path, so a sprite is
// the same pixels whichever thread or build decoded it.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Platform {

class SpriteDecoder {
public:
    // An image as the GL upload takes it: rows top first, 4 bytes a pixel (red, green, blue,
    // alpha, not premultiplied). Empty, with `error`, when the file could not be read or decoded.
    struct Image {
        int width = 0, height = 0;
        std::vector<unsigned char> rgba;
        std::string error;
        bool Ok() const { return !rgba.empty(); }
    };

    // Decodes a file now, on the calling thread.
    static Image Decode(const std::filesystem::path& file);
    // Decodes a PNG file's bytes; a side past 4096 pixels is refused.
    static Image DecodeBytes(std::string_view bytes);

    static constexpr unsigned kAutoWorkers = ~0u;  // as many as the machine has cores to spare, at most 4
    // Starts decoding every `*.png` file directly in `assetsDir`/`folder`, by name, on up to
    // `workers` threads (0: none, each decoded when asked for, as in a web browser). A folder
    // that is missing or unreadable prefetches nothing.
    explicit SpriteDecoder(const std::filesystem::path& assetsDir, const std::string& folder = "sprites",
                           unsigned workers = kAutoWorkers);
    // Stops the workers after the file each is on.
    ~SpriteDecoder();
    SpriteDecoder(const SpriteDecoder&) = delete;
    SpriteDecoder& operator=(const SpriteDecoder&) = delete;

    // The image of `path` (relative to the assets folder, as scenes name sprites), handed over:
    // the decoder keeps no copy. Waits while a worker decodes it; decodes it here when no worker
    // has started on it. Nothing when `path` is not one of the prefetched files, or was taken.
    std::optional<Image> Take(const std::string& path);

    // Files prefetched, and of those decoded so far (by any thread), for tests.
    size_t Files() const { return m_slots.size(); }
    size_t Decoded() const { return m_decoded.load(); }

private:
    enum State : int { kWaiting, kDecoding, kDone, kTaken };
    struct Slot {
        std::filesystem::path file;
        std::atomic<int> state{kWaiting};
        Image image;  // written by whoever decodes it, before the state turns kDone
    };
    // Claims the slot if nobody has and decodes it; false when another thread had claimed it.
    bool DecodeIfWaiting(Slot& slot);
    void Work();

    std::vector<std::unique_ptr<Slot>> m_slots;
    std::unordered_map<std::string, size_t> m_index;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_decoded{0};
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::vector<std::thread> m_workers;
};

}  // namespace Platform
