// The game's shipped content (assets/): every scene and template loads; the start scene holds the
// pages, the framework controllers, the shop and the wiring a player expects; every level holds
// the systems a level needs; no development aid ships; and every level, played from start-up
// through the real UI and frame loop, is won by a careful player with time to spare and lost by
// one who holds the screen down.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Rendering.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/Scenes.h"
#include "engine/sdl/SpriteDecoder.h"
#include "engine/store/Analytics.h"
#include "engine/store/Prefs.h"
#include "engine/ui/UI.h"
#include "game/contestants/Characters.h"
#include "game/contestants/CharactersManager.h"
#include "game/contestants/StudentsMovement.h"
#include "game/dressing/CameraController.h"
#include "game/dressing/CurvedWorld.h"
#include "game/dressing/HudVisibility.h"
#include "game/dressing/LightSignal.h"
#include "game/dressing/OutcomeEffects.h"
#include "game/tween/PositionAnimation.h"
#include "game/tween/RotationAnimation.h"
#include "game/tween/ScaleAnimation.h"
#include "game/economy/CoinsManager.h"
#include "game/economy/Item.h"
#include "game/economy/PlayerCharacters.h"
#include "game/economy/ShopMarks.h"
#include "game/economy/StoreManager.h"
#include "game/framework/audio/AudioController.h"
#include "game/framework/menu/Page.h"
#include "game/framework/menu/PageController.h"
#include "game/framework/scene/SceneController.h"
#include "game/framework/session/SessionController.h"
#include "game/hazards/Cannon.h"
#include "game/hazards/FireGun.h"
#include "game/level/GameController.h"
#include "game/level/LevelEnd.h"
#include "game/level/LevelManager.h"
#include "game/menu/LevelProgress.h"
#include "game/menu/SettingsMenu.h"
#include "game/menu/TapGroup.h"
#include "game/pages/MenuPage.h"
#include "game/pages/PausePage.h"
#include "game/pages/RewardFlight.h"
#include "game/pages/WinPage.h"
#include "game/player/PlayerControlle.h"
#include "game/player/PlayerMovment.h"
#include "game/player/PlayerProgress.h"
#include "game/player/SpeedController.h"
#include "game/ragdoll/Regdolle.h"
#include "game/timers/Timer.h"
#include "support/FakeHaptics.h"
#include "support/FakeKeys.h"

using namespace Platform;
using KestrelCore::Audio::AudioController;
using KestrelCore::Menu::Page;
using KestrelCore::Menu::PageController;
using KestrelCore::Menu::PageType;
using KestrelCore::Scene::SceneController;
using KestrelCore::Session::SessionController;

namespace {

namespace fs = std::filesystem;
constexpr double kDt = 1.0 / 60.0;
constexpr int kLevels = 30;
// Where the player holds the screen to run: the middle of the screen, clear of every button.
const Vec2 kRunPoint{270.f, 480.f};

std::vector<std::string> BoundOps(const Button& b) {
    std::vector<std::string> ops;
    for (const auto& call : b.onClick.bound) ops.push_back(call.op->name);
    return ops;
}
bool Binds(const Button& b, const std::string& op) {
    const auto ops = BoundOps(b);
    return std::find(ops.begin(), ops.end(), op) != ops.end();
}

// One engine with a fresh prefs store and the shipped assets.
class ContentEngine {
public:
    explicit ContentEngine(const std::string& name) {
        Log::Console(false);
        dir = fs::temp_directory_path() / ("sg-content-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        Random::Seed(11);
        engine.SetPrefs(PrefsStore::Open(dir / "prefs.sqlite3"));
        engine.SetAnalytics(std::make_unique<Analytics>(dir / Analytics::FileName));
        library = SceneLibrary::Open(SG_ASSETS);
        engine.SetSceneLibrary(library);
    }
    ~ContentEngine() {
        engine.Quit();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(kDt);
    }
    // Runs frames until `done` holds or `seconds` have passed; true when it held.
    bool RunUntil(const std::function<bool()>& done, double seconds) {
        for (int i = 0; i < static_cast<int>(std::ceil(seconds / kDt)); ++i) {
            engine.Frame(kDt);
            if (done()) return true;
        }
        return false;
    }
    // A first start: the start scene, and level 1 loaded under the main menu once the loading page
    // has gone; false when that did not happen within 6 s.
    bool StartAtLevelOne() {
        engine.GetPrefs().SetInt("nextLevel", 1);
        engine.LoadSceneNow(0);
        Page* loading = Obj("Menu/Loading")->GetComponent<Page>();
        return RunUntil([&] { return engine.ActiveScene().buildIndex == 1 && !loading->gameObject().ActiveSelf(); }, 6);
    }
    GameObject* Obj(const std::string& path) {
        const size_t slash = path.find('/');
        GameObject* root = engine.Find(path.substr(0, slash));
        if (!root || slash == std::string::npos) return root;
        Transform* t = root->transform().Find(path.substr(slash + 1));
        return t ? &t->gameObject() : nullptr;
    }
    template <class T>
    T* Only() {
        auto all = engine.FindObjectsOfType<T>(true);
        return all.size() == 1 ? all[0] : nullptr;
    }
    void Click(const std::string& path) {
        GameObject* o = Obj(path);
        ASSERT_NE(o, nullptr) << path;
        ASSERT_TRUE(o->ActiveInHierarchy()) << path;
        ScriptedPointer::Of(engine)->Click(o->GetComponent<RectTransform>()->ScreenRect().Center());
        Frames(2);
    }

    fs::path dir;
    Engine engine;
    std::shared_ptr<SceneLibrary> library;
};

// ---- loading ------------------------------------------------------------------------------------

TEST(Content, EverySceneAndTemplateOfTheBuildLoads) {
    ContentEngine c("load");
    EXPECT_NO_THROW(c.library->CheckAll());
    EXPECT_NO_THROW(c.library->ValidateAll(c.engine));
    ASSERT_EQ(c.library->SceneCount(), kLevels + 1);
    EXPECT_EQ(c.library->SceneName(0), "Start");
    for (int i = 1; i <= kLevels; ++i) EXPECT_EQ(c.library->SceneName(i), "Level" + std::to_string(i));
}

// Every value of every scene and template file, with the file's name; returns how many files.
int ForEachContentValue(const std::function<void(const nlohmann::json&, const std::string&)>& visit) {
    int files = 0;
    std::function<void(const nlohmann::json&, const std::string&)> walk = [&](const nlohmann::json& j,
                                                                               const std::string& file) {
        visit(j, file);
        if (j.is_object()) {
            for (auto& [k, v] : j.items()) walk(v, file);
        } else if (j.is_array()) {
            for (auto& v : j) walk(v, file);
        }
    };
    for (const char* sub : {"scenes", "templates"})
        for (auto& e : fs::directory_iterator(fs::path(SG_ASSETS) / sub)) {
            std::ifstream in(e.path());
            walk(nlohmann::json::parse(in), e.path().filename().string());
            ++files;
        }
    return files;
}

// Development aids cap the frame rate or do nothing a player needs: none may ship, in a scene or in
// a template placed by one.
TEST(Content, NoDevelopmentAidShips) {
    const std::set<std::string> aids = {"FramrateCounter", "Demo", "TestData", "TestAudio", "TestMenu", "TestScene"};
    for (const std::string& t : aids) ASSERT_NE(Registry::Find(t), nullptr) << t << " is not a registered type";
    const int files = ForEachContentValue([&](const nlohmann::json& j, const std::string& file) {
        if (j.is_object() && j.contains("type") && j["type"].is_string()) {
            EXPECT_FALSE(aids.count(j["type"].get<std::string>())) << file << " ships " << j["type"];
        }
    });
    EXPECT_GE(files, kLevels + 2 + 5);
    // The session controller's debug switch: scene 0's framework controllers are all quiet.
    ContentEngine c("aids");
    c.engine.LoadSceneNow(0);
    EXPECT_FALSE(PageController::instance->debug);
    EXPECT_FALSE(SceneController::instance->debug);
    ASSERT_TRUE(AudioController::instance);
    EXPECT_FALSE(AudioController::instance->debug);
}

// The browser build ships its font cut down to printable ASCII (cmake/Web.cmake): a text outside
// it would draw as empty boxes there.
TEST(Content, EveryTextIsPrintableAsciiTheBrowsersFontHolds) {
    ForEachContentValue([](const nlohmann::json& j, const std::string& file) {
        if (!j.is_string()) return;
        const std::string& text = j.get_ref<const std::string&>();
        for (char c : text) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << file << ": \"" << text << "\"";
    });
}

// ---- the start scene ----------------------------------------------------------------------------

TEST(Content, StartSceneHoldsThePagesTheControllersAndTheShop) {
    ContentEngine c("start");
    c.engine.LoadSceneNow(0);
    c.Frames(1);
    ASSERT_TRUE(PageController::instance);
    ASSERT_TRUE(SceneController::instance);
    ASSERT_TRUE(SessionController::instance);

    // Six pages, one of each type, each turned on and off through its own animation but the pause
    // page, which switches at once: page animations run on the level's time, which stands still
    // while it shows.
    std::set<PageType> types;
    for (const auto& page : PageController::instance->pages) {
        ASSERT_TRUE(page);
        types.insert(page->type);
        const bool animated = page->type != PageType::PausePage;
        EXPECT_EQ(page->useAnimation, animated) << EnumName(page->type);
        EXPECT_EQ(page->GetComponent<Animator>() != nullptr, animated) << EnumName(page->type);
    }
    EXPECT_EQ(types, (std::set<PageType>{PageType::Loading, PageType::MainMenuPage, PageType::PlayPage,
                                         PageType::LosePage, PageType::WiningPage, PageType::PausePage}));
    EXPECT_EQ(PageController::instance->entryPage, PageType::MainMenuPage);

    // The main menu: the level text, the play and shop buttons, the level progress bar.
    auto* menu = c.Obj("Menu/MainMenu")->GetComponent<MenuPage>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->LevelText);
    EXPECT_TRUE(Binds(*c.Obj("Menu/MainMenu/PlayButton")->GetComponent<Button>(), "Play"));
    EXPECT_TRUE(Binds(*c.Obj("Menu/MainMenu/BottomTabs/ShopTab")->GetComponent<Button>(), "OpenShopMenu"));
    auto* progress = c.Only<LevelProgress>();
    ASSERT_NE(progress, nullptr);
    EXPECT_GE(progress->LevelHolders.size(), 4u);
    EXPECT_TRUE(progress->progressBar);

