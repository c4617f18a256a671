// Sprites decoded ahead on worker threads: the same pixels as the image loader gave before, every
// prefetched file handed over once, whichever thread gets to it first, and a decoder that can be
// dropped with its work unfinished.
#include "engine/sdl/SpriteDecoder.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Platform::SpriteDecoder;

namespace {

const fs::path kShipped = fs::path(SG_ASSETS) / "sprites";

std::vector<fs::path> ShippedSprites() {
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(kShipped))
        if (e.path().extension() == ".png") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

class SpriteFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("stopgo-sprites-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "sprites");
    }
    void TearDown() override { fs::remove_all(dir); }
    // `count` copies of shipped sprites, cycling through them: "sprites/s<i>.png".
    void Copies(int count) {
        const std::vector<fs::path> shipped = ShippedSprites();
        for (int i = 0; i < count; ++i)
            fs::copy_file(shipped[static_cast<size_t>(i) % shipped.size()], dir / "sprites" / ("s" + std::to_string(i) + ".png"));
    }
    fs::path dir;
};

// The decoder replaced the image loader for sprites: every shipped sprite must come out as the
// same RGBA pixels the loader (converted to RGBA, as the upload did) gave.
TEST(SpriteDecoder, EveryShippedSpriteDecodesToTheImageLoadersPixels) {
    const std::vector<fs::path> files = ShippedSprites();
    ASSERT_GT(files.size(), 50u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const SpriteDecoder::Image ours = SpriteDecoder::Decode(file);
        ASSERT_TRUE(ours.Ok()) << ours.error;
        SDL_Surface* loaded = IMG_Load(file.string().c_str());
        ASSERT_NE(loaded, nullptr) << IMG_GetError();
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        ASSERT_NE(rgba, nullptr);
        ASSERT_EQ(ours.width, rgba->w);
        ASSERT_EQ(ours.height, rgba->h);
        long differing = 0;
        for (int y = 0; y < rgba->h; ++y) {
            const auto* row = static_cast<const unsigned char*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch;
            for (int x = 0; x < rgba->w * 4; ++x)
                differing += row[x] != ours.rgba[static_cast<size_t>(y * rgba->w * 4 + x)] ? 1 : 0;
        }
        SDL_FreeSurface(rgba);
        EXPECT_EQ(differing, 0);
    }
}

// A PNG file of a few dozen bytes declaring a 16,000-pixel square is refused before the decoder
// allocates its 1 GB; the palette file with transparency (a corner of the format the sprites do
// not use) decodes to its colours and alphas.
TEST(SpriteDecoder, RefusesAHugeDeclaredPictureAndReadsAPaletteWithTransparency) {
    const fs::path corpus = fs::path(SG_TEST_ASSETS).parent_path() / "fuzz" / "corpus" / "sprite";
    const SpriteDecoder::Image huge = SpriteDecoder::Decode(corpus / "huge-declared.png");
    EXPECT_FALSE(huge.Ok());
    EXPECT_NE(huge.error.find("too large"), std::string::npos) << huge.error;
    const SpriteDecoder::Image palette = SpriteDecoder::Decode(corpus / "palette-trns.png");
    ASSERT_TRUE(palette.Ok()) << palette.error;
    ASSERT_EQ(palette.width, 3);
    ASSERT_EQ(palette.height, 2);
    const std::vector<unsigned char> expected = {
        0xff, 0, 0, 0x80, 0, 0xff, 0, 0xff, 0, 0, 0xff, 0xff,  // entries 0 1 2: red half seen, green, blue
        0, 0, 0xff, 0xff, 0, 0xff, 0, 0xff, 0xff, 0, 0, 0x80,  // 2 1 0
    };
    EXPECT_EQ(palette.rgba, expected);
}

TEST_F(SpriteFolder, HandsOverEachPrefetchedImageOnceAndNamesWhatCannotBeRead) {
    Copies(3);
    std::ofstream(dir / "sprites" / "broken.png") << "not a picture";
    std::ofstream(dir / "sprites" / "empty.png");
    std::ofstream(dir / "sprites" / "notes.txt") << "not a sprite";
    SpriteDecoder decoder(dir, "sprites", 2);
    EXPECT_EQ(decoder.Files(), 5u);  // the PNG files only

    const std::optional<SpriteDecoder::Image> first = decoder.Take("sprites/s0.png");
    ASSERT_TRUE(first && first->Ok()) << (first ? first->error : "nothing");
    EXPECT_EQ(first->rgba, SpriteDecoder::Decode(dir / "sprites" / "s0.png").rgba);
    EXPECT_FALSE(decoder.Take("sprites/s0.png"));  // handed over: the renderer keeps its texture

    const std::optional<SpriteDecoder::Image> broken = decoder.Take("sprites/broken.png");
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->Ok());
    EXPECT_NE(broken->error.find("not a PNG image"), std::string::npos) << broken->error;
    const std::optional<SpriteDecoder::Image> empty = decoder.Take("sprites/empty.png");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->error, "the file is empty");

    // Not prefetched: the renderer decodes these itself.
    EXPECT_FALSE(decoder.Take("sprites/notes.txt"));
    EXPECT_FALSE(decoder.Take("other/s1.png"));
    EXPECT_FALSE(decoder.Take("s1.png"));
    EXPECT_FALSE(SpriteDecoder::Decode(dir / "sprites" / "missing.png").Ok());

    // A folder that is not there prefetches nothing, and says so by handing nothing over.
    SpriteDecoder none(dir / "nowhere");
    EXPECT_EQ(none.Files(), 0u);
    EXPECT_FALSE(none.Take("sprites/s0.png"));
}

