// The small main-menu widgets through the frame loop and scripted pointer input: the tab group's
// colours, the page indicator's remembered toggle, and the fan-out settings menu with its items.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneData.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UI.h"
#include "game/menu/ButtonExtension.h"
#include "game/menu/Pagination.h"
#include "game/menu/SettingsMenu.h"
#include "game/menu/SettingsMenuItem.h"
#include "game/menu/Tap.h"
#include "game/menu/TapGroup.h"
#include "support/FakeHaptics.h"

using namespace Platform;
using nlohmann::json;

namespace {

const Color kWhite(1, 1, 1, 1);
const Color kSelected(0, 1, 0, 1);
const Color kExit(1, 0, 0, 1);

// A UI element at a local position under the canvas (reference pixels), with extra components.
json Element(const std::string& name, float x, float y, json components, json children = json::array()) {
    json all = json::array({{{"type", "RectTransform"}, {"fields", {{"sizeDelta", {160, 160}}}}}});
    for (auto& c : components) all.push_back(c);
    return {{"name", name}, {"position", {x, y, 0}}, {"components", all}, {"children", children}};
}

class MenuWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override { Log::Console(false); }

    void Load(const json& canvasChildren, const json& otherObjects = json::array()) {
        json objects = json::array({{{"name", "Canvas"}, {"components", json::array({{{"type", "Canvas"}}})}, {"children", canvasChildren}}});
        for (auto& o : otherObjects) objects.push_back(o);
        json scene = {{"objects", objects}};
        engine.SetSceneLibrary(SceneLibrary::FromFiles(
            {{"scenes/build.json", R"({"scenes":["Menu"]})"}, {"scenes/Menu.json", scene.dump()}}));
        engine.LoadSceneNow(0);
        Frames(1);  // first frame: Start
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(1.0 / 60.0);
    }
    GameObject& Obj(const std::string& name) { return *engine.Find(name); }
    // Where the element is on screen as laid out now (a new window size moves the canvas).
    Vec2 ScreenOf(const std::string& name) { return Obj(name).GetComponent<RectTransform>()->ScreenRect().Center(); }
    // A tap in touch mode: press, release, and the finger leaves (the exit events follow the click).
    void Tap(const std::string& name) {
        ScriptedPointer::Of(engine)->Click(ScreenOf(name));
        Frames(3);
    }
    Image& ImageOf(const std::string& name) { return *Obj(name).GetComponent<Image>(); }

    Engine engine;
};

// ---- tabs ---------------------------------------------------------------------------------------

json TabScene() {
    json tabs = json::array();
    for (int i = 0; i < 3; ++i)
        tabs.push_back(Element(std::string("Tab") + char('A' + i), -300.f + 300.f * i, 0.f,
                               json::array({{{"type", "Image"}}, {{"type", "Tap"}}})));
    return tabs;
}
json TabGroupObject() {
    return json::array({{{"name", "Tabs"},
                         {"components", json::array({{{"type", "TapGroup"},
                                                      {"fields", {{"selectedColor", "#00ff00"}, {"exitColor", "#ff0000"}}}}})}}});
}

TEST_F(MenuWidgetsTest, ChoosingATabColoursItAndEveryOtherTabTakesTheExitColour) {
    Load(TabScene(), TabGroupObject());
    TapGroup* group = Obj("Tabs").GetComponent<TapGroup>();
    ASSERT_EQ(TapGroup::instance.Get(), group);
    ASSERT_EQ(group->Tabs().size(), 3u);
    EXPECT_EQ(Obj("TabB").GetComponent<::Tap>()->tapGroup.Get(), group);
    EXPECT_EQ(Obj("TabB").GetComponent<::Tap>()->backGround.Get(), &ImageOf("TabB"));

    // With no tab chosen, the pointer leaving a tab changes nothing: press on A, slide off, release.
    ScriptedPointer& pointer = *ScriptedPointer::Of(engine);
    pointer.Press(ScreenOf("TabA"));
    Frames(1);
    pointer.Move({5.f, 5.f});
    Frames(1);
    pointer.Release();
    Frames(2);
    EXPECT_EQ(group->selectedTab.Get(), nullptr);
    for (const char* t : {"TabA", "TabB", "TabC"}) EXPECT_EQ(ImageOf(t).color, kWhite) << t;

    Tap("TabA");
    EXPECT_EQ(group->selectedTab.Get(), Obj("TabA").GetComponent<::Tap>());
    EXPECT_EQ(ImageOf("TabA").color, kSelected);
    EXPECT_EQ(ImageOf("TabB").color, kExit);
    EXPECT_EQ(ImageOf("TabC").color, kExit);

    Tap("TabB");
    EXPECT_EQ(ImageOf("TabA").color, kExit);
    EXPECT_EQ(ImageOf("TabB").color, kSelected);
    EXPECT_EQ(ImageOf("TabC").color, kExit);

    // From code: the same choice; the pointer leaving afterwards keeps the chosen tab's colour.
    group->SetTab(*Obj("TabC").GetComponent<::Tap>());
    group->Exit(*Obj("TabA").GetComponent<::Tap>());
    EXPECT_EQ(ImageOf("TabB").color, kExit);
    EXPECT_EQ(ImageOf("TabC").color, kSelected);
}