    // The shop: at least six skins, one free and the dearest about 2000 coins, each a model on the
    // runner.
    StoreManager* store = menu->store.Get()->GetComponent<StoreManager>();
    ASSERT_NE(store, nullptr);
    ASSERT_GE(store->items.size(), 6u);
    int lo = 1 << 30, hi = 0;
    for (size_t k = 0; k < store->items.size(); ++k) {
        ASSERT_TRUE(store->items[k]);
        EXPECT_EQ(store->items[k]->index, static_cast<int>(k));
        lo = std::min(lo, store->items[k]->price);
        hi = std::max(hi, store->items[k]->price);
    }
    EXPECT_EQ(lo, 0);
    EXPECT_GE(hi, 1500);
    EXPECT_LE(hi, 2500);

    // The wallet, the settings menu with its sound, vibration and ghost items, and the audio controller
    // whose tracks every button's sound and the rewards play on.
    EXPECT_NE(c.Only<CoinsManager>(), nullptr);
    auto* settings = c.Only<SettingsMenu>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->transform().ChildCount(), 4);
    ASSERT_TRUE(AudioController::instance);
    EXPECT_GE(AudioController::instance->tracks.size(), 3u);
    for (const auto& track : AudioController::instance->tracks) {
        EXPECT_TRUE(track.source);
        for (const auto& a : track.audio) EXPECT_TRUE(a.clip) << EnumName(a.type);
    }
    for (Button* b : c.engine.FindObjectsOfType<Button>(true))
        EXPECT_TRUE(Binds(*b, "PlayAudio")) << b->gameObject().Name() << " makes no sound";

    // The play, lose and win pages' controls.
    EXPECT_TRUE(Binds(*c.Obj("Menu/Play/ReplayButton")->GetComponent<Button>(), "Replay"));
    EXPECT_TRUE(Binds(*c.Obj("Menu/Play/SkipButton")->GetComponent<Button>(), "Skip"));
    EXPECT_TRUE(Binds(*c.Obj("Menu/Play/PauseButton")->GetComponent<Button>(), "Pause"));
    EXPECT_TRUE(Binds(*c.Obj("Menu/Pause/Panel/ResumeButton")->GetComponent<Button>(), "Resume"));
    EXPECT_TRUE(Binds(*c.Obj("Menu/Pause/Panel/QuitButton")->GetComponent<Button>(), "Quit"));
    EXPECT_TRUE(Binds(*c.Obj("Menu/Lose/RetryButton")->GetComponent<Button>(), "Retry"));
    EXPECT_TRUE(Binds(*c.Obj("Menu/Lose/SkipButton")->GetComponent<Button>(), "Skip"));
    Button* cont = c.Obj("Menu/Win/ContinueButton")->GetComponent<Button>();
    EXPECT_TRUE(Binds(*cont, "Continue"));
    // One level won, one step of the level progress bar: bound where the win is acknowledged.
    EXPECT_TRUE(Binds(*cont, "SetLevelProgress"));
    EXPECT_TRUE(c.Obj("Menu/Win")->GetComponent<WinPage>()->coinsText);
}

// ---- the levels ---------------------------------------------------------------------------------

// The curve of tools/make_scenes.py's level table: from this level on an obstacle stands in the
// running line, and before it none does.
constexpr int kSteeringFrom = 5;
// Levels of one look (ground, sky, the world's bend); the difficulty grows from one group to the next.
constexpr int kGroup = 5;

struct LevelFacts {
    float length = 0, green = 0;
    size_t crowd = 0;
    size_t hazards = 0;  // obstacles, flames, students and cannons on the way
    int inLine = 0;      // obstacles a runner that never steers runs into
    int energyAside = 0; // energy items a runner that never steers misses
};

