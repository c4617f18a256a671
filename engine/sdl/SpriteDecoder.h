#pragma once
// Sprite images decoded ahead of their first use. Decoding the PNG files is the larger part of
// what the first frames spend on their sprites, and the start-up's main thread is busy meanwhile
// opening the window and loading the GL driver while other cores idle: so the sprites the game can
// show (those its scenes and templates name) are decoded to RGBA on worker threads from the moment
// the decoder is made, and the renderer only uploads. A sprite asked for before a worker has
// reached it is decoded on the asking thread; one that was not listed is the caller's to decode.
// Where the build has no threads (a web page) each is decoded when first asked for.
// Decoding is stb_image's (Debian's libstb-dev) in every build and on every path, so a sprite is
// the same pixels whichever thread or build decoded it.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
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

    // As many workers as the cores this process may run on have to spare, at most 4.
    static constexpr unsigned kAutoWorkers = ~0u;
    // What to decode: paths relative to the assets folder, as scenes name sprites.
    using Names = std::function<std::vector<std::string>()>;
    // Every `*.png` file directly in `assetsDir`/`folder`; a missing or unreadable folder lists none.
    static Names Folder(const std::filesystem::path& assetsDir, const std::string& folder = "sprites");
    // The `*.png` files of `assetsDir`/`folder` that the build's scenes, and the templates they
    // place, name (SceneLibrary::NamedFiles); none when the build list cannot be read (loading
    // the scenes reports that).
    static Names NamedByScenes(const std::filesystem::path& assetsDir, const std::string& folder = "sprites");

    // Starts decoding the files `names` lists on up to `workers` threads (0: none, each decoded
    // when asked for, as in a web browser). The list itself is made on the first worker (it may
    // read the scenes), or when first asked for without workers; names that are no file of the
    // assets folder are left out.
    SpriteDecoder(const std::filesystem::path& assetsDir, Names names, unsigned workers = kAutoWorkers);
    // Every `*.png` file of `folder` (Folder).
    explicit SpriteDecoder(const std::filesystem::path& assetsDir, const std::string& folder = "sprites",
                           unsigned workers = kAutoWorkers);
    // Stops the workers after the file each is on.
    ~SpriteDecoder();
    SpriteDecoder(const SpriteDecoder&) = delete;
    SpriteDecoder& operator=(const SpriteDecoder&) = delete;

    // The image of `path` (relative to the assets folder, as scenes name sprites), handed over:
    // the decoder keeps no copy. Waits while a worker decodes it; decodes it here when no worker
    // has started on it. Nothing when `path` is not one of the listed files, or was taken.
    std::optional<Image> Take(const std::string& path);

    // Files listed (waiting for the list), and of those decoded so far (by any thread), for tests.
    size_t Files();
    size_t Decoded() const { return m_decoded.load(); }
    // Files decoded by the workers and takers of every decoder of the process so far, for tests of
    // what a decoder did before it was dropped.
    static size_t DecodedByAll();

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
    // Makes the list once; every other caller waits until it is made.
    void List();

    std::filesystem::path m_assets;
    Names m_names;
    std::once_flag m_listed;

    std::vector<std::unique_ptr<Slot>> m_slots;
    std::unordered_map<std::string, size_t> m_index;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_decoded{0};
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::vector<std::thread> m_workers;
};

}  // namespace Platform
