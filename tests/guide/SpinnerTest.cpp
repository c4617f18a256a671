// tests/guide/SpinnerTest.cpp
#include <gtest/gtest.h>

#include "guide/Spinner.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Graphics.h"
#include "engine/scene/SceneData.h"

namespace {

// A fan whose spinner turns its blade, with a label on a canvas.
Platform::Engine& LoadFan(Platform::Engine& engine, const std::string& spinnerFields) {
    // spinnerFields must be a complete JSON object, braces included, as it becomes the value of
    // "fields". The pivot is given there as a path from the root, "Fan/Blade".
    engine.SetSceneLibrary(Platform::SceneLibrary::FromFiles(
        {{"scenes/build.json", R"({"scenes":["Main"]})"},
         {"scenes/Main.json", R"({"objects":[
             {"name":"Fan","components":[{"type":"Spinner","fields":)" + spinnerFields + R"(}],
              "children":[{"name":"Blade"}]},
             {"name":"Label","components":[{"type":"Text"}]}]})"}}));
    engine.LoadSceneNow(0);
    return engine;
}

void RunSeconds(Platform::Engine& engine, double seconds) {
    // Adding 0.5 rounds to the nearest frame, so a product just under a whole number does not lose
    // one: 2.25 s are 135 frames.
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) engine.Frame(1.0 / 60);
}

TEST(Spinner, TurnsItsPivotAtItsRateAndReverses) {
    Platform::Engine engine;
    LoadFan(engine, R"({"degreesPerSecond":90,"pivot":"Fan/Blade","label":"Label"})");
    RunSeconds(engine, 1.0);
    EXPECT_NEAR(engine.Find("Blade")->transform().LocalEulerAngles().y, 90.f, 0.5f);
    // Only the child turns; the object that carries the spinner stays put.
    EXPECT_NEAR(engine.Find("Fan")->transform().LocalEulerAngles().y, 0.f, 0.01f);

    engine.Find("Fan")->GetComponent<Spinner>()->Reverse();
    RunSeconds(engine, 0.5);
    // Thirty frames back at 1.5 degrees each take 45 off the 90 reached before.
    EXPECT_NEAR(engine.Find("Blade")->transform().LocalEulerAngles().y, 45.f, 0.5f);
}

TEST(Spinner, WithoutAPivotTurnsItsOwnObjectAndCountsWholeTurns) {
    Platform::Engine engine;
    LoadFan(engine, R"({"degreesPerSecond":360,"label":"Label"})");
    RunSeconds(engine, 2.25);
    // 360 degrees a second for 2.25 s make 810, which is two whole turns and 90 degrees more.
    EXPECT_NEAR(engine.Find("Fan")->transform().LocalEulerAngles().y, 90.f, 0.5f);
    EXPECT_EQ(engine.Find("Label")->GetComponent<Platform::Text>()->text, "2");
}

}  // namespace