// The game decodes ahead only the sprites its scenes can show: those a scene names, or a template
// it places (and the templates those place, a cycle read once); not a name of another folder, not
// one with no file, not what a broken template holds, not the rest of the folder.
TEST_F(SpriteFolder, OnlyTheSpritesTheScenesAndTheirTemplatesNameAreDecodedAhead) {
    Copies(6);
    fs::create_directories(dir / "scenes");
    fs::create_directories(dir / "templates");
    const auto write = [this](const std::string& path, const std::string& text) { std::ofstream(dir / path) << text; };
    write("scenes/build.json", R"({"scenes":["Start","Level"]})");
    write("scenes/Start.json", R"({"objects":[{"name":"Icon","components":[{"type":"Image","fields":{"sprite":"sprites/s0.png"}}]},
        {"name":"Text","components":[{"type":"Text","fields":{"text":"other/s1.png"}}]},
        {"name":"Gone","components":[{"type":"Image","fields":{"sprite":"sprites/missing.png"}}]}]})");
    write("scenes/Level.json", R"({"objects":[{"name":"T","template":"templates/a.json"},{"name":"B","template":"templates/broken.json"}]})");
    write("templates/a.json", R"({"name":"A","components":[{"type":"Image","fields":{"sprite":"sprites/s2.png"}}],
        "children":[{"name":"B","template":"templates/b.json"}]})");
    write("templates/b.json", R"({"name":"B","fields":["sprites/s3.png",{"again":"templates/a.json"}]})");
    write("templates/broken.json", R"({"name":"X","sprite":"sprites/s4.png",)");

    SpriteDecoder decoder(dir, SpriteDecoder::NamedByScenes(dir), 2);
    EXPECT_EQ(decoder.Files(), 3u);
    for (const char* named : {"sprites/s0.png", "sprites/s2.png", "sprites/s3.png"}) {
        const std::optional<SpriteDecoder::Image> image = decoder.Take(named);
        EXPECT_TRUE(image && image->Ok()) << named;
    }
    for (const char* unnamed : {"sprites/s1.png", "sprites/s4.png", "sprites/s5.png", "sprites/missing.png"})
        EXPECT_FALSE(decoder.Take(unnamed)) << unnamed;
    EXPECT_EQ(decoder.Decoded(), 3u);

    // A build list that cannot be read lists nothing (loading the scenes reports it).
    write("scenes/build.json", "{");
    SpriteDecoder none(dir, SpriteDecoder::NamedByScenes(dir), 1);
    EXPECT_EQ(none.Files(), 0u);
}

TEST_F(SpriteFolder, WithoutWorkersEachImageIsDecodedWhenAskedFor) {
    Copies(4);
    SpriteDecoder decoder(dir, "sprites", 0);
    EXPECT_EQ(decoder.Decoded(), 0u);
    const std::optional<SpriteDecoder::Image> image = decoder.Take("sprites/s2.png");
    ASSERT_TRUE(image && image->Ok());
    EXPECT_EQ(decoder.Decoded(), 1u);
}

// The renderer asks for sprites in its own order while the workers go through the folder in
// theirs: every image arrives whole, whoever decoded it, and none twice.
TEST_F(SpriteFolder, TakesRacingTheWorkersGetEveryImageWhole) {
    const int count = 120;
    Copies(count);
    SpriteDecoder decoder(dir, "sprites", 3);
    for (int i = count - 1; i >= 0; --i) {
        const std::string path = "sprites/s" + std::to_string(i) + ".png";
        const std::optional<SpriteDecoder::Image> image = decoder.Take(path);
        ASSERT_TRUE(image && image->Ok()) << path;
        ASSERT_EQ(image->rgba.size(), static_cast<size_t>(image->width) * image->height * 4) << path;
    }
    EXPECT_EQ(decoder.Decoded(), static_cast<size_t>(count));
}

// A game that quits during its start drops the decoder with most of its work still to do: its
// workers stop after the file each is on, instead of decoding the rest before they let it go.
TEST_F(SpriteFolder, ADecoderDroppedMidwayStopsItsWorkers) {
    const size_t files = 300;
    Copies(static_cast<int>(files));
    // Three rounds, so that one round whose dropping thread was held up long enough for the
    // workers to finish (a busy machine) does not decide it.
    const size_t before = SpriteDecoder::DecodedByAll();
    for (int round = 0; round < 3; ++round) {
        SpriteDecoder decoder(dir, "sprites", 4);
        ASSERT_TRUE(decoder.Take("sprites/s7.png"));
    }
    EXPECT_LT(SpriteDecoder::DecodedByAll() - before, 3 * files) << "every file was decoded before the decoder went";
}

}  // namespace