TEST(Content, EveryLevelHoldsItsSystemsAndTheyGrowHarder) {
    ContentEngine c("levels");
    std::vector<LevelFacts> facts;
    for (int i = 1; i <= kLevels; ++i) {
        SCOPED_TRACE("level scene " + std::to_string(i));
        c.engine.LoadSceneNow(i);
        c.Frames(1);
        GameController* game = c.Only<GameController>();
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(game->timer && game->charactersManager && game->levelManger && game->player);
        EXPECT_NE(c.Only<LevelManager>(), nullptr);
        EXPECT_NE(c.Only<CharactersManager>(), nullptr);
        EXPECT_NE(c.Only<Timer>(), nullptr);
        EXPECT_NE(c.Only<PlayerControlle>(), nullptr);
        EXPECT_EQ(game->player->gameObject().Tag(), "Player");

        // The runner: a ragdoll of about ten bones with the hips second, and a skin per shop offer.
        Regdolle* rag = game->player->regdolle.Get();
        ASSERT_NE(rag, nullptr);
        EXPECT_GE(rag->allBodies.size(), 9u);
        ASSERT_NE(rag->GetHips(), nullptr);
        EXPECT_EQ(rag->GetHips()->gameObject().Name(), "Hips");
        auto* skins = c.Only<PlayerCharacters>();
        ASSERT_NE(skins, nullptr);
        EXPECT_GE(skins->skins.size(), 6u);

        // The crowd: 15 to 60 contestants, each numbered above its head.
        const auto& crowd = game->charactersManager->characters;
        EXPECT_GE(crowd.size(), 15u);
        EXPECT_LE(crowd.size(), 60u);
        for (const auto& ch : crowd) EXPECT_FALSE(ch->playerNumber->text.empty());

        // The finish line, the camera, the meters and the dressing.
        auto ends = c.engine.FindObjectsOfType<LevelEnd>();
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0]->gameObject().Tag(), "LevelEnd");
        ASSERT_NE(Camera::Main(), nullptr);
        EXPECT_EQ(Camera::Main()->gameObject().Tag(), "MainCamera");
        EXPECT_NE(c.Only<CameraController>(), nullptr);
        EXPECT_NE(c.Only<SpeedController>(), nullptr);
        EXPECT_NE(c.Only<PlayerProgress>(), nullptr);
        EXPECT_NE(c.Only<CurvedWorld>(), nullptr);
        EXPECT_FALSE(c.engine.FindObjectsOfType<StudentsMovement>().empty());
        EXPECT_FALSE(c.engine.FindObjectsOfType<PositionAnimation>().empty());
        EXPECT_FALSE(c.engine.FindObjectsOfType<RotationAnimation>().empty());
        EXPECT_FALSE(c.engine.FindObjectsOfType<ScaleAnimation>().empty());
        // What stands across the runner's straight line from the start (x 0): the runner's width
        // and the thing's own.
        const float runner = game->player->GetComponent<CapsuleCollider>()->Radius();
        const auto across = [&](const Collider& col) {
            const float half = col.Shape().size.x * 0.5f * std::abs(col.transform().LossyScale().x);
            return std::abs(col.transform().TransformPoint(col.Center()).x) < half + runner;
        };
        int obstacles = 0, energy = 0, inLine = 0, energyAside = 0;
        for (Collider* col : c.engine.FindObjectsOfType<Collider>()) {
            if (col->Shape().kind != ColliderShape::Box) continue;
            const bool obstacle = col->gameObject().CompareTag("obstacle");
            obstacles += obstacle;
            inLine += obstacle && across(*col);
            energy += col->gameObject().CompareTag("Energy");
            energyAside += col->gameObject().CompareTag("Energy") && !across(*col);
        }
        EXPECT_GE(obstacles, 2);
        EXPECT_GE(energy, 1);
        if (i >= 2) {
            EXPECT_FALSE(c.engine.FindObjectsOfType<Cannon>().empty());
        }
        if (i >= 3) {
            EXPECT_FALSE(c.engine.FindObjectsOfType<FireGun>().empty());
        }

        // Steering starts to count at one level, and from then on in every level.
        EXPECT_EQ(inLine > 0, i >= kSteeringFrom) << inLine << " obstacles in the running line";
        if (i >= 4) {
            EXPECT_GE(energyAside, 1) << "no energy item pays for a step aside";
        }

        LevelManager* lights = game->levelManger.Get();
        facts.push_back({ends[0]->transform().Position().z, lights->greenLightTime, crowd.size(),
                         obstacles + c.engine.FindObjectsOfType<StudentsMovement>().size() +
                             c.engine.FindObjectsOfType<Cannon>().size(),
                         inLine, energyAside});
    }
    // Level to level the figures go up and down (a short level after a long one, short greens after
    // long ones); group to group the courses grow longer, the crowds larger, the hazards more and more
    // of them in the line.
    const auto sum = [&](size_t group, auto field) {
        double total = 0;
        for (size_t i = group * kGroup; i < (group + 1) * kGroup && i < facts.size(); ++i) total += field(facts[i]);
        return total;
    };
    for (size_t g = 1; g * kGroup < facts.size(); ++g) {
        SCOPED_TRACE("levels " + std::to_string(g * kGroup + 1) + " to " + std::to_string((g + 1) * kGroup));
        EXPECT_GT(sum(g, [](const LevelFacts& f) { return f.length; }), sum(g - 1, [](const LevelFacts& f) { return f.length; }));
        EXPECT_GT(sum(g, [](const LevelFacts& f) { return f.crowd; }), sum(g - 1, [](const LevelFacts& f) { return f.crowd; }));
        EXPECT_GT(sum(g, [](const LevelFacts& f) { return f.hazards; }), sum(g - 1, [](const LevelFacts& f) { return f.hazards; }));
        EXPECT_GE(sum(g, [](const LevelFacts& f) { return f.inLine; }), sum(g - 1, [](const LevelFacts& f) { return f.inLine; }));
        // The light's rhythm: in every group a level's greens are far shorter than the level's before.
        bool sharpTurn = false;
        for (size_t i = g * kGroup; i < (g + 1) * kGroup && i < facts.size(); ++i)
            sharpTurn |= facts[i].green <= facts[i - 1].green - 1.5f;
        EXPECT_TRUE(sharpTurn) << "no level of short greens after one of long greens";
    }
}

// ---- playing them -------------------------------------------------------------------------------

// Plays level scene `index` from start-up through the real UI: waits for the loading page to
// leave, presses the main menu's play button, then holds the screen as `hold` says each frame until
// the win or the lose page shows. Returns the simulated seconds from the play button to the end.
struct Outcome {
    bool won = false, lost = false;
    double seconds = 0;
    float movedInFirstSecond = 0;
    // The sounds that started on the way ("hit.ogg", ...), and the narrowest field of view.
    std::set<std::string> heard;
    float narrowestView = 1e9f;
};
Outcome Play(ContentEngine& c, int index, const std::function<bool(LevelManager&)>& hold) {
    Outcome out;
    c.engine.GetPrefs().SetInt("nextLevel", index);
    c.engine.LoadSceneNow(0);
    Page* loading = c.Obj("Menu/Loading")->GetComponent<Page>();
    EXPECT_TRUE(c.RunUntil([&] { return c.engine.ActiveScene().buildIndex == index && !loading->gameObject().ActiveSelf(); }, 6));
    c.Click("Menu/MainMenu/PlayButton");
    LevelManager* lights = c.Only<LevelManager>();
    PlayerControlle* runner = c.Only<PlayerControlle>();
    if (!lights || !runner) return out;
    auto& pointer = *ScriptedPointer::Of(c.engine);
    const float z0 = runner->transform().Position().z;
    const double t0 = c.engine.Time().time;
    bool held = false;
    const double limit = GameController::instance->timer->countdownTime + 8;
    for (int f = 0; f < static_cast<int>(limit / kDt); ++f) {
        const bool want = hold(*lights);
        if (want && !held) pointer.Press(kRunPoint);
        if (!want && held) pointer.Release();
        held = want;
        c.engine.Frame(kDt);
        if (f == 60) out.movedInFirstSecond = runner->transform().Position().z - z0;
        for (AudioSource* s : c.engine.FindObjectsOfType<AudioSource>())
            if (s->IsPlaying() && s->Time() < 0.05 && s->Clip())
                out.heard.insert(std::filesystem::path(s->Clip()->path).filename().string());
        if (Camera* cam = Camera::Main()) out.narrowestView = std::min(out.narrowestView, cam->fieldOfView);
        out.won = PageController::instance->PageIsOn(PageType::WiningPage);
        out.lost = PageController::instance->PageIsOn(PageType::LosePage);
        if (out.won || out.lost) break;
    }
    if (held) pointer.Release();
    out.seconds = c.engine.Time().time - t0;
    return out;
}

