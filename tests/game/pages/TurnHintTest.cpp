// The turn-your-phone hint through the frame loop: shown exactly while the smallest button would be
// under 44 points, judged in points at any display density, and gone again once the screen allows.
#include <gtest/gtest.h>

#include <string>

#include "game/pages/TurnHint.h"
#include "engine/ui/Canvas.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"

using namespace Platform;

namespace {

const char* kScene = R"({"objects": [
  {"name": "Menu", "components": [
     {"type": "Canvas", "fields": {"referenceResolution": [1080, 1920], "screenMatchMode": "Expand"}},
     {"type": "TurnHint", "fields": {"hint": "Menu/Hint", "canvas": "Menu", "smallestTarget": 150, "minTapPoints": 44}}],
   "children": [{"name": "Hint", "active": false, "components": [{"type": "RectTransform"}]}]}]})";

TEST(TurnHint, ShowsWhileTheSmallestButtonWouldBeUnderAFingersWidthInPoints) {
    Log::Console(false);
    Engine engine;
    engine.SetSceneLibrary(
        SceneLibrary::FromFiles({{"scenes/build.json", R"({"scenes":["Main"]})"}, {"scenes/Main.json", kScene}}));
    engine.LoadSceneNow(0);
    const struct {
        int width, height;
        float pixelsPerPoint;
        bool shown;
    } cases[] = {
        {360, 640, 1.f, false},   // the smallest phone, upright: 50 points
        {293, 390, 1.f, true},    // a phone sideways, the page's 3:4 column: 30 points
        {844, 390, 1.f, true},    // the same phone, the whole width
        {1280, 720, 1.f, false},  // a wide desktop window: 56 points
        {879, 1170, 3.f, true},   // the sideways column at three pixels a point
        {1080, 1920, 3.f, false}, // the smallest phone upright at three pixels a point
        {540, 960, 1.f, false},   // back to the start: the hint goes again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.pixelsPerPoint));
        Screen::SetSize(c.width, c.height);
        Screen::SetPixelsPerPoint(c.pixelsPerPoint);
        engine.Frame(1.0 / 60.0);
        EXPECT_EQ(engine.Find("Menu")->transform().Find("Hint")->gameObject().ActiveSelf(), c.shown);
    }
}

}  // namespace