// ---- page indicator -------------------------------------------------------------------------------

json PaginationScene(const std::vector<bool>& on) {
    json toggles = json::array();
    for (size_t i = 0; i < on.size(); ++i) {
        json toggle = {{"type", "Toggle"},
                       {"fields", {{"isOn", static_cast<bool>(on[i])},
                                   {"onValueChanged", json::array({{{"target", "Canvas/Dots"}, {"component", "Pagination"}, {"op", "OnMenuChanged"}}})}}}};
        toggles.push_back(Element("Dot" + std::to_string(i), -300.f + 200.f * static_cast<float>(i), 0.f,
                                  json::array({{{"type", "Image"}}, toggle})));
    }
    return json::array({{{"name", "Dots"}, {"components", json::array({{{"type", "Pagination"}}})}, {"children", toggles}}});
}

TEST_F(MenuWidgetsTest, PageIndicatorRemembersTheLastToggleThatIsOn) {
    struct Case {
        std::vector<bool> on;
        int expected;
    };
    const Case cases[] = {
        {{false, true, false, true}, 3},    // the last one that is on wins
        {{true, false, false, false}, 0},
        {{false, false, true, false}, 2},
        {{false, false, false, false}, 0},  // none on: keeps its value (the default)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Load(PaginationScene(c.on));
        Pagination* dots = Obj("Dots").GetComponent<Pagination>();
        ASSERT_EQ(dots->Menus().size(), 4u);
        EXPECT_EQ(dots->GetSelectedMenu(), 0);  // nothing recorded before a change
        dots->OnMenuChanged();
        EXPECT_EQ(dots->GetSelectedMenu(), c.expected);
    }
}

TEST_F(MenuWidgetsTest, PageIndicatorFollowsTogglesClickedThroughTheirBoundChangeEvents) {
    Load(PaginationScene({false, true, false, false}));
    Pagination* dots = Obj("Dots").GetComponent<Pagination>();
    EXPECT_EQ(Pagination::instance.Get(), dots);
    Tap("Dot3");  // on: 1 and 3
    EXPECT_EQ(dots->GetSelectedMenu(), 3);
    Tap("Dot3");  // off again: 1 is the last on
    EXPECT_EQ(dots->GetSelectedMenu(), 1);
    Tap("Dot1");  // none on: unchanged
    EXPECT_EQ(dots->GetSelectedMenu(), 1);
}

// ---- settings menu ------------------------------------------------------------------------------