class LevelPlay : public ::testing::TestWithParam<int> {};

TEST_P(LevelPlay, ACarefulPlayerWinsWithTimeToSpareAndAHeldScreenIsCaught) {
    const int index = GetParam();
    {
        ContentEngine c("careful" + std::to_string(index));
        // Runs while the board reads GREEN LIGHT, lets go the moment it reads anything else.
        const Outcome o = Play(c, index, [](LevelManager& l) { return l.text->text == "GREEN LIGHT"; });
        EXPECT_GT(o.movedInFirstSecond, 2.f) << "the runner moves forward while the screen is held";
        EXPECT_TRUE(o.won) << "lost after " << o.seconds << " s";
        // The finish line's sound and the camera turned onto the runner.
        OutcomeEffects* fx = c.Only<OutcomeEffects>();
        ASSERT_NE(fx, nullptr);
        EXPECT_TRUE(fx->Finished());
        EXPECT_FALSE(fx->Hit());
        EXPECT_TRUE(o.heard.count("whistle.ogg"));
        EXPECT_FALSE(o.heard.count("hit.ogg"));
        const Transform& cam = Camera::Main()->transform();
        const Vec3 toRunner = glm::normalize(c.Only<PlayerControlle>()->transform().Position() + Vec3(0, 1, 0) - cam.Position());
        EXPECT_GT(glm::dot(cam.Forward(), toRunner), 0.998f) << "the win camera looks past the runner";
        // The win page shows 2 s after the finish; the finish came with a third of the clock left. (The
        // probe's engine, current from here on, has its own cameras: the main camera above is c's.)
        ContentEngine probe("probe" + std::to_string(index));
        probe.engine.LoadSceneNow(index);
        const double countdown = probe.Only<Timer>()->countdownTime;
        EXPECT_LT(o.seconds - 2.0, countdown * 0.75) << "won after " << o.seconds << " s of " << countdown;
    }
    {
        ContentEngine c("held" + std::to_string(index));
        const Outcome o = Play(c, index, [](LevelManager&) { return true; });
        EXPECT_TRUE(o.lost);
        EXPECT_FALSE(o.won);
        LevelManager* lights = c.Only<LevelManager>();
        ASSERT_NE(lights, nullptr);
        // Caught by the first red phase, not by the clock.
        EXPECT_LT(o.seconds, lights->greenLightTime + lights->redLightTime + 4.0);
        // The shot: the hit sound, the red flash, the camera's punch-in; the page says why.
        OutcomeEffects* fx = c.Only<OutcomeEffects>();
        ASSERT_NE(fx, nullptr);
        EXPECT_TRUE(fx->Hit());
        EXPECT_TRUE(o.heard.count("hit.ogg"));
        EXPECT_LT(o.narrowestView, 45.f);
        EXPECT_EQ(c.Obj("Menu/Lose/Title")->GetComponent<Text>()->text, "YOU ARE OUT");
        EXPECT_EQ(c.Obj("Menu/Lose/Reason")->GetComponent<Text>()->text, "YOU MOVED ON RED");
        // Back to the overlay, and the clock runs out on the runner already shot: the lose page
        // that comes again still says the runner was caught, not that time ran out.
        c.Click("Menu/Lose/SkipButton");
        EXPECT_TRUE(c.RunUntil([&] { return !PageController::instance->PageIsOn(PageType::LosePage); }, 2));
        GameController::instance->timer->countdownInternal = 0.5;
        EXPECT_TRUE(c.RunUntil([&] { return PageController::instance->PageIsOn(PageType::LosePage); }, 4));
        EXPECT_EQ(lights->text->text, "TIME UP") << "the clock did run out";
        EXPECT_EQ(c.Obj("Menu/Lose/Title")->GetComponent<Text>()->text, "YOU ARE OUT");
        EXPECT_EQ(c.Obj("Menu/Lose/Reason")->GetComponent<Text>()->text, "YOU MOVED ON RED");
    }
}

// The clock's end: its last seconds tick in red, the buzzer sounds, the board reads "TIME UP" in
// yellow and the light cycle stops; the page says why.
TEST(Content, ALossOnTheClockSaysTimeUp) {
    ContentEngine c("timeup");
    const Outcome o = Play(c, 1, [](LevelManager&) { return false; });
    EXPECT_TRUE(o.lost);
    EXPECT_FALSE(o.heard.count("hit.ogg"));
    EXPECT_TRUE(o.heard.count("tick.ogg"));
    EXPECT_TRUE(o.heard.count("buzzer.ogg"));
    const Timer* clock = GameController::instance->timer.Get();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->countdownText->color, clock->warningColor);
    const LevelManager* lights = c.Only<LevelManager>();
    ASSERT_NE(lights, nullptr);
    EXPECT_FALSE(lights->Active());
    EXPECT_EQ(lights->text->text, "TIME UP");
    EXPECT_EQ(lights->board->color, Color(1.f, 0.92156863f, 0.015686275f, 1.f));
    EXPECT_EQ(c.Obj("Menu/Lose/Title")->GetComponent<Text>()->text, "TIME UP");
    EXPECT_EQ(c.Obj("Menu/Lose/Reason")->GetComponent<Text>()->text, "THE CLOCK RAN OUT");
}

// Relative luminance of an sRGB colour, and the contrast ratio of two (1:1 to 21:1).
double Luminance(double r, double g, double b) {
    auto lin = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}
double Contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// The clock's digits, white and in their warning colour, read on the plate under them (its
// lightest opaque pixel behind the digits' rectangle) at 4.5:1 or better.
TEST(Content, TheClocksDigitsStandOutFromTheirPlate) {
    ContentEngine c("clockplate");
    ASSERT_TRUE(c.StartAtLevelOne());
    const Timer* clock = c.Only<Timer>();
    const Image* plate = c.Obj("HUD/Clock/Plate") ? c.Obj("HUD/Clock/Plate")->GetComponent<Image>() : nullptr;
    ASSERT_TRUE(clock && plate && clock->countdownText);
    ASSERT_EQ(plate->color.a, 1.f) << "an opaque plate: the ground must not show through";
    const SpriteDecoder::Image pixels = SpriteDecoder::Decode(fs::path(SG_ASSETS) / plate->sprite.path);
    ASSERT_TRUE(pixels.Ok()) << pixels.error;
    // The digits' rectangle in the plate's pixels (both rectangles in canvas units about the clock).
    const RectTransform* plateRect = plate->gameObject().GetComponent<RectTransform>();
    const RectTransform* textRect = clock->countdownText->gameObject().GetComponent<RectTransform>();
    const Vec2 scale(pixels.width / plateRect->sizeDelta.x, pixels.height / plateRect->sizeDelta.y);
    const Vec2 centre = Vec2(textRect->transform().LocalPosition()) - Vec2(plateRect->transform().LocalPosition());
    double lightest = 0;
    int opaque = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            const Vec2 at((x + 0.5f) / scale.x - plateRect->sizeDelta.x / 2, plateRect->sizeDelta.y / 2 - (y + 0.5f) / scale.y);
            if (std::abs(at.x - centre.x) > textRect->sizeDelta.x * 0.4f || std::abs(at.y - centre.y) > 30.f) continue;
            const unsigned char* p = &pixels.rgba[(static_cast<size_t>(y) * pixels.width + x) * 4];
            ASSERT_EQ(p[3], 255) << "the plate is opaque behind the digits";
            lightest = std::max(lightest, Luminance(p[0] / 255.0 * plate->color.r, p[1] / 255.0 * plate->color.g,
                                                    p[2] / 255.0 * plate->color.b));
            ++opaque;
        }
    ASSERT_GT(opaque, 100);
    for (const Color& digits : {clock->countdownText->color, clock->warningColor}) {
        SCOPED_TRACE(testing::Message() << digits.r << " " << digits.g << " " << digits.b);
        EXPECT_GE(Contrast(Luminance(digits.r, digits.g, digits.b), lightest), 4.5);
    }
}

