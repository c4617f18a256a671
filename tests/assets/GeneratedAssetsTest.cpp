// The generated sprites and sounds: each file the folders' README tables list is a well-formed PNG
// of the stated size or Ogg Vorbis sound of the stated length, nothing unlisted lies beside them, and running
// the generators again writes exactly the checked-in bytes. The scene script, run again, writes
// exactly the checked-in scenes and templates.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"

namespace fs = std::filesystem;

namespace {

// The last component of each path, "sprites" or "sounds", is also used as the output folder name
// when the generators are run again.
const fs::path kSprites = fs::path(SG_ASSETS) / "sprites";
const fs::path kSounds = fs::path(SG_ASSETS) / "sounds";

// Binary mode keeps the bytes as they are on disk, which the exact comparisons below depend on. A
// file that cannot be opened yields an empty string, so it shows up later as a missing signature,
// an empty table or a mismatch.
std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

uint32_t Be32(const std::string& b, size_t at) {
    // Each char passes through uint8_t first: where char is signed, a byte such as 0xFF would
    // otherwise widen with all its upper bits set and spoil the other three. Bytes 00 00 01 00
    // give 256. The caller must make sure that at + 3 lies inside the string.
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
}

// The README's table: file name -> second column.
std::map<std::string, std::string> Table(const fs::path& readme) {
    std::map<std::string, std::string> rows;
    std::istringstream in(ReadAll(readme));
    for (std::string line; std::getline(in, line);) {
        // Rows count only when a space follows the first bar, so a rule row written as "|---|---|"
        // is dropped along with the header.
        if (line.rfind("| ", 0) != 0 || line.rfind("| File", 0) == 0) continue;
        std::vector<std::string> cells;
        // Dropping the leading bar keeps the first cell from being empty: "| a.png | 64 x 64 |"
        // splits into "a.png" and "64 x 64" after trimming.
        std::istringstream cs(line.substr(1));
        for (std::string c; std::getline(cs, c, '|');) {
            // A blank cell is handled too: find_first_not_of gives npos, which erases everything,
            // and then npos + 1 wraps to 0 and erases nothing more.
            c.erase(0, c.find_first_not_of(' '));
            c.erase(c.find_last_not_of(' ') + 1);
            cells.push_back(c);
        }
        // A data row needs at least two cells, or at() throws and the test fails. On a duplicate
        // name, emplace keeps the first row and returns false, which is what reports it.
        EXPECT_TRUE(rows.emplace(cells.at(0), cells.at(1)).second) << "listed twice: " << cells[0];
    }
    return rows;
}

std::set<std::string> FilesWithExtension(const fs::path& dir, const std::string& ext) {
    std::set<std::string> names;
    // Only the folder itself is read, not its subfolders, and the extension is compared with its
    // dot and its case. A folder that does not exist throws.
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ext) names.insert(e.path().filename().string());
    return names;
}

std::set<std::string> Keys(const std::map<std::string, std::string>& m) {
    std::set<std::string> k;
    for (const auto& [name, _] : m) k.insert(name);
    return k;
}

// An empty rgba tells the caller that there are no pixels to check. Width and height may still be
// set then, since they are read before the pixel data is inflated.
struct Png {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // unfiltered pixels
};