// `vibrationItem`: which item is the vibration switch (-1: none).
json SettingsScene(bool rotate = true, int vibrationItem = -1) {
    json children = json::array({Element("Main", 0, 0, json::array({{{"type", "Image"}}, {{"type", "Button"}}}))});
    for (int i = 0; i < 3; ++i)
        children.push_back(Element("Item" + std::to_string(i), 50.f * i, 40.f,  // scattered: reset at start
                                   json::array({{{"type", "Image"}, {"fields", {{"sprite", "sprites/blank.png"}}}},
                                                {{"type", "Button"}},
                                                {{"type", "SettingsMenuItem"},
                                                 {"fields", {{"on", "sprites/on.png"}, {"off", "sprites/off.png"}}}}})));
    json fields = {{"spacing", {0, -120}},   {"enableRotation", rotate}, {"rotationDuration", 0.5},
                   {"rotationEase", "Linear"}, {"expandDuration", 0.5},  {"collapseDuration", 0.25},
                   {"expandEase", "Linear"},  {"collapseEase", "Linear"}, {"expandFadeDuration", 0.5},
                   {"collapseFadeDuration", 0.25}, {"vibrationItem", vibrationItem}};
    return json::array({{{"name", "Menu"},
                         {"position", {0, 300, 0}},
                         {"components", json::array({{{"type", "RectTransform"}}, {{"type", "SettingsMenu"}, {"fields", fields}}})},
                         {"children", children}}});
}

// Positions are in the menu's own space (canvas units), which the main button and the items share.
TEST_F(MenuWidgetsTest, SettingsMenuStartsCollapsedOnTheMainButtonAndFansOutAlongItsSpacing) {
    Load(SettingsScene());
    SettingsMenu* menu = Obj("Menu").GetComponent<SettingsMenu>();
    EXPECT_EQ(SettingsMenu::instance.Get(), menu);
    ASSERT_EQ(menu->itemsCount, 3);
    Transform& main = Obj("Main").transform();
    EXPECT_EQ(main.GetSiblingIndex(), 3);  // drawn over the items
    EXPECT_EQ(menu->mainButton.Get(), Obj("Main").GetComponent<Button>());
    const Vec2 home = menu->mainButtonPosition;
    EXPECT_FLOAT_EQ(home.x, main.LocalPosition().x);
    EXPECT_FLOAT_EQ(home.y, main.LocalPosition().y);
    for (int i = 0; i < 3; ++i) {
        SettingsMenuItem* item = menu->menuItems[static_cast<size_t>(i)].Get();
        ASSERT_EQ(item, Obj("Item" + std::to_string(i)).GetComponent<SettingsMenuItem>());
        EXPECT_EQ(item->index, i);
        EXPECT_EQ(item->transform().LocalPosition(), Vec3(home.x, home.y, 0.f));
    }

    // A click on the main button (on top of the items) expands: 120, 240 and 360 below it.
    Tap("Main");
    EXPECT_TRUE(menu->isExpanded);
    Frames(40);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Vec3 p = Obj("Item" + std::to_string(i)).transform().LocalPosition();
        EXPECT_NEAR(p.x, home.x, 1e-3f);
        EXPECT_NEAR(p.y, home.y - 120.f * static_cast<float>(i + 1), 1e-3f);
        EXPECT_FLOAT_EQ(ImageOf("Item" + std::to_string(i)).color.a, 1.f);
    }
    EXPECT_NEAR(main.EulerAngles().z, 180.f, 1e-2f);

    // Collapsing brings all three back and fades them out; the spin starts again from 0.
    menu->ToggleMenu();
    EXPECT_FALSE(menu->isExpanded);
    EXPECT_NEAR(main.EulerAngles().z, 0.f, 1e-2f);
    Frames(40);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Vec3 p = Obj("Item" + std::to_string(i)).transform().LocalPosition();
        EXPECT_NEAR(p.x, home.x, 1e-3f);
        EXPECT_NEAR(p.y, home.y, 1e-3f);
        EXPECT_FLOAT_EQ(ImageOf("Item" + std::to_string(i)).color.a, 0.f);
    }
    EXPECT_NEAR(main.EulerAngles().z, 180.f, 1e-2f);

    // Expanding again: the fade-in starts from alpha 0 at once.
    ImageOf("Item1").color.a = 0.7f;
    menu->ToggleMenu();
    EXPECT_FLOAT_EQ(ImageOf("Item1").color.a, 0.f);
}

TEST_F(MenuWidgetsTest, SettingsMenuWithoutRotationLeavesTheMainButtonAlone) {
    Load(SettingsScene(false));
    Tap("Main");
    Frames(40);
    EXPECT_NEAR(Obj("Main").transform().EulerAngles().z, 0.f, 1e-3f);
    EXPECT_NEAR(Obj("Item2").transform().LocalPosition().y, Obj("Menu").GetComponent<SettingsMenu>()->mainButtonPosition.y - 360.f, 1e-3f);
}

