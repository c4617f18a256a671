// The shipped game as a player sees it: real frames drawn by the executable (`--screenshot`, with
// the win bot playing when a state needs play), looked at region by region with colour classes
// wide enough for a software rasteriser. When a state is on and where each thing lies on the
// screen come from the game itself (Replica.h), which the executable's screenshot run repeats
// frame for frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Pictures.h"
#include "Replica.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/render/Rendering.h"
#include "engine/scene/SceneData.h"
#include "engine/store/Prefs.h"
#include "engine/ui/UI.h"
#include "game/contestants/Characters.h"
#include "game/economy/Item.h"
#include "game/framework/data/Key.h"
#include "game/level/LevelManager.h"
#include "game/pages/MenuPage.h"

namespace fs = std::filesystem;
using namespace Platform;
using namespace Pictures;

namespace {

constexpr uint64_t kSeed = 5;
// The main menu is settled by then: the loading page of the first load holds 2 s, then takes
// 0.5 s to go off.
constexpr long kMenuFrames = 4 * 60;
// A board flip (shrink and grow back) takes this long; the board's colour changes when it ends.
constexpr double kFlipSeconds = 0.4;
// Into the win page's 0.5 s entrance: the page is up, and the bot cannot press on before it has
// finished.
constexpr long kWinPageFrames = 20;
// The skin the shop would have sold and chosen instead of the first-start one.
constexpr int kOtherSkin = 2;

// The screen size the replicas made while it lives start from; the usual 540 x 960 again after.
struct SizedScreen {
    SizedScreen(int width, int height) { Screen::SetSize(width, height); }
    ~SizedScreen() { Screen::SetSize(540, 960); }
    SizedScreen(const SizedScreen&) = delete;
    SizedScreen& operator=(const SizedScreen&) = delete;
};

class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        display = DisplayPrefix();
        if (!display) GTEST_SKIP() << "no DISPLAY and no xvfb-run";
        dir = fs::temp_directory_path() / ("stopgo-shots-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // A failed test leaves its pictures to look at.
        if (HasFailure()) std::printf("the pictures are in %s\n", dir.c_str());
        else if (!dir.empty()) fs::remove_all(dir);
    }

    // The executable's picture of the shipped game's `frames`-th frame, from the data directory
    // `data` under the test's folder (fresh unless the test filled it), the win bot playing when
    // asked.
    Picture Shoot(const std::string& name, long frames, bool bot, const std::string& data = "data", int width = 540,
                  int height = 960) {
        const fs::path file = dir / (name + ".png");
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.4f", (static_cast<double>(frames) - 0.5) / 60.0);
        std::string args = " --screenshot " + file.string() + " --sim-seconds " + seconds + " --seed " +
                           std::to_string(kSeed) + " --data-dir " + (dir / data).string();
        if (bot) args += " --bot win";
        if (width != 540 || height != 960) args += " --window-size " + std::to_string(width) + "x" + std::to_string(height);
        const RunResult r = Shell(*display + SG_STOPGO + args);
        EXPECT_EQ(r.status, 0) << r.out;
        Picture p = Load(file);
        EXPECT_EQ(p.width, width);
        EXPECT_EQ(p.height, height);
        return p;
    }

    // The main menu with the first-start skin: its picture, and where things lie in it and what
    // they are in the game. Taken once for the tests that look at it.
    struct Menu {
        Picture picture;
        Box runnerBack, levelText, playButton;
        Rgb skin0, other;
        std::string shownLevel;
        std::string ownershipKey;
    };
    const Menu& DefaultMenu() {
        static Menu m = [this] {
            Menu menu;
            Replica game(kSeed, false);
            game.PlayTo(kMenuFrames);
            EXPECT_FALSE(PageShowing(game.engine(), "Loading"));
            const MenuPage* page = game.engine().FindObjectOfType<MenuPage>();
            EXPECT_TRUE(page && page->isOn());
            menu.shownLevel = page && page->LevelText ? page->LevelText->text : "";
            menu.levelText = game.UiBox("Menu/MainMenu/LevelText");
            menu.playButton = game.UiBox("Menu/MainMenu/PlayButton");
            menu.runnerBack = game.RunnerBack();
            menu.skin0 = game.SkinColour(0);
            menu.other = game.SkinColour(kOtherSkin);
            for (const Item* item : game.engine().FindObjectsOfType<Item>(true))
                if (item->index == kOtherSkin) menu.ownershipKey = item->OwnershipKey();
            menu.picture = Shoot("menu", kMenuFrames, false);
            return menu;
        }();
        return m;
    }