// Walks the chunks (checking every CRC), requires IHDR first and IEND last, and inflates and
// unfilters the pixels of an 8-bit RGBA image. Failures are reported against `name`.
Png ParsePng(const std::string& b, const std::string& name) {
    Png png;
    const std::string signature = "\x89PNG\r\n\x1a\n";
    if (b.compare(0, 8, signature) != 0) {
        ADD_FAILURE() << name << ": no PNG signature";
        return png;
    }
    std::string idat, last;
    size_t at = 8;
    // Besides its data, a chunk takes 12 bytes: four each for length, type and CRC.
    while (at + 12 <= b.size()) {
        const uint32_t len = Be32(b, at);
        const std::string type = b.substr(at + 4, 4);
        // A length running past the end stops the walk with `at` short of the file size, so the
        // check after the loop reports the truncation.
        if (at + 12 + len > b.size()) break;
        // The CRC covers the type and the data but not the length field, hence the start at + 4
        // and the count len + 4.
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(b.data() + at + 4), len + 4));
        EXPECT_EQ(crc, Be32(b, at + 8 + len)) << name << ": bad CRC on " << type;
        // Only the first chunk can start at offset 8, as every step moves on by at least 12. Its
        // data begins 8 bytes into the chunk, so at + 16 is the byte after width and height.
        if (at == 8) {
            EXPECT_EQ(type, "IHDR") << name;
            EXPECT_EQ(len, 13u) << name;
            png.width = Be32(b, at + 8);
            png.height = Be32(b, at + 12);
            EXPECT_EQ(uint8_t(b[at + 16]), 8) << name << ": bit depth";
            EXPECT_EQ(uint8_t(b[at + 17]), 6) << name << ": colour type (RGBA)";
            EXPECT_EQ(uint8_t(b[at + 20]), 0) << name << ": interlace";
        }
        // The pixel data is one zlib stream that may be cut across several IDAT chunks, so the
        // pieces must be joined before inflating.
        if (type == "IDAT") idat += b.substr(at + 8, len);
        last = type;
        at += 12 + len;
    }
    EXPECT_EQ(at, b.size()) << name << ": trailing or truncated bytes";
    EXPECT_EQ(last, "IEND") << name;

    const size_t stride = size_t(png.width) * 4;
    // Every row is preceded by one filter byte. A 64 x 64 image has a stride of 256 and needs 257
    // * 64 = 16448 bytes.
    std::vector<uint8_t> raw((stride + 1) * png.height);
    uLongf rawSize = uLongf(raw.size());
    // rawSize goes in as the buffer's capacity and comes out as the bytes written. Too much data
    // makes uncompress fail and too little leaves rawSize smaller, so both are caught.
    if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(idat.data()), uLong(idat.size())) != Z_OK ||
        rawSize != raw.size()) {
        ADD_FAILURE() << name << ": pixel data does not inflate to " << raw.size() << " bytes";
        return png;
    }
    png.rgba.assign(stride * png.height, 0);
    for (uint32_t y = 0; y < png.height; ++y) {
        const uint8_t filter = raw[y * (stride + 1)];
        const uint8_t* in = &raw[y * (stride + 1) + 1];
        uint8_t* row = &png.rgba[y * stride];
        // Prediction uses finished pixels, not filtered input, so `up` points into the output and
        // rows must be decoded from top to bottom.
        const uint8_t* up = y ? row - stride : nullptr;
        if (filter > 4) {
            ADD_FAILURE() << name << ": filter type " << int(filter) << " on row " << y;
            return png;
        }
        for (size_t i = 0; i < stride; ++i) {
            // The neighbours are the same channel one pixel to the left, above, and above left.
            // Those outside the image count as 0, and filter 0 leaves the prediction at 0.
            const int a = i >= 4 ? row[i - 4] : 0, u = up ? up[i] : 0, c = (up && i >= 4) ? up[i - 4] : 0;
            int pred = 0;
            if (filter == 1) pred = a;
            if (filter == 2) pred = u;
            if (filter == 3) pred = (a + u) / 2;
            if (filter == 4) {
                // This picks the neighbour closest to a + u - c, with ties going to left, then up.
                // For a = 100, u = 120, c = 110 the estimate is 110, the distances are 10, 10 and
                // 0, and c is chosen.
                const int p = a + u - c, pa = std::abs(p - a), pb = std::abs(p - u), pc = std::abs(p - c);
                pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? u : c);
            }
            // The sum wraps modulo 256 as the format requires: 250 plus a prediction of 10 gives
            // 4.
            row[i] = uint8_t(in[i] + pred);
        }
    }
    return png;
}

// Runs a generator into a fresh temporary folder and returns the folder.
fs::path Regenerate(const std::string& generator, const std::string& folder) {
    // The process id keeps test processes running at the same time out of each other's folders.
    const fs::path out = fs::temp_directory_path() / ("sg_assets_" + std::to_string(getpid())) / folder;
    // Leftovers must go first, or an old file could pass for one the generator just wrote. The
    // folder is not created again here, so the generator is given a path that does not exist yet.
    fs::remove_all(out);
    const std::string cmd = "\"" + generator + "\" \"" + out.string() + "\"";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return out;
}

}  // namespace

