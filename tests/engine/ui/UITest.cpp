// UI toolkit: layout rectangles on the scaled canvas, hit testing from the topmost element down,
// clicks and pointer exits from the scripted pointer, and controls bound in scene data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneData.h"
#include "engine/ui/UI.h"

using namespace Platform;

namespace {

// Receives bound calls from scene data.
struct UiReceiver : Component {
    std::vector<std::string> calls;
    void Take(int n) { calls.push_back("Take " + std::to_string(n)); }
    void Say(const std::string& s) { calls.push_back("Say " + s); }
    void Switched(bool on) { calls.push_back(std::string("Switched ") + (on ? "on" : "off")); }
};
SG_REGISTER_COMPONENT(UiReceiver, [](auto& t) {
    t.Op("Take", &UiReceiver::Take);
    t.Op("Say", &UiReceiver::Say);
    t.Op("Switched", &UiReceiver::Switched);
});

// Counts the pointer events an element gets.
struct PointerProbe : Component, IPointerClickHandler, IPointerExitHandler {
    int clicks = 0;
    int exits = 0;
    void OnPointerClick(const PointerEventData&) override { ++clicks; }
    void OnPointerExit(const PointerEventData&) override { ++exits; }
};
SG_REGISTER_COMPONENT(PointerProbe, [](auto&) {});

class UITest : public ::testing::Test {
protected:
    void SetUp() override { Log::Console(false); }
    void TearDown() override { Screen::SetSize(540, 960); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(1.0 / 60.0);
    }
    GameObject& MakeCanvas(const char* name = "Canvas") {
        GameObject& c = engine.CreateObject(name);
        c.AddComponent<Canvas>();
        return c;
    }
    // An element with a layout rectangle (reference pixels) and an image.
    GameObject& MakeElement(GameObject& parent, const char* name, Vec2 anchoredPosition, Vec2 size) {
        GameObject& o = engine.CreateObject(name, &parent);
        auto* rt = o.AddComponent<RectTransform>();
        rt->sizeDelta = size;
        rt->AnchoredPosition(anchoredPosition);
        o.AddComponent<Image>();
        return o;
    }
    ScriptedPointer& Pointer() { return *ScriptedPointer::Of(engine); }
    Engine engine;
};

void ExpectRect(const Rect& r, const Rect& want, const std::string& label) {
    EXPECT_NEAR(r.x, want.x, 1e-3f) << label;
    EXPECT_NEAR(r.y, want.y, 1e-3f) << label;
    EXPECT_NEAR(r.width, want.width, 1e-3f) << label;
    EXPECT_NEAR(r.height, want.height, 1e-3f) << label;
}

TEST_F(UITest, RectangleFollowsAnchorsPivotAndCanvasScale) {
    // The 1080x1920 reference on the 540x960 headless screen: everything at half size.
    struct Case {
        const char* label;
        Vec2 anchorMin, anchorMax, pivot, sizeDelta, anchored;
        Rect want;
    } cases[] = {
        {"centred", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {200, 100}, {0, 0}, {220, 455, 100, 50}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {200, 100}, {10, 20}, {5, 10, 100, 50}},
        {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {100, 100}, {-10, -10}, {485, 905, 50, 50}},
        {"stretched with margins", {0, 0}, {1, 1}, {.5f, .5f}, {-100, -100}, {0, 0}, {25, 25, 490, 910}},
        {"bottom strip", {0, 0}, {1, 0}, {.5f, 0}, {0, 200}, {0, 40}, {0, 20, 540, 100}},
    };
    GameObject& canvas = MakeCanvas();
    EXPECT_FLOAT_EQ(canvas.GetComponent<Canvas>()->ScaleFactor(), 0.5f);
    for (const Case& c : cases) {
        GameObject& o = engine.CreateObject(c.label, &canvas);
        auto* rt = o.AddComponent<RectTransform>();
        rt->anchorMin = c.anchorMin;
        rt->anchorMax = c.anchorMax;
        rt->pivot = c.pivot;
        rt->sizeDelta = c.sizeDelta;
        rt->AnchoredPosition(c.anchored);
        ExpectRect(rt->ScreenRect(), c.want, c.label);
        EXPECT_NEAR(glm::length(rt->AnchoredPosition() - c.anchored), 0.f, 1e-3f) << c.label;
    }

    // Nested: a child anchored to the top-right corner of a 400x400 panel at the bottom left.
    GameObject& panel = engine.CreateObject("Panel", &canvas);
    auto* prt = panel.AddComponent<RectTransform>();
    prt->anchorMin = prt->anchorMax = prt->pivot = Vec2(0.f);
    prt->sizeDelta = {400, 400};
    prt->AnchoredPosition({0, 0});
    GameObject& kid = engine.CreateObject("Kid", &panel);
    auto* krt = kid.AddComponent<RectTransform>();
    krt->anchorMin = krt->anchorMax = Vec2(1.f);
    krt->AnchoredPosition({0, 0});
    ExpectRect(krt->ScreenRect(), {175, 175, 50, 50}, "nested");

    // A screen at the reference size: corner-anchored elements follow their corner.
    Screen::SetSize(1080, 1920);
    auto* corner = engine.Find("top-right corner")->GetComponent<RectTransform>();
    ExpectRect(corner->ScreenRect(), {970, 1810, 100, 100}, "top-right after resize");
    // Moving the transform (as a tween does) moves the anchored position with it.
    corner->transform().Position(corner->transform().Position() + Vec3(-30, 0, 0));
    EXPECT_NEAR(corner->AnchoredPosition().x, -40.f, 1e-3f);
}

TEST_F(UITest, AnExpandingCanvasKeepsTheWholeReferenceOnScreenAtAnyAspect) {
    // Elements at the reference's top and bottom edges, and its left and right ones.
    GameObject& canvas = MakeCanvas();
    GameObject& top = MakeElement(canvas, "Top", {-360, 860}, {300, 100});
    GameObject& bottom = MakeElement(canvas, "Bottom", {0, -880}, {1080, 160});
    auto* scaler = canvas.GetComponent<Canvas>();
    scaler->screenMatchMode = ScreenMatchMode::Expand;
    // 9:16 itself, 540x817 and 3:4 (wider: the blend put both rows partly off), a tall phone's 9:19.5.
    const struct {
        int width, height;
    } screens[] = {{540, 960}, {540, 817}, {600, 800}, {768, 1024}, {390, 844}};
    for (const auto& sc : screens) {
        SCOPED_TRACE(std::to_string(sc.width) + "x" + std::to_string(sc.height));
        Screen::SetSize(sc.width, sc.height);
        const float scale = std::min(sc.width / 1080.f, sc.height / 1920.f);
        EXPECT_FLOAT_EQ(scaler->ScaleFactor(), scale);
        scaler->Place();
        const Rect t = top.GetComponent<RectTransform>()->ScreenRect(), b = bottom.GetComponent<RectTransform>()->ScreenRect();
        EXPECT_GE(t.x, 0.f);
        EXPECT_LE(t.y + t.height, sc.height + 1e-3f) << "the top row runs off the screen";
        EXPECT_GE(b.y, -1e-3f) << "the bottom row runs off the screen";
        EXPECT_GE(b.x, -1e-3f);
        EXPECT_LE(b.x + b.width, sc.width + 1e-3f);
        // The reference spans the screen one way: its full height, or its full width.
        EXPECT_NEAR(std::max(1920.f * scale / sc.height, 1080.f * scale / sc.width), 1.f, 1e-5f);
    }
}

TEST_F(UITest, HitTestingPicksTheTopmostElement) {
    // A and B overlap around (270, 480); B is later in hierarchy order, so it is drawn on top.
    GameObject& canvas = MakeCanvas();
    GameObject& a = MakeElement(canvas, "A", {0, 0}, {400, 400});
    GameObject& b = MakeElement(canvas, "B", {100, 0}, {400, 400});
    int aClicks = 0, bClicks = 0;
    a.AddComponent<Button>()->onClick.AddListener([&] { ++aClicks; });
    auto* bButton = b.AddComponent<Button>();
    bButton->onClick.AddListener([&] { ++bClicks; });
    // A label inside A (a child, drawn over A) passes its click on to A's button.
    MakeElement(a, "Label", {-150, 0}, {50, 50}).AddComponent<Text>()->text = "A";
    EventSystem& events = *EventSystem::Of(engine);

    auto click = [&](Vec2 p) {
        aClicks = bClicks = 0;
        Pointer().Click(p);
        Frames(3);
    };
    click({270, 480});
    EXPECT_EQ(events.Raycast({270, 480}), &b);
    EXPECT_EQ(bClicks, 1);
    EXPECT_EQ(aClicks, 0);

    click({185, 480});  // on A's label: only A is there
    EXPECT_EQ(aClicks, 1);
    EXPECT_EQ(bClicks, 0);

    bButton->interactable = false;  // still on top, still takes the hit, but does nothing
    click({270, 480});
    EXPECT_EQ(aClicks + bClicks, 0);

    b.SetActive(false);  // gone: A is now the topmost element there
    click({270, 480});
    EXPECT_EQ(aClicks, 1);

    // A panel drawn over A blocks it, unless it takes no hits.
    GameObject& cover = MakeElement(canvas, "Cover", {0, 0}, {100, 100});
    click({270, 480});
    EXPECT_EQ(aClicks, 0);
    cover.GetComponent<Image>()->raycastTarget = false;
    click({270, 480});
    EXPECT_EQ(aClicks, 1);

    // A canvas of a higher sorting order is on top whatever its place in the hierarchy.
    GameObject& front = MakeCanvas("Front");
    front.GetComponent<Canvas>()->sortingOrder = 5;
    GameObject& back = MakeCanvas("Back");
    int frontClicks = 0;
    MakeElement(front, "F", {0, 0}, {100, 100}).AddComponent<Button>()->onClick.AddListener([&] { ++frontClicks; });
    MakeElement(back, "Bk", {0, 0}, {100, 100});
    click({270, 480});
    EXPECT_EQ(frontClicks, 1);
    EXPECT_EQ(aClicks, 0);
}

TEST_F(UITest, AGraphicWithoutARectangleTakesHitsWhereItIsDrawn) {
    // No RectTransform: an image is drawn 100 reference pixels square around its object, a text
    // 160 by 30; at half scale, 50 by 50 and 80 by 15 screen pixels around the canvas's centre.
    struct Case {
        const char* label;
        bool text;
        Vec2 point;
        bool hit;
    };
    const Case cases[] = {
        {"image, centre", false, {270, 480}, true},
        {"image, just inside", false, {294, 504}, true},
        {"image, just outside", false, {297, 480}, false},
        {"text, wide", true, {308, 480}, true},
        {"text, past its end", true, {312, 480}, false},
        {"text, above its line", true, {270, 489}, false},
    };
    for (const Case& c : cases) {
        GameObject& canvas = MakeCanvas();
        GameObject& o = engine.CreateObject("Bare", &canvas);
        if (c.text) o.AddComponent<Text>()->text = "Go";
        else o.AddComponent<Image>();
        auto* probe = o.AddComponent<PointerProbe>();
        Frames(1);
        EXPECT_EQ(EventSystem::Of(engine)->Raycast(c.point) == &o, c.hit) << c.label;
        Pointer().Click(c.point);
        Frames(3);
        EXPECT_EQ(probe->clicks, c.hit ? 1 : 0) << c.label;
        engine.DestroyImmediate(&canvas);
    }
}

TEST_F(UITest, ClickNeedsPressAndReleaseOnTheSameElementAndLeavingSendsExit) {
    GameObject& canvas = MakeCanvas();
    auto* a = MakeElement(canvas, "A", {-200, 0}, {200, 200}).AddComponent<PointerProbe>();
    auto* b = MakeElement(canvas, "B", {200, 0}, {200, 200}).AddComponent<PointerProbe>();
    const Vec2 onA(170, 480), onB(370, 480), offBoth(270, 100);

    // Down on A, up on B: no click anywhere; A got its exit when the pointer moved to B.
    Pointer().Press(onA);
    Frames(1);
    Pointer().Move(onB);
    Frames(1);
    EXPECT_EQ(a->exits, 1);
    EXPECT_EQ(b->exits, 0);
    Pointer().Release();
    Frames(1);
    EXPECT_EQ(a->clicks + b->clicks, 0);
    EXPECT_EQ(b->exits, 1);  // a lifted finger leaves what it was over

    // Down and up on A, wandering off in between: a click, and an exit for each time it left.
    Pointer().Press(onA);
    Frames(1);
    Pointer().Move(offBoth);
    Frames(1);
    Pointer().Move(onA);
    Frames(1);
    Pointer().Release();
    Frames(1);
    EXPECT_EQ(a->clicks, 1);
    EXPECT_EQ(a->exits, 3);

    // Pressed over nothing, released on B: no click.
    Pointer().Press(offBoth);
    Frames(1);
    Pointer().Move(onB);
    Pointer().Release();
    Frames(1);
    EXPECT_EQ(b->clicks, 0);
}

// Takes the cancel key while open, as a fold-out menu does.
struct CancelProbe : Component, ICancelHandler {
    bool open = true;
    int taken = 0;
    bool OnCancel() override {
        if (!open) return false;
        ++taken;
        return true;
    }
};
SG_REGISTER_COMPONENT(CancelProbe, [](auto&) {});

TEST_F(UITest, SubmitAndCancelPressTheTopmostFlaggedButtonAPlayerCouldReach) {
    GameObject& canvas = MakeCanvas();
    int presses[4] = {};
    auto button = [&](const char* name, Vec2 at, int id, bool submit) -> Button& {
        auto* b = MakeElement(canvas, name, at, {200, 100}).AddComponent<Button>();
        (submit ? b->submit : b->cancel) = true;
        b->onClick.AddListener([&presses, id] { ++presses[id]; });
        return *b;
    };
    Button& play = button("Play", {0, -400}, 0, true);
    Button& other = button("Other", {0, 400}, 1, true);  // the same flag, later in the hierarchy
    Button& close = button("Close", {300, 0}, 2, false);
    EventSystem& events = *EventSystem::Of(engine);
    auto reset = [&] { std::fill(std::begin(presses), std::end(presses), 0); };

    // Topmost first: of two main buttons, the later one is pressed, once.
    EXPECT_TRUE(events.Submit());
    EXPECT_EQ(presses[1], 1);
    EXPECT_EQ(presses[0], 0);
    // Gone, or not interactable: the next one.
    other.gameObject().SetActive(false);
    reset();
    events.Submit();
    EXPECT_EQ(presses[0], 1);
    play.interactable = false;
    reset();
    EXPECT_FALSE(events.Submit());
    play.interactable = true;
    // Covered where a player would press it (a panel over it): out of reach, as for a click.
    GameObject& panel = MakeElement(canvas, "Panel", {0, -400}, {600, 400});
    reset();
    EXPECT_FALSE(events.Submit());
    EXPECT_EQ(presses[0], 0);
    // A label on the button is part of it, not a cover.
    panel.SetActive(false);
    MakeElement(play.gameObject(), "Label", {0, 0}, {100, 50}).AddComponent<Text>()->text = "PLAY";
    reset();
    EXPECT_TRUE(events.Submit());
    EXPECT_EQ(presses[0], 1);

    // Cancel: only buttons flagged for it, and handlers that take it while they are open; the
    // topmost handler that takes it ends it.
    reset();
    EXPECT_TRUE(events.Cancel());
    EXPECT_EQ(presses[2], 1);
    EXPECT_EQ(presses[0], 0);
    GameObject& menu = MakeElement(canvas, "Menu", {-300, 0}, {100, 100});
    auto* probe = menu.AddComponent<CancelProbe>();
    reset();
    events.Cancel();
    EXPECT_EQ(probe->taken, 1);
    EXPECT_EQ(presses[2], 0);
    probe->open = false;
    events.Cancel();
    EXPECT_EQ(presses[2], 1);
    close.gameObject().SetActive(false);
    EXPECT_FALSE(events.Cancel());
}

TEST_F(UITest, ControlsBoundInSceneDataReachTheirOperations) {
    auto lib = SceneLibrary::FromFiles({
        {"scenes/build.json", R"({"scenes":["Menu"]})"},
        {"scenes/Menu.json", R"({"objects":[
            {"name":"Sink","components":[{"type":"UiReceiver"}]},
            {"name":"Canvas","components":[{"type":"Canvas"}],"children":[
              {"name":"Play","components":[
                {"type":"RectTransform","fields":{"anchorMin":[0,0],"anchorMax":[0,0],"pivot":[0,0],
                                                  "sizeDelta":[200,100],"anchoredPosition":[100,200]}},
                {"type":"Image","fields":{"color":[1,0,0,1]}},
                {"type":"Button","fields":{"onClick":[
                  {"target":"Sink","component":"UiReceiver","op":"Take","arg":7},
                  {"target":"Sink","component":"UiReceiver","op":"Say","arg":"hello"}]}}]},
              {"name":"Sound","components":[
                {"type":"RectTransform","fields":{"anchoredPosition":[0,-400],"sizeDelta":[200,200]}},
                {"type":"Image"},
                {"type":"Toggle","fields":{"isOn":true,"onValueChanged":[
                  {"target":"Sink","component":"UiReceiver","op":"Switched"},
                  {"target":"Sink","component":"UiReceiver","op":"Say","arg":"toggled"}]}}]}]}]})"},
    });
    engine.SetSceneLibrary(lib);
    engine.LoadSceneNow(0);
    auto* sink = engine.Find("Sink")->GetComponent<UiReceiver>();
    auto* play = engine.Find("Canvas")->transform().Find("Play")->gameObject().GetComponent<RectTransform>();
    auto* sound = engine.Find("Canvas")->transform().Find("Sound")->gameObject().GetComponent<RectTransform>();
    ExpectRect(play->ScreenRect(), {50, 100, 100, 50}, "authored rectangle");

    // A bot clicks what it sees on screen.
    Pointer().Click(play->ScreenRect().Center());
    Frames(3);
    EXPECT_EQ(sink->calls, (std::vector<std::string>{"Take 7", "Say hello"}));

    sink->calls.clear();
    Pointer().Click(sound->ScreenRect().Center());
    Frames(3);
    EXPECT_EQ(sink->calls, (std::vector<std::string>{"Switched off", "Say toggled"}));
    EXPECT_FALSE(sound->GetComponent<Toggle>()->IsOn());
}