// A new window size moves and scales the canvas: the items open from where the main button is now
// and by the spacing at the new scale, and items already out move with it; each size is reached by
// a resize after start-up, with the menu collapsed or expanded at the time.
TEST_F(MenuWidgetsTest, SettingsItemsFollowTheMainButtonAcrossWindowResizes) {
    const struct {
        int width, height;
        bool expandedBefore;
    } cases[] = {{900, 960, false}, {540, 1400, false}, {360, 640, true}, {1080, 1920, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.expandedBefore ? " out" : " in"));
        Screen::SetSize(540, 960);
        Load(SettingsScene(false));
        SettingsMenu* menu = Obj("Menu").GetComponent<SettingsMenu>();
        if (c.expandedBefore) {
            Tap("Main");
            Frames(40);
        }
        Screen::SetSize(c.width, c.height);
        Frames(2);
        if (!c.expandedBefore) {
            Tap("Main");
            Frames(40);
        }
        ASSERT_TRUE(menu->isExpanded);
        const float scale = Obj("Canvas").GetComponent<Canvas>()->ScaleFactor();
        const Vec2 main = ScreenOf("Main");
        ASSERT_GT(main.x, 0.f);
        ASSERT_LT(main.x, static_cast<float>(c.width));
        for (int i = 0; i < 3; ++i) {
            const Vec2 p = ScreenOf("Item" + std::to_string(i));
            EXPECT_NEAR(p.x, main.x, 1e-2f) << i;
            EXPECT_NEAR(p.y, main.y - 120.f * scale * static_cast<float>(i + 1), 1e-2f) << i;
        }
        // A tap where the first item shows reaches it.
        Tap("Item0");
        EXPECT_TRUE(menu->Mute()) << "the first item cannot be reached";
        menu->Mute(false);
    }
    Screen::SetSize(540, 960);
}

TEST_F(MenuWidgetsTest, SettingsItemsSwitchTheirOwnIconAndOnlyTheFirstSwitchesMute) {
    Load(SettingsScene());
    SettingsMenu* menu = Obj("Menu").GetComponent<SettingsMenu>();
    Tap("Main");
    Frames(40);

    Tap("Item0");
    EXPECT_TRUE(menu->Mute());
    EXPECT_TRUE(Platform::AudioListener::Mute());  // the flag silences the game
    EXPECT_EQ(ImageOf("Item0").sprite.path, "sprites/off.png");
    Tap("Item0");
    EXPECT_FALSE(menu->Mute());
    EXPECT_FALSE(Platform::AudioListener::Mute());
    EXPECT_EQ(ImageOf("Item0").sprite.path, "sprites/on.png");
    EXPECT_FALSE(Obj("Item0").GetComponent<SettingsMenuItem>()->isOn);

    Tap("Item2");
    EXPECT_FALSE(menu->Mute());
    EXPECT_EQ(ImageOf("Item2").sprite.path, "sprites/off.png");
    EXPECT_TRUE(Obj("Item2").GetComponent<SettingsMenuItem>()->isOn);
    EXPECT_EQ(ImageOf("Item0").sprite.path, "sprites/on.png");
    EXPECT_EQ(ImageOf("Item1").sprite.path, "sprites/blank.png");

    // The menu's own handlers: index 0 and the sound switch flip mute; others do nothing.
    menu->OnItemClick(1);
    EXPECT_FALSE(menu->Mute());
    menu->OnItemClick(0);
    EXPECT_TRUE(menu->Mute());
    menu->SetSound();
    EXPECT_FALSE(menu->Mute());
    menu->SetVibration();
    EXPECT_FALSE(menu->Mute());
}