// The levels before steering counts, where a careful player who never steers wins: the later ones
// are each played by the bots (tests/app), the one that never steers losing them.
INSTANTIATE_TEST_SUITE_P(Levels, LevelPlay, ::testing::Range(1, kSteeringFrom),
                         [](const auto& test) { return "Level" + std::to_string(test.param); });

// The pause, as a player meets it: the pause button in red stands the level still without a
// catch; nothing counts or moves while the page shows, a finger held on it included; resume counts
// 3-2-1 on real time before play goes on. Losing the focus pauses too (and stops a count), the
// click that brings the window back does not run, and the menu button goes back to the main menu
// with the level reloaded.
TEST(Content, APausedLevelStandsStillResumesAfterACountAndQuitsToTheMenu) {
    ContentEngine c("pause");
    ASSERT_TRUE(c.StartAtLevelOne());
    c.Click("Menu/MainMenu/PlayButton");
    LevelManager* lights = c.Only<LevelManager>();
    PlayerControlle* runner = c.Only<PlayerControlle>();
    ASSERT_TRUE(lights && runner);
    const Timer* clock = GameController::instance->timer.Get();
    auto* pausePage = c.Obj("Menu/Pause")->GetComponent<PausePage>();
    ASSERT_NE(pausePage, nullptr);
    auto paused = [&] { return PageController::instance->PageIsOn(PageType::PausePage); };
    auto* pointer = ScriptedPointer::Of(c.engine);

    ASSERT_TRUE(c.RunUntil([&] { return lights->light == LightState::Red; }, 20));
    c.Click("Menu/Play/PauseButton");
    ASSERT_TRUE(paused());
    EXPECT_FALSE(runner->OutOfPlay()) << "the press on the pause button is not a run";
    const double left = clock->countdownInternal;
    const float counter = lights->counter;
    const Vec3 at = runner->transform().Position();
    pointer->Press(Vec2(270.f, 100.f));  // on the page, below its buttons
    c.Frames(5 * 60);
    pointer->Release();
    c.Frames(2);
    EXPECT_EQ(clock->countdownInternal, left);
    EXPECT_EQ(lights->counter, counter);
    EXPECT_EQ(runner->transform().Position(), at);
    EXPECT_FALSE(runner->OutOfPlay());

    // Resume: the buttons go, 3, 2, 1 a second each, then play goes on.
    c.Click("Menu/Pause/Panel/ResumeButton");
    const Text* count = pausePage->countText.Get();
    EXPECT_FALSE(c.Obj("Menu/Pause/Panel")->ActiveSelf());
    std::string shown;
    ASSERT_TRUE(c.RunUntil([&] {
        if (count->gameObject().ActiveInHierarchy() && (shown.empty() || shown.back() != count->text[0])) shown += count->text;
        return !paused();
    }, 4));
    EXPECT_EQ(shown, "321");
    EXPECT_EQ(clock->countdownInternal, left) << "the clock stands still through the count";
    EXPECT_NEAR(pausePage->CountLeft(), 0.0, 1e-9);
    c.Frames(30);
    EXPECT_LT(clock->countdownInternal, left);
    EXPECT_EQ(Time::TimeScale(), 1.f);

    // The focus goes during a count: the page offers its buttons again. It goes during play: the
    // level pauses; the click that brings it back does not run.
    c.Click("Menu/Play/PauseButton");
    ASSERT_TRUE(paused());
    c.Click("Menu/Pause/Panel/ResumeButton");
    c.Frames(30);
    c.engine.SetFocus(false);
    EXPECT_TRUE(c.Obj("Menu/Pause/Panel")->ActiveSelf());
    EXPECT_TRUE(paused());
    c.engine.SetFocus(true);
    c.Click("Menu/Pause/Panel/ResumeButton");
    EXPECT_TRUE(c.Obj("Menu/Pause/Panel")->ActiveSelf()) << "the click that brought the window back resumed";
    c.Frames(30);
    c.Click("Menu/Pause/Panel/ResumeButton");
    ASSERT_TRUE(c.RunUntil([&] { return !paused(); }, 4));
    c.engine.SetFocus(false);
    EXPECT_TRUE(paused());
    c.engine.SetFocus(true);
    pointer->Press(kRunPoint);
    c.Frames(10);
    EXPECT_FALSE(runner->IsMoving()) << "the click that brought the window back ran";
    pointer->Release();

    // The menu button: the main menu, the level loaded again, the time going.
    const GameController* before = GameController::instance.Get();
    c.Click("Menu/Pause/Panel/QuitButton");
    EXPECT_FALSE(paused());
    EXPECT_EQ(Time::TimeScale(), 1.f);
    Page* loading = c.Obj("Menu/Loading")->GetComponent<Page>();
    ASSERT_TRUE(c.RunUntil([&] { return GameController::instance.Get() != before && !loading->gameObject().ActiveSelf(); }, 6));
    EXPECT_TRUE(PageController::instance->PageIsOn(PageType::MainMenuPage));
    EXPECT_FALSE(c.Obj("Menu/Play")->ActiveSelf());
    EXPECT_FALSE(c.Only<LevelManager>()->Active()) << "the reloaded level waits for play";
}

// A finger put down at once after PLAY, where the main menu's button is still shrinking away, runs:
// a page on its way off takes no presses, and PLAY is not pressed a second time.
TEST(Content, APressOnTheLeavingMainMenuRuns) {
    ContentEngine c("leavingmenu");
    LogCapture log;
    ASSERT_TRUE(c.StartAtLevelOne());
    c.Click("Menu/MainMenu/PlayButton");
    GameObject* play = c.Obj("Menu/MainMenu/PlayButton");
    ASSERT_TRUE(play->ActiveInHierarchy()) << "the menu is still on its way off";
    const Vec2 at = play->GetComponent<RectTransform>()->ScreenRect().Center();
    PlayerControlle* runner = c.Only<PlayerControlle>();
    ASSERT_NE(runner, nullptr);
    auto* pointer = ScriptedPointer::Of(c.engine);
    pointer->Press(at);
    c.Frames(10);
    EXPECT_TRUE(runner->IsMoving());
    pointer->Release();
    c.Frames(2);
    int plays = 0;
    for (const LogLine& line : log->lines) plays += line.text == "Play";
    EXPECT_EQ(plays, 1) << "PLAY was pressed a second time";
}

TEST(Content, NothingUnderTheLoadingPageCanBePressed) {
    ContentEngine c("loading");
    c.engine.GetPrefs().SetInt("nextLevel", 1);
    c.engine.LoadSceneNow(0);
    Page* loading = c.Obj("Menu/Loading")->GetComponent<Page>();
    ASSERT_TRUE(c.RunUntil([&] { return c.engine.ActiveScene().buildIndex == 1; }, 3));
    ASSERT_TRUE(loading->gameObject().ActiveSelf());
    // The main menu is already on under it: a tap on its play button reaches the loading page.
    auto* play = c.Obj("Menu/MainMenu/PlayButton")->GetComponent<RectTransform>();
    ScriptedPointer::Of(c.engine)->Click(play->ScreenRect().Center());
    c.Frames(40);
    EXPECT_FALSE(PageController::instance->PageIsOn(PageType::PlayPage));
    EXPECT_TRUE(PageController::instance->PageIsOn(PageType::MainMenuPage));
    ASSERT_TRUE(c.RunUntil([&] { return !loading->gameObject().ActiveSelf(); }, 4));
    c.Click("Menu/MainMenu/PlayButton");
    c.Frames(40);
    EXPECT_TRUE(PageController::instance->PageIsOn(PageType::PlayPage));
}