TEST_F(UITest, AuthoredAnchoredPositionYieldsToACopyPlacedElsewhere) {
    auto lib = SceneLibrary::FromFiles({
        {"scenes/build.json", R"({"scenes":["S"]})"},
        {"scenes/S.json", R"({"objects":[{"name":"Canvas","components":[{"type":"Canvas"}]}]})"},
        {"templates/coin.json", R"({"name":"Coin","components":[
            {"type":"RectTransform","fields":{"anchoredPosition":[100,0],"sizeDelta":[50,50]}},{"type":"Image"}]})"},
    });
    engine.SetSceneLibrary(lib);
    engine.LoadSceneNow(0);
    Template coin = lib->LoadTemplate("templates/coin.json", engine);
    Transform& canvas = engine.Find("Canvas")->transform();
    // Under the canvas as authored: 100 reference pixels right of the centre.
    GameObject* asAuthored = engine.Instantiate(coin, Vec3(0.f), Quat(1, 0, 0, 0));
    asAuthored->transform().SetParent(&canvas, false);
    EXPECT_NEAR(asAuthored->GetComponent<RectTransform>()->ScreenRect().Center().x, 320.f, 1e-3f);
    // Placed at a screen position: it stays there.
    GameObject* placed = engine.Instantiate(coin, Vec3(40, 60, 0), Quat(1, 0, 0, 0), &canvas);
    EXPECT_NEAR(glm::length(placed->GetComponent<RectTransform>()->ScreenRect().Center() - Vec2(40, 60)), 0.f, 1e-3f);
}