    std::optional<std::string> display;
    fs::path dir;
};

TEST_F(ScreenshotTest, MainMenuShowsTheLevelAndThePlayButtonOverTheRunner) {
    const Menu& m = DefaultMenu();
    ASSERT_FALSE(m.picture.rgba.empty());
    EXPECT_EQ(m.shownLevel, "LEVEL 1");
    // The level's text in white (its glyphs fill the middle of its box); the play button's
    // sprite is green.
    EXPECT_GT(m.picture.Share(m.levelText.Inner(0.5f), White), 0.2) << m.levelText;
    const auto green = [](Rgb c) { return c[1] > c[0] + 60 && c[1] > c[2] + 50; };
    EXPECT_GT(m.picture.Share(m.playButton.Inner(0.8f), green), 0.5) << m.playButton;
    // Outside them, neither: the text's box stands apart from the scene behind it.
    const Box belowText{m.levelText.x0, m.levelText.y1 + 10, m.levelText.x1, m.levelText.y1 + 30};
    EXPECT_LT(m.picture.Share(belowText, White), 0.02);
}

TEST_F(ScreenshotTest, AnotherSkinRecoloursTheRunner) {
    const Menu& m = DefaultMenu();
    ASSERT_FALSE(m.ownershipKey.empty());
    {
        // As the shop leaves it once the skin is bought and chosen.
        fs::create_directories(dir / "skin");
        auto store = PrefsStore::Open(dir / "skin" / "prefs.sqlite3");
        store->SetInt(m.ownershipKey, 1);
        store->SetInt("currentSkin", kOtherSkin);
    }
    const Picture skin = Shoot("skin", kMenuFrames, false, "skin");
    // The menu's tap hint is drawn across the runner's back, so the skin shows over part of it.
    const auto ofDefault = [&](Rgb c) { return HueOf(c, m.skin0, 0.97); };
    const auto ofOther = [&](Rgb c) { return HueOf(c, m.other, 0.97); };
    EXPECT_GT(m.picture.Share(m.runnerBack, ofDefault), 0.4) << m.runnerBack;
    EXPECT_LT(m.picture.Share(m.runnerBack, ofOther), 0.05);
    EXPECT_GT(skin.Share(m.runnerBack, ofOther), 0.4);
    EXPECT_LT(skin.Share(m.runnerBack, ofDefault), 0.05);
}