// ---- the keyboard -------------------------------------------------------------------------------

TEST(Content, EnterPressesEachPagesMainButtonAndEscapeClosesTheShopAndTheSettings) {
    ContentEngine c("keys");
    auto owned = std::make_unique<FakeKeys>();
    FakeKeys& keys = *owned;
    InputSystem::Of(c.engine)->SetKeySource(std::move(owned));
    auto submit = [&] {
        keys.next.submits = 1;
        c.Frames(40);
    };
    auto cancel = [&] {
        keys.next.cancels = 1;
        c.Frames(20);
    };
    c.engine.GetPrefs().SetInt("nextLevel", 1);
    c.engine.LoadSceneNow(0);
    Page* loading = c.Obj("Menu/Loading")->GetComponent<Page>();
    ASSERT_TRUE(c.RunUntil([&] { return c.engine.ActiveScene().buildIndex == 1 && !loading->gameObject().ActiveSelf(); }, 6));

    // The shop covers the play button: Enter does nothing, Escape closes the shop.
    c.Click("Menu/MainMenu/BottomTabs/ShopTab");
    GameObject* store = c.Obj("Menu/MainMenu/Store");
    ASSERT_TRUE(store->ActiveSelf());
    submit();
    EXPECT_FALSE(PageController::instance->PageIsOn(PageType::PlayPage));
    cancel();
    EXPECT_FALSE(store->ActiveSelf());
    // The settings fold back on Escape; Escape with nothing open does nothing.
    SettingsMenu* settings = c.Only<SettingsMenu>();
    c.Click("Menu/MainMenu/Settings/SettingsButton");
    ASSERT_TRUE(settings->isExpanded);
    cancel();
    EXPECT_FALSE(settings->isExpanded);
    cancel();
    EXPECT_FALSE(settings->isExpanded);

    // Enter is PLAY; holding the run key while the board reads "GREEN LIGHT" wins the level.
    submit();
    ASSERT_TRUE(PageController::instance->PageIsOn(PageType::PlayPage));
    LevelManager* lights = c.Only<LevelManager>();
    ASSERT_NE(lights, nullptr);
    const bool won = c.RunUntil([&] {
        const bool run = lights->text->text == "GREEN LIGHT";
        keys.next.runPressed = run && !keys.next.run;
        keys.next.run = run;
        return PageController::instance->PageIsOn(PageType::WiningPage) ||
               PageController::instance->PageIsOn(PageType::LosePage);
    }, 120);
    keys.next.run = false;
    ASSERT_TRUE(won);
    ASSERT_TRUE(PageController::instance->PageIsOn(PageType::WiningPage));
    // Enter is CONTINUE: the next level loads under the loading page, the main menu up.
    c.Frames(60);
    submit();
    ASSERT_TRUE(c.RunUntil([&] { return c.engine.ActiveScene().buildIndex == 2 && !loading->gameObject().ActiveSelf(); }, 6));
    EXPECT_TRUE(PageController::instance->PageIsOn(PageType::MainMenuPage));

    // Holding the run key all along is caught; Enter is RETRY: the same level again.
    submit();
    lights = c.Only<LevelManager>();
    keys.next.run = keys.next.runPressed = true;
    ASSERT_TRUE(c.RunUntil([&] { return PageController::instance->PageIsOn(PageType::LosePage); }, 60));
    keys.next.run = false;
    c.Frames(60);
    submit();
    EXPECT_TRUE(c.RunUntil([&] { return PageController::instance->PageIsOn(PageType::MainMenuPage) &&
                                        !loading->gameObject().ActiveSelf(); }, 6));
    EXPECT_EQ(c.engine.ActiveScene().buildIndex, 2);
}

// ---- sound --------------------------------------------------------------------------------------

bool Plays(const AudioSource& s, const char* file) {
    return s.IsPlaying() && s.Clip() && s.Clip()->path.ends_with(file);
}

TEST(Content, TheMusicPlaysOnThroughSceneLoadsAndAShotIsHeard) {
    ContentEngine c("sound");
    c.engine.GetPrefs().SetInt("nextLevel", 1);
    c.engine.LoadSceneNow(0);
    AudioSource* music = c.Obj("Menu/Audio/Music")->GetComponent<AudioSource>();
    ASSERT_NE(music, nullptr);
    c.Frames(1);
    EXPECT_TRUE(Plays(*music, "music_loop.ogg"));
    Page* loading = c.Obj("Menu/Loading")->GetComponent<Page>();
    ASSERT_TRUE(c.RunUntil([&] { return c.engine.ActiveScene().buildIndex == 1 && !loading->gameObject().ActiveSelf(); }, 6));
    // Past its 8 s loop and through the level load, still playing.
    ASSERT_TRUE(c.RunUntil([&] { return c.engine.Time().unscaledTime > 9.0; }, 10));
    EXPECT_TRUE(Plays(*music, "music_loop.ogg"));

    // A held screen is caught at the first red light: the bullet leaves with the gun's report.
    c.Click("Menu/MainMenu/PlayButton");
    ScriptedPointer::Of(c.engine)->Press(kRunPoint);
    int shots = 0;
    c.RunUntil([&] {
        for (AudioSource* s : c.engine.FindObjectsOfType<AudioSource>())
            if (Plays(*s, "gunshot.ogg") && s->Time() < 0.05) ++shots;
        return PageController::instance->PageIsOn(PageType::LosePage);
    }, 30);
    EXPECT_GE(shots, 1);
    EXPECT_TRUE(Plays(*music, "music_loop.ogg"));
}

TEST(Content, TheLightSignalFollowsTheBoardStingsBeforeRedAndDucksTheMusicWhileRed) {
    ContentEngine c("signal");
    ASSERT_TRUE(c.StartAtLevelOne());
    LightSignal* signal = c.Only<LightSignal>();
    LevelManager* light = c.Only<LevelManager>();
    ASSERT_TRUE(signal && light && signal->sting);
    AudioSource* music = c.Obj("Menu/Audio/Music")->GetComponent<AudioSource>();
    const float loud = music->Volume();
    // Nothing shows on the menu, before the level runs.
    EXPECT_EQ(signal->Showing(), LightSignal::Shown::None);
    EXPECT_FALSE(c.Obj("HUD/Signal/Go")->ActiveSelf());

    c.Click("Menu/MainMenu/PlayButton");
    // Through one green phase, one red phase and back to green, frame by frame: the sign follows
    // the board's colour, the edges are tinted and the music down exactly while red, and the sting
    // starts once, in the flip toward red, before the board turns red, and plays on from there
    // (started again every frame it would still read as playing: its position tells).
    const auto boardRed = [&] { return light->board->color.r > 0.5f && light->board->color.g < 0.5f; };
    int stings = 0, redFrames = 0, stingFrames = 0;
    bool stungBeforeRed = false, wasPlaying = false, backToGreen = false, playedOn = false;
    for (int f = 0; f < 60 * 12 && !backToGreen; ++f) {
        c.engine.Frame(kDt);
        const bool playing = signal->sting->IsPlaying();
        if (playing && !wasPlaying) {
            ++stings;
            stungBeforeRed = !boardRed() && light->boardHolder.GetTransform()->LocalScale().y < 1.f;
        }
        stingFrames = playing ? stingFrames + 1 : 0;
        if (stingFrames == 10) {
            playedOn = true;
            EXPECT_GT(signal->sting->Time(), 8 * kDt) << "the sting plays on, not from its start again";
        }
        wasPlaying = playing;
        const bool red = boardRed();
        redFrames += red;
        ASSERT_EQ(signal->Showing(), red ? LightSignal::Shown::Stop : LightSignal::Shown::Go) << "frame " << f;
        ASSERT_EQ(c.Obj("HUD/Signal/Stop")->ActiveSelf(), red);
        ASSERT_EQ(c.Obj("HUD/Signal/Go")->ActiveSelf(), !red);
        ASSERT_EQ(c.Obj("HUD/EdgeTint")->ActiveSelf(), red);
        ASSERT_FLOAT_EQ(music->Volume(), red ? loud * signal->duckedVolume : loud) << "frame " << f;
        backToGreen = redFrames > 0 && !red;
    }
    EXPECT_TRUE(backToGreen);
    EXPECT_GT(redFrames, 60);
    EXPECT_EQ(stings, 1);
    EXPECT_TRUE(playedOn);
    EXPECT_TRUE(stungBeforeRed);
    EXPECT_TRUE(signal->sting->Clip() && signal->sting->Clip()->path.ends_with("sting_red.ogg"));
}