TEST_F(UITest, ToggleGroupKeepsOneOn) {
    GameObject& canvas = MakeCanvas();
    auto* group = canvas.AddComponent<ToggleGroup>();
    std::vector<Toggle*> toggles;
    std::vector<std::string> changes;
    for (int i = 0; i < 3; ++i) {
        GameObject& o = MakeElement(canvas, ("T" + std::to_string(i)).c_str(), {i * 300.f - 300.f, 0}, {200, 200});
        auto* t = o.AddComponent<Toggle>();
        t->SetIsOnWithoutNotify(i == 0);
        t->Group(group);
        t->onValueChanged.AddListener([&changes, i](bool on) { changes.push_back(std::to_string(i) + (on ? "+" : "-")); });
        toggles.push_back(t);
    }
    Pointer().Click(toggles[2]->GetComponent<RectTransform>()->ScreenRect().Center());
    Frames(3);
    EXPECT_EQ(changes, (std::vector<std::string>{"0-", "2+"}));
    // Clicking the one that is on leaves it on: a group without switch-off keeps one.
    changes.clear();
    Pointer().Click(toggles[2]->GetComponent<RectTransform>()->ScreenRect().Center());
    Frames(3);
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(toggles[2]->IsOn());
    EXPECT_FALSE(toggles[0]->IsOn());
    EXPECT_FALSE(toggles[1]->IsOn());
}