// From 3:4 (a tablet, or a desktop window made wider) to 9:21 (a tall phone) the menu's top row,
// the wallet and the settings button, sits at the top edge and its bottom tabs at the bottom edge,
// whole on screen, drawn where the game lays them out at that size: the wallet's coin and the shop
// tab yellow. Every button a finger presses is at least 44 pixels on a side.
TEST_F(ScreenshotTest, TheTopAndBottomRowsKeepToTheEdgesFromThreeByFourToNineByTwentyOne) {
    const auto yellow = [](Rgb c) { return c[0] > 190 && c[1] > 140 && c[2] < 120; };
    // The shop tab is not the open one: its yellow shows faded over the course.
    const auto yellowish = [](Rgb c) { return c[0] > c[2] + 60 && c[1] > c[2] + 40; };
    const char* const buttons[] = {"Menu/MainMenu/Settings/SettingsButton", "Menu/MainMenu/Settings/Sound",
                                   "Menu/MainMenu/Settings/Vibration", "Menu/MainMenu/BottomTabs/HomeTab",
                                   "Menu/MainMenu/BottomTabs/ShopTab", "Menu/MainMenu/Store/CloseButton",
                                   "Menu/MainMenu/PlayButton", "Menu/Play/ReplayButton", "Menu/Play/SkipButton",
                                   "Menu/Play/PauseButton", "Menu/Lose/RetryButton", "Menu/Lose/SkipButton",
                                   "Menu/Win/ContinueButton", "Menu/Pause/Panel/ResumeButton",
                                   "Menu/Pause/Panel/QuitButton", "Menu/MainMenu/Store/Items/Item0"};
    for (const auto& [width, height] : {std::pair{600, 800}, {540, 960}, {360, 640}, {390, 844}, {390, 910}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(size);
        Box wallet, coin, settings, shop, home, progress;
        std::vector<std::pair<std::string, Box>> targets;
        {
            const SizedScreen sized(width, height);
            Replica game(kSeed, false);
            game.PlayTo(kMenuFrames);
            wallet = game.UiBox("Menu/Wallet");
            coin = game.UiBox("Menu/Wallet/Icon");
            settings = game.UiBox("Menu/MainMenu/Settings/SettingsButton");
            shop = game.UiBox("Menu/MainMenu/BottomTabs/ShopTab");
            home = game.UiBox("Menu/MainMenu/BottomTabs/HomeTab");
            progress = game.UiBox("HUD/RunProgress");  // the level's bottom row, under the menu now
            for (const char* b : buttons) targets.emplace_back(b, game.UiBox(b));
        }
        for (const Box& b : {wallet, settings, shop, home}) {
            EXPECT_GE(b.x0, 0) << b;
            EXPECT_GE(b.y0, 0) << b << " runs off the top";
            EXPECT_LE(b.x1, width) << b;
            EXPECT_LE(b.y1, height) << b << " runs off the bottom";
        }
        // At the edges: the top row within a tenth of the screen's width of its corners, the tabs'
        // row in the bottom tenth, whatever margin the screen's shape adds.
        const int near = width / 10;
        EXPECT_LE(wallet.y0, near) << wallet;
        EXPECT_LE(wallet.x0, near) << wallet;
        EXPECT_LE(settings.y0, near) << settings;
        EXPECT_GE(settings.x1, width - near) << settings;
        for (const Box& b : {shop, home, progress}) EXPECT_GE(b.y1, height - height / 10) << b;
        EXPECT_LE(progress.y1, height) << progress;
        // The play overlay's corner buttons stand clear of the run progress bar.
        for (const auto& [name, b] : targets) {
            if (name.rfind("Menu/Play/", 0) == 0) {
                EXPECT_TRUE(b.y1 <= progress.y0 || b.x1 <= progress.x0 || b.x0 >= progress.x1) << name << " " << b << " over " << progress;
            }
        }
        for (const auto& [name, b] : targets) {
            EXPECT_GE(b.Width(), 44) << name << " " << b;
            EXPECT_GE(b.Height(), 44) << name << " " << b;
        }
        const Picture p = Shoot("menu-" + size, kMenuFrames, false, "data-" + size, width, height);
        ASSERT_FALSE(p.rgba.empty());
        EXPECT_GT(p.Share(coin.Inner(0.6f), yellow), 0.5) << coin;
        EXPECT_GT(p.Share(shop.Inner(0.6f), yellowish), 0.3) << shop;
    }
}

// Sideways: on a phone the column the portrait game would be is too small to press (the whole
// width, or the browser page's 3:4 column), so a hint to turn the phone covers the screen; a window
// as wide but tall enough (a desktop) plays the column.
TEST_F(ScreenshotTest, ASidewaysPhoneIsAskedToTurnAndAWideDesktopWindowPlaysTheColumn) {
    const auto dark = [](Rgb c) { return c[0] < 60 && c[1] < 60 && c[2] < 70; };
    const auto yellow = [](Rgb c) { return c[0] > 190 && c[1] > 140 && c[2] < 120; };
    for (const auto& [width, height, hint] : {std::tuple{844, 390, true}, {293, 390, true}, {1280, 720, false}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(size);
        Box coin, text;
        {
            const SizedScreen sized(width, height);
            Replica game(kSeed, false);
            game.PlayTo(kMenuFrames);
            const Transform* shown = game.engine().Find("Menu")->transform().Find("TurnHint");
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->gameObject().ActiveInHierarchy(), hint);
            coin = game.UiBox("Menu/Wallet/Icon");
            text = game.UiBox("Menu/TurnHint/Text");
        }
        const Picture p = Shoot("wide-" + size, kMenuFrames, false, "data-" + size, width, height);
        ASSERT_FALSE(p.rgba.empty());
        const Box whole{0, 0, width, height};
        if (hint) {
            EXPECT_GT(p.Share(whole, dark), 0.8);
            EXPECT_GT(p.Share(text, White), 0.1) << text;
            EXPECT_GE(text.x0, 0) << text;
            EXPECT_LE(text.x1, width) << text;
        } else {
            EXPECT_LT(p.Share(whole, dark), 0.3);
            EXPECT_GT(p.Share(coin.Inner(0.6f), yellow), 0.5) << coin;
        }
    }
}

// During play: the bot has pressed play and runs on green; the board at the far end shows the
// phase. The shots fall in the middle of the first green phase (of the part after the loading page)
// and of the first red one at full board size, by the level's own phase lengths from the moment the
// cycle started.
TEST_F(ScreenshotTest, TheBoardIsGreenWhileGreenAndRedAfterTheGreenTime) {
    Replica game(kSeed, true);
    LevelManager* const light = game.PlayUntilTheLightRuns(20 * 60);
    ASSERT_TRUE(light) << "the bot never started the level";
    const double start = game.Seconds();
    // The first load's loading page may still be going off: the board is seen once it is gone.
    ASSERT_TRUE(game.PlayUntil([&] { return !PageShowing(game.engine(), "Loading"); }, 20 * 60));
    const double seen = game.Seconds();
    const double greenEnd = start + light->greenLightTime;
    ASSERT_LT(seen, greenEnd - 0.5) << "the green phase is over before the board can be seen";
    const double greenAt = (seen + greenEnd) / 2.0;
    const double redAt = greenEnd + (kFlipSeconds + light->redLightTime) / 2.0;

    struct Phase {
        const char* name;
        double at;
        Rgb colour;
    };
    const Phase phases[] = {{"green", greenAt, {0, 255, 0}}, {"red", redAt, {255, 0, 0}}};
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        const long frame = static_cast<long>(phase.at * 60.0);
        game.PlayTo(frame);
        ASSERT_TRUE(light->board);
        ASSERT_EQ(ToRgb(light->board->color), phase.colour);  // the game's own state
        const Transform* holder = light->boardHolder.GetTransform();
        ASSERT_TRUE(holder);
        ASSERT_NEAR(holder->LocalScale().y, 1.f, 1e-3f);  // not in a flip
        const Transform& board = light->board->transform();
        const Box where = game.WorldBox(board, {-0.3f, -0.3f, 0.f}, {0.3f, 0.3f, 0.f});
        ASSERT_GT(where.Width(), 8) << where;

        const bool green = phase.colour == Rgb{0, 255, 0};
        // The large sign under the runner and the screen's edges; the run progress bar lies clear
        // of the board.
        const Box sign = game.UiBox("HUD/Signal").Inner(0.8f);
        const Box progress = game.UiBox("HUD/RunProgress");
        EXPECT_TRUE(progress.y0 >= where.y1 || progress.y1 <= where.y0) << progress << " over the board " << where;
        const Box leftEdge{0, 300, 8, 660};

        const Picture p = Shoot(phase.name, frame, true);
        const Rgb other = green ? Rgb{255, 0, 0} : Rgb{0, 255, 0};
        // The level's clock is drawn over a part of the board.
        EXPECT_GT(p.Share(where, [&](Rgb c) { return HueOf(c, phase.colour, 0.95); }), 0.4) << where;
        EXPECT_LT(p.Share(where, [&](Rgb c) { return HueOf(c, other, 0.95); }), 0.02) << where;
        // The sign: a green disc with a white running figure, or a red octagon with a white hand.
        const Rgb signGreen{46, 204, 95}, signRed{238, 75, 75};
        const auto ofSign = [&](Rgb c) { return HueOf(c, green ? signGreen : signRed, 0.97); };
        const auto ofOtherSign = [&](Rgb c) { return HueOf(c, green ? signRed : signGreen, 0.97); };
        EXPECT_GT(p.Share(sign, ofSign), 0.4) << sign;
        EXPECT_GT(p.Share(sign, White), 0.08) << sign;
        EXPECT_LT(p.Share(sign, ofOtherSign), 0.02) << sign;
        // The edges turn red during red only (the course and the grass show there otherwise).
        const auto reddish = [](Rgb c) { return c[0] > c[1] + 60 && c[0] > c[2] + 60; };
        if (green) EXPECT_LT(p.Share(leftEdge, reddish), 0.05) << leftEdge;
        else EXPECT_GT(p.Share(leftEdge, reddish), 0.7) << leftEdge;
    }
}

