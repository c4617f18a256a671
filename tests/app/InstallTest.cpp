// What an installed game needs to find on its own: its assets beside its binary in either install
// layout (else the build tree's, else --assets), and the texts' font through fontconfig.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

#include "app/AssetsDir.h"
#include "engine/sdl/Fonts.h"

namespace fs = std::filesystem;
using namespace StopGo;

namespace {

const std::vector<InstallLayout> kLayouts = {{"bin", "../share/stopgo/assets"}, {"games", "../share/games/stopgo/assets"}};

class AssetsDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("stopgo-assets-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    // A folder holding a build list, as an assets folder does.
    fs::path Assets(const fs::path& dir) {
        fs::create_directories(root / dir / "scenes");
        std::ofstream(root / dir / "scenes" / "build.json") << "{}";
        return root / dir;
    }
    fs::path root;
};

TEST_F(AssetsDirTest, InstalledCopyBesideTheBinaryComesFirstThenTheBuildTree) {
    const fs::path build = Assets("src/assets");
    struct Case {
        const char* installed;  // where an assets folder is installed, or null
        const char* binary;
        fs::path want;
    } cases[] = {
        {"usr/share/stopgo/assets", "usr/bin/stopgo", root / "usr/share/stopgo/assets"},
        // Both layouts installed in one prefix: each binary reads its own layout's copy.
        {"usr/share/games/stopgo/assets", "usr/games/stopgo", root / "usr/share/games/stopgo/assets"},
        {nullptr, "usr/bin/stopgo", root / "usr/share/stopgo/assets"},
        // A binary copied out of its install folder still finds a copy beside it.
        {"mine/share/games/stopgo/assets", "mine/tools/stopgo", root / "mine/share/games/stopgo/assets"},
        {"opt/x/share/stopgo/assets", "opt/x/bin/stopgo", root / "opt/x/share/stopgo/assets"},
        {nullptr, "build/stopgo", build},  // a binary in the build tree: the tree's own assets
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binary);
        if (c.installed) Assets(c.installed);
        EXPECT_EQ(FindAssets(std::nullopt, AssetsCandidates(root / c.binary, kLayouts, build)), c.want);
    }
    // --assets is taken as given, whatever is installed.
    EXPECT_EQ(FindAssets(std::string("/elsewhere"), AssetsCandidates(root / "usr/bin/stopgo", kLayouts, build)),
              fs::path("/elsewhere"));
}

TEST_F(AssetsDirTest, NoAssetsAnywhereNamesEveryPlaceLookedInAndTheOption) {
    // A copied binary whose source tree has gone: neither beside it nor in the build tree.
    const auto candidates = AssetsCandidates(root / "copy/stopgo", kLayouts, root / "gone/assets");
    try {
        FindAssets(std::nullopt, candidates);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        for (const fs::path& p : candidates) EXPECT_NE(what.find(p.string()), std::string::npos) << what;
        EXPECT_NE(what.find((root / "share/games/stopgo/assets").string()), std::string::npos) << what;
        EXPECT_NE(what.find("--assets"), std::string::npos) << what;
    }
}

TEST(FontTest, TheTextFontIsFoundThroughFontconfigAndAMissingOneIsNamedWithItsPackage) {
    const Platform::FontLookup font = Platform::FindFont();
    EXPECT_TRUE(font.exact) << font.message;
    EXPECT_TRUE(fs::is_regular_file(font.file)) << font.file;

    const Platform::FontLookup missing = Platform::FindFont("No Such Family Xq", "fonts-xq");
    EXPECT_FALSE(missing.exact);
    EXPECT_NE(missing.message.find("'No Such Family Xq'"), std::string::npos) << missing.message;
    EXPECT_NE(missing.message.find("fonts-xq"), std::string::npos) << missing.message;
}

}  // namespace