// A toggle's change may show or hide other toggles of its group (a tab revealing its page) while
// the group is still walking its members.
TEST_F(UITest, ToggleGroupSurvivesMembersComingAndGoingInCallbacks) {
    GameObject& canvas = MakeCanvas();
    auto* group = canvas.AddComponent<ToggleGroup>();
    auto make = [&](const char* name, float x, bool on, bool shown) {
        GameObject& o = MakeElement(canvas, name, {x, 0}, {100, 100});
        auto* t = o.AddComponent<Toggle>();
        o.SetActive(shown);
        t->SetIsOnWithoutNotify(on);
        t->Group(group);
        return t;
    };
    Toggle* first = make("First", -300, true, true);
    Toggle* second = make("Second", 0, false, true);
    std::vector<Toggle*> page;
    for (int i = 0; i < 8; ++i) page.push_back(make(("Page" + std::to_string(i)).c_str(), 300, false, false));
    // Switching the first off reveals the page's toggles (they join the group) and hides itself.
    first->onValueChanged.AddListener([&](bool on) {
        if (on) return;
        for (Toggle* t : page) t->gameObject().SetActive(true);
        first->gameObject().SetActive(false);
    });
    Pointer().Click(second->GetComponent<RectTransform>()->ScreenRect().Center());
    Frames(3);
    EXPECT_TRUE(second->IsOn());
    EXPECT_FALSE(first->IsOn());
    for (Toggle* t : page) EXPECT_FALSE(t->IsOn());
    group->SetAllTogglesOff();
    EXPECT_FALSE(second->IsOn());
}