// Half a second into a level, from the first one to the last (the largest crowd, the darkest sky),
// the player's runner is told from the crowd at a glance in every skin of the shop: its shirt is of
// a hue no contestant wears, and the ring under its feet is under no contestant's.
TEST_F(ScreenshotTest, TheRunnerStandsOutFromTheCrowdAsALevelStarts) {
    struct Case {
        int level, skin;
    };
    const Case cases[] = {{1, 0}, {6, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}};
    for (const auto [level, skinIndex] : cases) {
        SCOPED_TRACE("level " + std::to_string(level) + ", skin " + std::to_string(skinIndex));
        const std::string data = "level" + std::to_string(level) + "-skin" + std::to_string(skinIndex);
        if (level != 1 || skinIndex != 0) {
            fs::create_directories(dir / data);
            auto store = PrefsStore::Open(dir / data / "prefs.sqlite3");
            if (level != 1) store->SetInt(Key::NextLevel, level);
            // As the shop leaves it once the skin is bought and chosen.
            if (skinIndex != 0) store->SetInt("currentSkin", skinIndex);
        }
        Replica game(kSeed, true, level);
        ASSERT_TRUE(game.PlayUntilTheLightRuns(20 * 60)) << "the bot never started the level";
        ASSERT_TRUE(game.PlayUntil([&] { return !PageShowing(game.engine(), "Loading"); }, 20 * 60));
        game.PlayTo(game.Frames() + 30);

        const GameObject* runner = game.engine().FindWithTag("Player");
        ASSERT_TRUE(runner);
        const Rgb skin = game.SkinColour(skinIndex);
        const Box back = game.RunnerBack();
        const Transform* ring = runner->transform().Find("Ring");
        ASSERT_TRUE(ring);
        const Box underRunner = game.WorldBox(*ring, {-0.6f, 0.f, -0.6f}, {0.6f, 0.f, 0.6f});
        // The contestants nearest the runner, in the first rows of the columns beside its lane, and
        // where their backs and feet lie.
        // Those under the energy meter at the screen's left edge are left out: its yellow icon is
        // not the ring's.
        const Box meter = game.UiBox("HUD/Energy");
        const auto underTheMeter = [&](const Box& b) {
            return b.x0 < meter.x1 && meter.x0 < b.x1 && b.y0 < meter.y1 + 60 && meter.y0 < b.y1;
        };
        std::vector<std::pair<Box, Box>> crowd;
        Rgb shirt{};
        for (const Characters* c : game.engine().FindObjectsOfType<Characters>()) {
            const Transform& t = c->transform();
            const Vec3 d = t.Position() - runner->transform().Position();
            if (std::abs(d.x) > 3.6f || std::abs(d.z) > 2.5f) continue;
            const Transform* torso = t.Find("Armature/Spine/Mesh");
            ASSERT_TRUE(torso);
            shirt = ToRgb(torso->gameObject().GetComponent<MeshRenderer>()->color);
            const Box torsoBox = game.WorldBox(*torso, {-0.35f, -0.35f, -0.5f}, {0.35f, 0.35f, -0.5f});
            const Box feet = game.WorldBox(t, {-0.6f, 0.05f, -0.6f}, {0.6f, 0.05f, 0.6f});
            if (underTheMeter(torsoBox) || underTheMeter(feet)) continue;
            crowd.push_back({torsoBox, feet});
        }
        ASSERT_GE(crowd.size(), 2u) << "no contestant beside the runner";

        const Picture p = Shoot(data, game.Frames(), true, data);
        const auto ofSkin = [&](Rgb c) { return HueOf(c, skin, 0.97); };
        const auto ofShirt = [&](Rgb c) { return HueOf(c, shirt, 0.97); };
        const auto ringYellow = [](Rgb c) { return c[0] > 180 && c[1] > 160 && c[2] < 120; };
        EXPECT_GT(p.Share(back, ofSkin), 0.4) << back;
        EXPECT_LT(p.Share(back, ofShirt), 0.05) << back;
        EXPECT_GT(p.Share(underRunner, ringYellow), 0.12) << underRunner;
        for (const auto& [torso, feet] : crowd) {
            EXPECT_GT(p.Share(torso, ofShirt), 0.3) << torso;
            EXPECT_LT(p.Share(torso, ofSkin), 0.02) << torso;
            EXPECT_LT(p.Share(feet, ringYellow), 0.02) << feet;
        }
    }
}