// Caught at the first red light with the screen held: from the frame the runner is out of play,
// the stop sign and the red edges are gone and the music is back up, though the board goes on
// reading red for the crowd.
TEST(Content, TheLightSignalGoesDarkOnceTheRunnerIsOutOfPlay) {
    ContentEngine c("signal-out");
    ASSERT_TRUE(c.StartAtLevelOne());
    LightSignal* signal = c.Only<LightSignal>();
    LevelManager* light = c.Only<LevelManager>();
    PlayerControlle* runner = c.Only<PlayerControlle>();
    ASSERT_TRUE(signal && light && runner);
    ASSERT_EQ(signal->player.Get(), runner);
    AudioSource* music = c.Obj("Menu/Audio/Music")->GetComponent<AudioSource>();
    const float loud = music->Volume();
    c.Click("Menu/MainMenu/PlayButton");
    ScriptedPointer::Of(c.engine)->Press(kRunPoint);
    ASSERT_TRUE(c.RunUntil([&] { return signal->Showing() == LightSignal::Shown::Stop; }, 20));
    ASSERT_TRUE(c.RunUntil([&] { return runner->OutOfPlay(); }, 10));
    const auto boardRed = [&] { return light->board->color.r > 0.5f && light->board->color.g < 0.5f; };
    c.Frames(1);
    ASSERT_TRUE(light->Active() && boardRed()) << "the cycle should still be in its red phase";
    EXPECT_EQ(signal->Showing(), LightSignal::Shown::None);
    EXPECT_FALSE(c.Obj("HUD/Signal/Stop")->ActiveSelf());
    EXPECT_FALSE(c.Obj("HUD/EdgeTint")->ActiveSelf());
    EXPECT_FLOAT_EQ(music->Volume(), loud);
}

// ---- a clean screen -----------------------------------------------------------------------------

TEST(Content, TheLevelsScreenShowsOnlyUnderThePlayOverlay) {
    ContentEngine c("hud");
    ASSERT_TRUE(c.StartAtLevelOne());
    Canvas* hud = c.Obj("HUD")->GetComponent<Canvas>();
    ASSERT_NE(hud, nullptr);
    EXPECT_FALSE(hud->IsActiveAndEnabled()) << "the clock and the meters show on the main menu";
    c.Click("Menu/MainMenu/PlayButton");
    // With the overlay as it comes on.
    EXPECT_TRUE(c.RunUntil([&] { return hud->IsActiveAndEnabled(); }, 1.0))
        << "play page on: " << PageController::instance->PageIsOn(PageType::PlayPage);
    // Skipped as won: the win page comes on after its 2 s, and the screen goes with the overlay.
    c.Click("Menu/Play/SkipButton");
    ASSERT_TRUE(c.RunUntil([&] { return PageController::instance->PageIsOn(PageType::WiningPage); }, 5));
    c.Frames(1);
    EXPECT_FALSE(hud->IsActiveAndEnabled()) << "the clock shows under the win page";
}

TEST(Content, TheShopMarksTheWornAndOwnedSkinsAndAnswersATapItCannotPay) {
    ContentEngine c("marks");
    ASSERT_TRUE(c.StartAtLevelOne());
    c.Click("Menu/MainMenu/BottomTabs/ShopTab");
    c.Frames(2);
    const std::string items = "Menu/MainMenu/Store/Items/";
    auto item = [&](int k) { return c.Obj(items + "Item" + std::to_string(k))->GetComponent<Item>(); };
    auto shows = [&](int k, const char* mark) { return c.Obj(items + "Item" + std::to_string(k) + "/" + mark)->ActiveSelf(); };
    ShopMarks* marks = c.Only<ShopMarks>();
    ASSERT_NE(marks, nullptr);
    AudioSource* deny = c.Obj("Menu/Audio/Deny")->GetComponent<AudioSource>();
    AudioSource* bought = c.Obj("Menu/Audio/Purchase")->GetComponent<AudioSource>();

    // A first launch: the free starting skin is worn, and marked so.
    EXPECT_TRUE(shows(0, "Equipped"));
    EXPECT_FALSE(shows(0, "Owned"));
    EXPECT_EQ(item(0)->backGround->color, item(0)->unlockColor);
    for (int k = 1; k < 8; ++k) EXPECT_FALSE(shows(k, "Equipped") || shows(k, "Owned")) << k;
    // A tap on it chooses it again: no purchase, and nothing sounds like one.
    c.Click(items + "Item0");
    EXPECT_FALSE(bought->IsPlaying());
    EXPECT_FALSE(deny->IsPlaying());
    EXPECT_TRUE(shows(0, "Equipped"));

    // An empty wallet: the tap shakes the offer and sounds the refusal; the offer goes back to its place.
    const Vec3 home = item(1)->transform().LocalPosition();
    c.Click(items + "Item1");
    EXPECT_TRUE(marks->Shaking(1));
    EXPECT_TRUE(Plays(*deny, "deny.ogg"));
    EXPECT_FALSE(bought->IsPlaying());
    EXPECT_FALSE(item(1)->purchased);
    c.Frames(30);
    EXPECT_FALSE(marks->Shaking(1));
    EXPECT_NEAR(item(1)->transform().LocalPosition().x, home.x, 1e-3f);

    // With the coins, the tap buys: the purchase sound, the new skin worn, the old one owned.
    CoinsManager::instance->AddCoins(200);
    c.Frames(60);
    c.Click(items + "Item1");
    EXPECT_TRUE(item(1)->purchased);
    EXPECT_TRUE(Plays(*bought, "purchase.ogg"));
    EXPECT_FALSE(marks->Shaking(1));
    EXPECT_TRUE(shows(1, "Equipped"));
    EXPECT_FALSE(shows(1, "Owned"));
    EXPECT_FALSE(shows(0, "Equipped"));
    EXPECT_TRUE(shows(0, "Owned"));

    // What a mark or a price tag says is never drawn over: the marks sit on a badge without the
    // price tag's coin, and every text and icon on a tag stays clear of the others.
    const std::string tagged = items + "Item3/";
    const Sprite priced = c.Obj(tagged + "Price")->GetComponent<Image>()->sprite;
    for (const char* tag : {"Price", "Equipped", "Owned"}) {
        SCOPED_TRACE(tag);
        GameObject* badge = c.Obj(tagged + tag);
        ASSERT_NE(badge, nullptr);
        if (std::string(tag) != "Price") {
            EXPECT_NE(badge->GetComponent<Image>()->sprite, priced) << "the coin shows under it";
        }
        const Rect whole = badge->GetComponent<RectTransform>()->ScreenRect();
        std::vector<Rect> parts;
        for (int k = 0; k < badge->transform().ChildCount(); ++k)
            parts.push_back(badge->transform().GetChild(k)->gameObject().GetComponent<RectTransform>()->ScreenRect());
        for (size_t a = 0; a < parts.size(); ++a) {
            EXPECT_GE(parts[a].x, whole.x - 0.5f) << a;
            EXPECT_LE(parts[a].x + parts[a].width, whole.x + whole.width + 0.5f) << a;
            for (size_t b = a + 1; b < parts.size(); ++b)
                EXPECT_TRUE(parts[a].x + parts[a].width <= parts[b].x + 0.5f || parts[b].x + parts[b].width <= parts[a].x + 0.5f)
                    << a << " over " << b;
        }
    }
}