TEST(GeneratedAssets, SpritesAreListedRgbaPngsOfTheirSizeWithVisibleUnclippedContent) {
    const auto table = Table(kSprites / "README.md");
    // Stops the test on a missing or unreadable table, which would otherwise leave the loop below
    // with little or nothing to check.
    ASSERT_GE(table.size(), 40u);
    EXPECT_EQ(Keys(table), FilesWithExtension(kSprites, ".png")) << "README table and folder differ";
    for (int k = 0; k < 8; ++k) EXPECT_TRUE(table.count("skin_" + std::to_string(k) + ".png")) << k;

    for (const auto& [name, size] : table) {
        SCOPED_TRACE(name);
        unsigned w = 0, h = 0;
        // Both numbers must parse. ASSERT leaves the whole test, so later sprites are not checked
        // after a malformed cell.
        ASSERT_EQ(std::sscanf(size.c_str(), "%u x %u", &w, &h), 2) << "size cell: " << size;
        const Png png = ParsePng(ReadAll(kSprites / name), name);
        EXPECT_EQ(png.width, w);
        EXPECT_EQ(png.height, h);
        if (png.rgba.empty()) continue;
        // `visible` counts any alpha above 0, while `edge` counts border pixels only above 64, so
        // a faint soft edge may touch the border.
        int visible = 0, edge = 0;
        for (uint32_t y = 0; y < png.height; ++y)
            for (uint32_t x = 0; x < png.width; ++x) {
                const uint8_t a = png.rgba[(size_t(y) * png.width + x) * 4 + 3];
                visible += a > 0;
                // Shapes keep inside the canvas: a drawing cut off at the border shows as opaque edge pixels.
                if ((x == 0 || y == 0 || x + 1 == png.width || y + 1 == png.height) && a > 64) ++edge;
            }
        // At least about two percent must be drawn: for 64 x 64, 4096 / 50 is 81, so 82 pixels
        // pass.
        EXPECT_GT(visible, int(png.width * png.height / 50)) << "next to nothing drawn";
        // A fill and a tint meant to reach the border.
        if (name != "white.png" && name != "edge_red.png") {
            EXPECT_EQ(edge, 0) << "drawing runs off the canvas";
        }
    }
}

TEST(GeneratedAssets, SoundsAreListedMonoOggVorbisOfTheirLengthAndLoopsJoinCleanly) {
    const auto table = Table(kSounds / "README.md");
    EXPECT_EQ(Keys(table), FilesWithExtension(kSounds, ".ogg")) << "README table and folder differ";
    EXPECT_TRUE(FilesWithExtension(kSounds, ".wav").empty()) << "the sounds ship as Ogg Vorbis only";
    for (const char* needed : {"click.ogg", "coin.ogg", "win.ogg", "lose.ogg", "gunshot.ogg", "board_flip.ogg",
                               "run_loop.ogg", "music_loop.ogg"})
        EXPECT_TRUE(table.count(needed)) << needed;

    uintmax_t total = 0;
    for (const auto& [name, seconds] : table) {
        SCOPED_TRACE(name);
        const std::string b = ReadAll(kSounds / name);
        total += b.size();
        ASSERT_EQ(b.substr(0, 4), "OggS");
        // The game's own decoder, as the game reads the file.
        const auto clip = Platform::AudioClip::ParseOggVorbis(b, name);
        EXPECT_EQ(clip->channels, 1) << "mono";
        EXPECT_EQ(clip->frequency, 22050) << "rate";
        const auto& s = clip->samples;
        // front() and back() below need at least one sample.
        ASSERT_FALSE(s.empty());
        // The length must match to the sample: 0.5 seconds is 11025 samples. stod reads the
        // leading number and ignores text after it, but throws if there is none.
        EXPECT_EQ(long(s.size()), std::lround(std::stod(seconds) * 22050)) << "length against the table";

        int peak = 0, jump = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            peak = std::max(peak, std::abs(int(s[i])));
            // The largest step between neighbouring samples is the yardstick for a loop: if it is
            // 900, a wrap from 300 to -500 is a step of 800 and passes.
            if (i) jump = std::max(jump, std::abs(s[i] - s[i - 1]));
        }
        // The peak must be at least 8192 and below full scale. A one-shot must end within 326 of
        // silence.
        EXPECT_GT(peak, 32767 / 4) << "too quiet";
        EXPECT_LT(peak, 32767) << "clipped";
        if (name.find("_loop.") != std::string::npos)
            EXPECT_LE(std::abs(s.back() - s.front()), jump) << "the loop clicks where it wraps";
        else
            EXPECT_LT(std::abs(s.back()), 32767 / 100) << "a one-shot sound ends abruptly";
    }
    // The browser downloads every sound before the game starts.
    EXPECT_LT(total, 512u * 1024) << "sounds should stay small";
}