// A toggle shows its state with its graphic: switched out of the picture while the toggle is off,
// back while it is on or not enabled (a toggle that is off but disabled, or gone, hides nothing);
// a graphic two toggles show is out while either of them is off.
TEST_F(UITest, AToggleSwitchesItsGraphicOutOfThePictureWhileOff) {
    GameObject& canvas = MakeCanvas();
    GameObject& box = MakeElement(canvas, "Box", {0, 0}, {200, 200});
    auto* check = MakeElement(box, "Check", {60, 60}, {40, 40}).GetComponent<Image>();
    auto* toggle = box.AddComponent<Toggle>();
    toggle->graphic = check;
    EXPECT_TRUE(check->Shown()) << "on";
    Pointer().Click(box.GetComponent<RectTransform>()->ScreenRect().Center());
    Frames(3);
    ASSERT_FALSE(toggle->IsOn());
    EXPECT_FALSE(check->Shown()) << "clicked off";
    toggle->Enabled(false);
    EXPECT_TRUE(check->Shown()) << "off, disabled";
    toggle->Enabled(true);
    EXPECT_FALSE(check->Shown()) << "off, enabled again";
    toggle->IsOn(true);
    EXPECT_TRUE(check->Shown()) << "on again";

    auto* other = MakeElement(canvas, "Other", {300, 0}, {200, 200}).AddComponent<Toggle>();
    other->graphic = check;
    other->SetIsOnWithoutNotify(false);
    toggle->SetIsOnWithoutNotify(false);
    EXPECT_FALSE(check->Shown()) << "both off";
    toggle->SetIsOnWithoutNotify(true);
    EXPECT_FALSE(check->Shown()) << "one off";
    engine.Destroy(other);
    Frames(1);
    EXPECT_TRUE(check->Shown()) << "the one off gone";
}