TEST_F(ScreenshotTest, TheWinPageFollowsALevelTheBotWon) {
    Replica game(kSeed, true);
    ASSERT_TRUE(game.PlayUntil([&] { return PageShowing(game.engine(), "Win"); }, 120 * 60))
        << "the bot did not win level 1";
    game.PlayTo(game.Frames() + kWinPageFrames);
    ASSERT_TRUE(PageShowing(game.engine(), "Win"));
    ASSERT_FALSE(PageShowing(game.engine(), "Loading"));
    const Box title = game.UiBox("Menu/Win/Title");
    const Box button = game.UiBox("Menu/Win/ContinueButton");
    const Box coins = game.UiBox("Menu/Win/CoinsText");

    const Picture p = Shoot("win", game.Frames(), true);
    // "LEVEL COMPLETE" in the title's yellow, the reward in white, the continue button green.
    const auto yellow = [](Rgb c) { return c[0] > 200 && c[1] > 170 && c[2] < 140; };
    EXPECT_GT(p.Share(title, yellow), 0.08) << title;
    EXPECT_GT(p.Share(coins, White), 0.05) << coins;
    const auto green = [](Rgb c) { return c[1] > c[0] + 60 && c[1] > c[2] + 50; };
    EXPECT_GT(p.Share(button.Inner(0.8f), green), 0.5) << button;
}

}  // namespace