// Where the device vibrates: a pulse when the runner is shot, a pattern when the win page comes
// on; nothing at all once the player has switched vibration off in the settings.
TEST(Content, AShotPulsesAndAWinPlaysAPatternUnlessVibrationIsSwitchedOff) {
    FakeHaptics haptics;
    {
        ContentEngine c("haptics");
        ASSERT_TRUE(c.StartAtLevelOne());
        c.Click("Menu/MainMenu/PlayButton");
        ScriptedPointer::Of(c.engine)->Press(kRunPoint);
        ASSERT_TRUE(c.RunUntil([&] { return PageController::instance->PageIsOn(PageType::LosePage); }, 30));
        ScriptedPointer::Of(c.engine)->Release();
        EXPECT_EQ(haptics.played, (std::vector<std::vector<int>>{{120}}));
        c.Click("Menu/Lose/SkipButton");
        c.Click("Menu/Play/SkipButton");
        ASSERT_TRUE(c.RunUntil([&] { return PageController::instance->PageIsOn(PageType::WiningPage); }, 5));
        c.Frames(2);
        EXPECT_EQ(haptics.played, (std::vector<std::vector<int>>{{120}, {80, 60, 80, 60, 220}}));
    }
    haptics.played.clear();
    ContentEngine c("haptics-off");
    ASSERT_TRUE(c.StartAtLevelOne());
    c.Click("Menu/MainMenu/Settings/SettingsButton");
    c.Frames(30);
    c.Click("Menu/MainMenu/Settings/Vibration");
    ASSERT_FALSE(SettingsMenu::instance->Vibration());
    c.Click("Menu/MainMenu/PlayButton");
    c.Click("Menu/Play/SkipButton");
    ASSERT_TRUE(c.RunUntil([&] { return PageController::instance->PageIsOn(PageType::WiningPage); }, 5));
    c.Frames(2);
    EXPECT_TRUE(haptics.played.empty());
}

// The first menu shows which tab is open: the home tab chosen, the shop tab not; opening the shop
// and closing it again leaves the home tab chosen.
TEST(Content, TheTabsShowWhichIsOpen) {
    ContentEngine c("tabs");
    ASSERT_TRUE(c.StartAtLevelOne());
    const std::string tabs = "Menu/MainMenu/BottomTabs/";
    TapGroup* group = c.Obj("Menu/MainMenu/BottomTabs")->GetComponent<TapGroup>();
    ASSERT_NE(group, nullptr);
    auto colour = [&](const char* tab) { return c.Obj(tabs + tab)->GetComponent<Image>()->color; };
    auto expectOpen = [&](const char* open, const char* other) {
        EXPECT_EQ(colour(open), group->selectedColor) << open;
        EXPECT_EQ(colour(other), group->exitColor) << other;
    };
    expectOpen("HomeTab", "ShopTab");
    c.Click(tabs + "ShopTab");
    expectOpen("ShopTab", "HomeTab");
    c.Click("Menu/MainMenu/Store/CloseButton");
    expectOpen("HomeTab", "ShopTab");
    c.Click(tabs + "ShopTab");
    c.Click(tabs + "HomeTab");
    expectOpen("HomeTab", "ShopTab");
    EXPECT_FALSE(c.Obj("Menu/MainMenu/Store")->ActiveSelf());
}

// From a first start, level 1 skipped as won, up to the win page; `flight` is its reward's flight.
void SkipToTheWinPage(ContentEngine& c, RewardFlight*& flight) {
    ASSERT_TRUE(c.StartAtLevelOne());
    c.Click("Menu/MainMenu/PlayButton");
    c.Click("Menu/Play/SkipButton");
    ASSERT_TRUE(c.RunUntil([&] { return PageController::instance->PageIsOn(PageType::WiningPage); }, 5));
    flight = c.Only<RewardFlight>();
    ASSERT_NE(flight, nullptr);
}

// CONTINUE pressed while the reward's coins still fly: the wallet shows the stored count from then
// on, into the next level, and no coin of the page lands after it.
TEST(Content, ContinueDuringTheRewardsFlightLeavesTheWalletShowingTheStoredCount) {
    ContentEngine c("continue");
    RewardFlight* flight = nullptr;
    ASSERT_NO_FATAL_FAILURE(SkipToTheWinPage(c, flight));
    ASSERT_TRUE(c.RunUntil([&] { return flight->Landed() >= 2; }, 3));
    ASSERT_LT(flight->Landed(), flight->coins);
    c.Click("Menu/Win/ContinueButton");
    const std::string stored = std::to_string(c.engine.GetPrefs().GetInt("coins", -1));
    Text* wallet = c.Obj("Menu/Wallet/Text")->GetComponent<Text>();
    for (int f = 0; f < 240; ++f) {
        c.Frames(1);
        ASSERT_EQ(wallet->text, stored) << "frame " << f;
    }
    EXPECT_EQ(CoinsManager::instance->coinsText->text, stored);
}

TEST(Content, TheWinPagesRewardFliesIntoTheWalletTickingBothFiguresUp) {
    ContentEngine c("flight");
    RewardFlight* flight = nullptr;
    ASSERT_NO_FATAL_FAILURE(SkipToTheWinPage(c, flight));
    const int reward = c.Obj("Menu/Win")->GetComponent<WinPage>()->CollectedCoins();
    const int total = CoinsManager::GetCoins();
    ASSERT_GT(reward, 0);
    Text* count = c.Obj("Menu/Win/CoinsText")->GetComponent<Text>();
    Text* wallet = c.Obj("Menu/Wallet/Text")->GetComponent<Text>();
    AudioSource* tick = c.Obj("Menu/Audio/Tick")->GetComponent<AudioSource>();
    EXPECT_EQ(count->text, "0");
    EXPECT_EQ(wallet->text, std::to_string(total - reward));
    // Each figure only ever rises, with a tick per landing, and ends on the reward and the total.
    int shown = 0, ticks = 0;
    bool wasTicking = false;
    for (int f = 0; f < 150; ++f) {
        c.engine.Frame(kDt);
        const int now = std::stoi(count->text);
        EXPECT_GE(now, shown);
        EXPECT_EQ(std::stoi(wallet->text), total - reward + now);
        shown = now;
        ticks += tick->IsPlaying() && (!wasTicking || tick->Time() < 1.5 * kDt);
        wasTicking = tick->IsPlaying();
    }
    EXPECT_EQ(flight->Landed(), flight->coins);
    EXPECT_EQ(count->text, std::to_string(reward));
    EXPECT_EQ(wallet->text, std::to_string(total));
    EXPECT_GE(ticks, flight->coins / 2);
}

}  // namespace