TEST_F(UITest, SpriteFieldRefusesAMissingImageOnDisk) {
    // An in-memory library carries no images and is not checked; a folder on disk is.
    auto dir = std::filesystem::temp_directory_path() / "sg_ui_sprite_test";
    std::filesystem::create_directories(dir / "scenes");
    std::filesystem::create_directories(dir / "sprites");
    auto write = [&](const std::string& path, const std::string& text) {
        std::ofstream(dir / path) << text;
    };
    write("scenes/build.json", R"({"scenes":["S"]})");
    write("sprites/lock.png", "png");
    write("scenes/S.json", R"({"objects":[{"name":"C","components":[{"type":"Canvas"}],"children":[
        {"name":"Holder","components":[{"type":"RectTransform"},{"type":"Image","fields":{"sprite":"sprites/unlock.png"}}]}]}]})");
    engine.SetSceneLibrary(SceneLibrary::Open(dir));
    try {
        engine.LoadSceneNow(0);
        ADD_FAILURE() << "a missing sprite was accepted";
    } catch (const SceneError& e) {
        EXPECT_NE(std::string(e.what()).find("sprites/unlock.png"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Holder"), std::string::npos) << e.what();
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// A page fades in: an animation clip keys the "alpha" channel of its image.
TEST(UIAnimationTest, ClipsKeyAGraphicsAlpha) {
    Platform::Log::Console(false);
    Platform::Engine engine;
    engine.SetSceneLibrary(Platform::SceneLibrary::FromFiles({
        {"scenes/build.json", R"({"scenes":["S"]})"},
        {"scenes/S.json", R"({"objects":[{"name":"Page","components":[
            {"type":"Image","fields":{"color":[1,1,1,0]}},
            {"type":"Animator","fields":{"controller":"fade.controller.json"}}]}]})"},
        {"fade.controller.json", R"({"states":[{"name":"On","clip":{"length":0.5,
            "curves":[{"path":"","property":"alpha","keys":[[0,0],[0.5,1]]}]}}]})"},
    }));
    engine.LoadSceneNow(0);
    auto* image = engine.Find("Page")->GetComponent<Platform::Image>();
    for (int i = 0; i < 15; ++i) engine.Frame(1.0 / 60);
    EXPECT_NEAR(image->color.a, 0.5f, 0.05f);
    for (int i = 0; i < 30; ++i) engine.Frame(1.0 / 60);
    EXPECT_FLOAT_EQ(image->color.a, 1.f);
    EXPECT_FLOAT_EQ(image->color.r, 1.f);
}

}  // namespace