TEST(GeneratedAssets, GeneratorsRewriteTheCheckedInBytes) {
    const struct {
        const char* generator;
        fs::path folder;
        const char* ext;
    } cases[] = {{SG_SPRITEGEN, kSprites, ".png"}, {SG_SOUNDGEN, kSounds, ".ogg"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.generator);
        const fs::path fresh = Regenerate(c.generator, c.folder.filename().string());
        const auto made = FilesWithExtension(fresh, c.ext);
        EXPECT_EQ(made, FilesWithExtension(c.folder, c.ext)) << "generated and checked-in file sets differ";
        // Comparing inside EXPECT_TRUE makes a mismatch print the file name rather than two binary
        // files.
        for (const std::string& name : made)
            EXPECT_TRUE(ReadAll(fresh / name) == ReadAll(c.folder / name)) << name << " differs from the checked-in file";
        // Removes the per-process folder above the output as well, so nothing is left in the
        // temporary directory.
        fs::remove_all(fresh.parent_path());
    }
}

// The web page's home-screen icons are the game's icon as the generator draws it for an icon
// theme, copied into web/icons; a change to the icon not copied there shows here.
TEST(GeneratedAssets, WebIconsAreTheGeneratorsIcons) {
    const fs::path out = fs::temp_directory_path() / ("sg_icons_" + std::to_string(getpid()));
    fs::remove_all(out);
    const std::string cmd = "\"" SG_SPRITEGEN "\" --icons \"" + out.string() + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const fs::path web = fs::path(SG_ASSETS).parent_path() / "web" / "icons";
    for (const char* size : {"192", "512"}) {
        const fs::path made = out / (std::string(size) + "x" + size) / "apps" / "stopgo.png";
        EXPECT_TRUE(ReadAll(made) == ReadAll(web / ("icon-" + std::string(size) + ".png")))
            << "web/icons/icon-" << size << ".png differs from " << made;
    }
    fs::remove_all(out);
}

// The scenes and templates are written by tools/make_scenes.py and checked in, and the level
// curve of docs/levels.md (its picture and its table) by tools/plot_levels.py from the same table;
// an edit by hand, or a script change not run, shows here. The scripts run from a copy of the tree
// in a temporary folder (they write beside themselves), seeing the checked-in sprites and sounds.
TEST(GeneratedAssets, SceneScriptRewritesTheCheckedInScenes) {
    const fs::path assets(SG_ASSETS);
    const fs::path tree = fs::temp_directory_path() / ("sg_scenes_" + std::to_string(getpid()));
    fs::remove_all(tree);
    fs::create_directories(tree / "tools");
    fs::create_directories(tree / "assets");
    fs::copy_file(assets.parent_path() / "tools" / "make_scenes.py", tree / "tools" / "make_scenes.py");
    for (const char* folder : {"sprites", "sounds"}) fs::create_directory_symlink(assets / folder, tree / "assets" / folder);
    const std::string cmd = "python3 \"" + (tree / "tools" / "make_scenes.py").string() + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    for (const char* folder : {"scenes", "templates"}) {
        SCOPED_TRACE(folder);
        const fs::path made = tree / "assets" / folder;
        const auto names = FilesWithExtension(made, ".json");
        EXPECT_EQ(names, FilesWithExtension(assets / folder, ".json")) << "written and checked-in file sets differ";
        for (const std::string& name : names)
            EXPECT_TRUE(ReadAll(made / name) == ReadAll(assets / folder / name))
                << folder << "/" << name << " differs from what tools/make_scenes.py writes";
    }

    const fs::path root = assets.parent_path();
    fs::copy_file(root / "tools" / "plot_levels.py", tree / "tools" / "plot_levels.py");
    fs::create_directories(tree / "docs" / "images");
    fs::copy_file(root / "docs" / "levels.md", tree / "docs" / "levels.md");
    const std::string plot = "python3 \"" + (tree / "tools" / "plot_levels.py").string() + "\" >/dev/null";
    ASSERT_EQ(std::system(plot.c_str()), 0) << plot;
    for (const char* doc : {"docs/levels.md", "docs/images/level-curve.svg"})
        EXPECT_TRUE(ReadAll(tree / doc) == ReadAll(root / doc)) << doc << " differs from what tools/plot_levels.py writes";
    fs::remove_all(tree);
}
