// The stored score: defaults, never below 0, the high score only rising strictly above its old
// value, the first controller keeping the class-level slot, and the test aid's bound operations.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"
#include "engine/store/Prefs.h"
#include "game/devtools/TestComponents.h"
#include "game/framework/data/DataController.h"

using namespace Platform;
using KestrelCore::Data::DataController;

namespace {

// Each test gets a fresh engine, so no stored keys carry over between tests. The data pointer is
// borrowed from the component on the "data" object and dangles once that object is destroyed.
struct DataFixture : ::testing::Test {
    Engine engine;
    DataController* data = nullptr;
    void SetUp() override {
        Log::Console(false);
        data = engine.CreateObject("data").AddComponent<DataController>();
    }
    // Reads the key straight from the prefs, past the controller. The -1 default tells a missing
    // key from a stored 0, which the controller's own getters both report as 0.
    int Stored(const char* key) { return engine.GetPrefs().GetInt(key, -1); }
};

TEST_F(DataFixture, NothingStoredReadsZero) {
    EXPECT_EQ(data->Score(), 0);
    EXPECT_EQ(data->Highscore(), 0);
    // Reading must not create the key: the 0 above is a default, not a stored value.
    EXPECT_FALSE(engine.GetPrefs().HasKey("score"));
}

TEST_F(DataFixture, SettingTheScoreStoresItAndRaisesTheHighScore) {
    const struct {
        const char* name;
        int storedScore, storedHigh;  // -1: nothing stored
        int set;
        int score, high;
        // Whether the key exists after the call, not whether this call wrote it: in the equal case
        // it is true because 7 was stored beforehand.
        bool highWritten;
    } cases[] = {
        {"negative stores 0, high score as it was", 4, 7, -5, 0, 7, true},
        {"negative on an empty store", -1, -1, -5, 0, 0, false},
        {"above the high score: both", 2, 7, 10, 10, 10, true},
        {"below the high score: score only", 10, 10, 3, 3, 10, true},
        {"equal to the high score leaves it untouched", 1, 7, 7, 7, 7, true},
        {"zero keeps the high score", 5, 5, 0, 0, 5, true},
        {"first score on an empty store", -1, -1, 1, 1, 1, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one engine, so both keys are cleared before the case's own values go in;
        // otherwise the empty-store cases would see the previous case's scores.
        engine.GetPrefs().DeleteKey("score");
        engine.GetPrefs().DeleteKey("highscore");
        if (c.storedScore >= 0) engine.GetPrefs().SetInt("score", c.storedScore);
        if (c.storedHigh >= 0) engine.GetPrefs().SetInt("highscore", c.storedHigh);
        data->Score(c.set);
        EXPECT_EQ(Stored("score"), c.score);
        EXPECT_EQ(data->Score(), c.score);
        EXPECT_EQ(data->Highscore(), c.high);
        // Setting -5 on an empty store clamps the score to 0, and 0 is not above the default high
        // score of 0, so the key stays absent.
        EXPECT_EQ(engine.GetPrefs().HasKey("highscore"), c.highWritten);
    }
}

TEST_F(DataFixture, TheHighScoreNeverFallsThroughTheScore) {
    data->Score(10);
    data->Score(3);
    EXPECT_EQ(Stored("score"), 3);
    EXPECT_EQ(Stored("highscore"), 10);
    data->Score(11);
    EXPECT_EQ(Stored("highscore"), 11);
}

TEST_F(DataFixture, TheFirstControllerKeepsTheSlotWhileItLives) {
    EXPECT_EQ(DataController::instance.Get(), data);
    GameObject& other = engine.CreateObject("other");
    auto* second = other.AddComponent<DataController>();
    EXPECT_EQ(DataController::instance.Get(), data);
    // From here on data must not be used; the frame that follows lets the destruction complete
    // before the slot is read.
    engine.Destroy(&data->gameObject());
    engine.Frame(1.0 / 60);
    // The second controller is still alive but is not promoted: the slot stays empty until a newly
    // added controller takes it.
    EXPECT_FALSE(DataController::instance);
    GameObject& third = engine.CreateObject("third");
    auto* latest = third.AddComponent<DataController>();
    EXPECT_EQ(DataController::instance.Get(), latest);
    (void)second;
}

TEST(DataControllerScene, TheTestAidAddsAndResetsThroughBoundOperations) {
    Log::Console(false);
    Engine engine;
    engine.SetSceneLibrary(SceneLibrary::FromFiles({
        {"scenes/build.json", R"({"scenes":["Trial"]})"},
        {"scenes/Trial.json", R"({"objects":[
            {"name":"Data","components":[{"type":"DataController"}]},
            {"name":"Aid","components":[{"type":"TestData","fields":{"data":"Data"}}]}]})"},
    }));
    engine.LoadSceneNow(0);
    auto* aid = engine.Find("Aid")->GetComponent<KestrelCore::Data::TestData>();
    ASSERT_NE(aid, nullptr);
    // The scene gives this field as the object name "Data"; loading must have resolved it to the
    // controller there.
    ASSERT_TRUE(aid->data);
    const TypeInfo* info = Registry::Find("TestData");
    ASSERT_NE(info, nullptr);
    const OpInfo* add = info->FindOp("TestAddScore");
    const OpInfo* reset = info->FindOp("TestResetScore");
    ASSERT_NE(add, nullptr);
    ASSERT_NE(reset, nullptr);
    OpArg delta;
    delta.kind = OpArg::Int;
    delta.i = 12;
    add->call(*aid, delta);
    add->call(*aid, delta);
    EXPECT_EQ(aid->data->Score(), 24);
    // 24 - 30 is -6, which is stored as 0, while the high score stays at the 24 reached before.
    delta.i = -30;
    add->call(*aid, delta);
    EXPECT_EQ(aid->data->Score(), 0);
    EXPECT_EQ(aid->data->Highscore(), 24);
    // Makes the score 5 so that the reset has something to clear; 5 is below 24, so the high score
    // does not move. The initializer is positional and depends on the member order of OpArg.
    add->call(*aid, OpArg{OpArg::Int, 5, 0.f, false, ""});
    reset->call(*aid, {});
    EXPECT_EQ(aid->data->Score(), 0);
    EXPECT_EQ(aid->data->Highscore(), 24);

    // The other aids are placeable; each has no behaviour of its own.
    for (const char* name : {"TestAudio", "TestMenu", "TestScene"}) EXPECT_NE(Registry::Find(name), nullptr) << name;
    EXPECT_NE(Registry::Find("TestAudio")->FindField("audioController"), nullptr);
    EXPECT_NE(Registry::Find("TestMenu")->FindField("pageController"), nullptr);
}

}  // namespace