// The sound and vibration switches as a player leaves them are what the next start shows and
// does (the store on disk reopened, the scene made again, the game's sound unmuted meanwhile);
// where nothing can vibrate, the vibration switch shows off and takes no tap.
TEST_F(MenuWidgetsTest, SettingsSwitchesAreRememberedAcrossRestartsAndVibrationNeedsADevice) {
    const auto dir = std::filesystem::temp_directory_path() / ("sg-settings-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto restart = [&] {
        Platform::AudioListener::Mute(false);
        engine.SetPrefs(PrefsStore::Open(dir / "prefs.sqlite3"));
        Load(SettingsScene(true, 1));
        Tap("Main");
        Frames(40);
        return Obj("Menu").GetComponent<SettingsMenu>();
    };
    auto item = [&](const char* name) { return Obj(name).GetComponent<SettingsMenuItem>(); };
    {
        FakeHaptics haptics(true);
        SettingsMenu* menu = restart();
        EXPECT_FALSE(menu->Mute());
        EXPECT_TRUE(menu->Vibration());
        Tap("Item0");
        Tap("Item1");
        EXPECT_TRUE(menu->Mute());
        EXPECT_FALSE(menu->Vibration());
        EXPECT_EQ(Prefs::GetInt("mute", -1), 1);
        EXPECT_EQ(Prefs::GetInt("vibration", -1), 0);

        menu = restart();
        EXPECT_TRUE(menu->Mute());
        EXPECT_TRUE(Platform::AudioListener::Mute());
        EXPECT_FALSE(menu->Vibration());
        for (const char* name : {"Item0", "Item1"}) {
            EXPECT_TRUE(item(name)->isOn) << name;
            EXPECT_EQ(ImageOf(name).sprite.path, "sprites/off.png") << name;
        }
        // Switched back on: said with a pulse, and shown on.
        Tap("Item1");
        EXPECT_TRUE(menu->Vibration());
        EXPECT_EQ(haptics.played.size(), 1u);
        EXPECT_EQ(ImageOf("Item1").sprite.path, "sprites/on.png");
        EXPECT_EQ(Prefs::GetInt("vibration", -1), 1);
    }
    {
        FakeHaptics none(false);
        SettingsMenu* menu = restart();
        EXPECT_FALSE(menu->Vibration());
        EXPECT_EQ(ImageOf("Item1").sprite.path, "sprites/off.png");
        EXPECT_FALSE(Obj("Item1").GetComponent<Button>()->interactable);
        Tap("Item1");
        menu->SetVibration();
        EXPECT_EQ(Prefs::GetInt("vibration", -1), 1) << "the stored choice stays for a device that can";
        EXPECT_EQ(ImageOf("Item1").sprite.path, "sprites/off.png");
    }
    Platform::AudioListener::Mute(false);
    engine.SetPrefs(PrefsStore::InMemory());
    std::filesystem::remove_all(dir);
}

TEST_F(MenuWidgetsTest, DestroyedMenuAndItemsLeaveTheirButtonsWithoutTheirListeners) {
    Load(SettingsScene());
    Button* main = Obj("Main").GetComponent<Button>();
    Button* item = Obj("Item1").GetComponent<Button>();
    EXPECT_EQ(main->onClick.ListenerCount(), 1);
    EXPECT_EQ(item->onClick.ListenerCount(), 1);
    engine.Destroy(Obj("Menu").GetComponent<SettingsMenu>());
    engine.Destroy(Obj("Item1").GetComponent<SettingsMenuItem>());
    Frames(1);
    EXPECT_EQ(main->onClick.ListenerCount(), 0);
    EXPECT_EQ(item->onClick.ListenerCount(), 0);
    main->Press();  // nothing left to call
}

// ---- button extension ---------------------------------------------------------------------------

TEST_F(MenuWidgetsTest, ButtonExtensionPassesTheValueGivenAtRegistrationOnEachClick) {
    Load(json::array({Element("A", -200, 0, json::array({{{"type", "Image"}}, {{"type", "Button"}}})),
                      Element("B", 200, 0, json::array({{{"type", "Image"}}, {{"type", "Button"}}}))}));
    std::vector<std::string> got;
    ButtonExtension::AddEventListener(*Obj("A").GetComponent<Button>(), std::string("first"),
                                      [&](std::string s) { got.push_back(s); });
    ButtonExtension::AddEventListener(*Obj("B").GetComponent<Button>(), std::string("second"),
                                      [&](std::string s) { got.push_back(s); });
    Tap("B");
    Tap("A");
    Tap("B");
    EXPECT_EQ(got, (std::vector<std::string>{"second", "first", "second"}));
}

}  // namespace
