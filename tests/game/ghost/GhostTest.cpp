// The ghost of the best run: a win keeps the runner's way, the next play of the level shows it
// going that way, "ghost" = 0 hides it, a win no faster keeps the old one; damaged tracks are refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Bot.h"
#include "app/Ghost.h"
#include "engine/core/Engine.h"
#include "engine/core/Objects.h"
#include "engine/store/Prefs.h"
#include "engine/core/GameObject.h"
#include "support/ReadFile.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/scene/SceneData.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphics.h"
#include "game/ghost/GhostRunner.h"
#include "game/ghost/GhostSwitch.h"
#include "game/menu/SettingsMenuItem.h"
#include "game/ghost/GhostTrack.h"
#include "game/player/PlayerControlle.h"

namespace fs = std::filesystem;
using namespace Platform;

namespace {


struct Played {
    StopGo::LevelOutcome outcome;
    bool ghostShown = false;
    float farthest = 0.f;  // how far the ghost strayed from the runner while both ran
};

// Level 1 from a fresh store, played by the win bot with the ghost kept in `folder`.
Played PlayLevelOne(const fs::path& folder, bool show = true) {
    Log::Console(false);
    Random::Seed(5);
    Engine engine;
    if (!show) engine.GetPrefs().SetInt(GhostRunner::kShowKey, 0);
    engine.SetSceneLibrary(SceneLibrary::Open(SG_ASSETS));
    engine.LoadSceneNow(0);
    GhostRunner& ghost = StopGo::AttachGhost(engine, folder);
    Played p;
    StopGo::Bot::Attach(engine, StopGo::BotKind::Win, 1, [&](const StopGo::LevelOutcome& o) { p.outcome = o; });
    for (int i = 0; i < 60 * 120 && !engine.QuitRequested(); ++i) {
        engine.Frame(1.0 / 60.0);
        const GameObject* g = ghost.Ghost();
        const PlayerControlle* runner = Object::FindObjectOfType<PlayerControlle>();
        if (!g || !g->ActiveInHierarchy() || !runner || !runner->Active()) continue;
        p.ghostShown = true;
        const Vec3 d = g->transform().Position() - runner->transform().Position();
        p.farthest = std::max(p.farthest, std::hypot(d.x, d.z));
    }
    return p;
}

}  // namespace

TEST(GhostRunnerTest, AWinIsKeptAndShownOnTheNextPlayGoingTheSameWay) {
    const fs::path folder = fs::temp_directory_path() / ("stopgo-ghost-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    const fs::path file = GhostTrack::FileFor(folder, 1);

    const Played first = PlayLevelOne(folder);
    ASSERT_TRUE(first.outcome.won);
    EXPECT_FALSE(first.ghostShown);  // nothing kept yet
    std::string error;
    const std::optional<GhostTrack> kept = GhostTrack::Decode(ReadFile(file), error);
    ASSERT_TRUE(kept) << error;
    // From the play press to the finish: the win page comes on 2 s after the finish.
    EXPECT_NEAR(kept->seconds, first.outcome.seconds - 2.0, 0.5);
    EXPECT_EQ(kept->samples.size(), static_cast<size_t>(std::ceil(kept->seconds / kept->step + 1e-3)));

    // The same seed plays the same run: the ghost runs where the runner does, a sample's way at
    // most. The kept run said to be a second faster, the new one does not replace it.
    GhostTrack faster = *kept;
    faster.seconds -= 1.f;
    ASSERT_TRUE(faster.Save(folder));
    const Played again = PlayLevelOne(folder);
    EXPECT_TRUE(again.ghostShown);
    EXPECT_LT(again.farthest, 0.5f);
    EXPECT_EQ(ReadFile(file), faster.Encode());

    const Played hidden = PlayLevelOne(folder, /*show=*/false);
    EXPECT_FALSE(hidden.ghostShown);
    EXPECT_TRUE(hidden.outcome.won);

    // A faster win replaces it: the kept run made slower, the same play beats it.
    GhostTrack slower = *kept;
    slower.seconds += 5.f;
    ASSERT_TRUE(slower.Save(folder));
    PlayLevelOne(folder);
    EXPECT_EQ(ReadFile(file), kept->Encode());
    fs::remove_all(folder);
}

TEST(GhostTrackTest, ATrackReadsBackAndDamageIsRefused) {
    GhostTrack t;
    t.scene = 3;
    t.seconds = 0.1f;
    t.samples = {{{0.f, 0.f, 0.f}, 350.f}, {{1.f, 0.f, 2.f}, 10.f}, {{2.f, 0.f, 4.f}, 10.f}};
    const std::string good = t.Encode();
    std::string error;
    const std::optional<GhostTrack> back = GhostTrack::Decode(good, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->Encode(), good);
    // Between samples, and the short way round for the heading.
    const GhostSample mid = back->At(0.025f);
    EXPECT_NEAR(mid.position.z, 1.f, 1e-5);
    EXPECT_NEAR(std::fmod(mid.yaw + 360.f, 360.f), 0.f, 1e-3);
    EXPECT_NEAR(back->At(9.f).position.z, 4.f, 1e-6);  // after the end: where it ended

    const float nan = std::nanf("");
    std::string badSample = good;
    std::memcpy(badSample.data() + good.size() - 4, &nan, 4);
    struct Case {
        std::string bytes;
        const char* says;
    } cases[] = {
        {"", "not a ghost track"},
        {good.substr(0, good.size() - 1), "damaged: 3 samples in"},
        {good + "x", "damaged: 3 samples in"},
        {good.substr(0, 8) + std::string("\x02\x00", 2) + good.substr(10), "format version 2"},
        {badSample, "a sample is not a place on the course"},
    };
    for (const Case& c : cases) {
        error.clear();
        EXPECT_FALSE(GhostTrack::Decode(c.bytes, error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.says << "\ngot: " << error;
    }
}

// The gear's third switch: a tap turns the ghost off and stores it, the next tap back on; a new
// start shows the stored choice.
TEST(GhostSwitchTest, ATapTurnsTheGhostOffAndBackAndIsStored) {
    Log::Console(false);
    const fs::path dir = fs::temp_directory_path() / ("stopgo-ghost-switch-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (int run = 0; run < 2; ++run) {
        Engine engine;
        engine.SetPrefs(PrefsStore::Open(dir / "prefs.sqlite3"));
        engine.SetSceneLibrary(SceneLibrary::Open(SG_ASSETS));
        engine.LoadSceneNow(0);
        engine.Frame(1.0 / 60.0);
        GhostSwitch* sw = engine.FindObjectOfType<GhostSwitch>(true);
        ASSERT_TRUE(sw);
        SettingsMenuItem* item = sw->GetComponent<SettingsMenuItem>();
        ASSERT_TRUE(item);
        Button* button = sw->GetComponent<Button>();
        if (run == 0) {
            EXPECT_FALSE(item->isOn);  // shown until switched off
            button->onClick.Invoke();
            EXPECT_EQ(engine.GetPrefs().GetInt(GhostRunner::kShowKey, 1), 0);
            EXPECT_TRUE(item->isOn);
            button->onClick.Invoke();
            EXPECT_EQ(engine.GetPrefs().GetInt(GhostRunner::kShowKey, 1), 1);
            EXPECT_FALSE(item->isOn);
            button->onClick.Invoke();  // off, for the next start
        } else {
            EXPECT_TRUE(item->isOn);
            EXPECT_EQ(item->img->sprite, item->off);
        }
    }
    fs::remove_all(dir);
}
