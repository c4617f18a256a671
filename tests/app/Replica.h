#pragma once
// The shipped game played headless in the test's own process, as the executable plays it with the
// same seed, the same 540 x 960 screen and 1/60 s frames: the tests that look at real frames ask it
// when a state is on and where each thing lies on the screen, so that what they look for comes
// from the game's own layout and never from numbers guessed off a picture.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Pictures.h"
#include "app/Bot.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/input/Input.h"
#include "engine/render/Rendering.h"
#include "engine/scene/SceneData.h"
#include "engine/store/Prefs.h"
#include "engine/ui/UI.h"
#include "game/framework/data/Key.h"
#include "game/level/LevelManager.h"

namespace Pictures {

inline Rgb ToRgb(const Platform::Color& c) {
    return {static_cast<int>(c.r * 255.f + .5f), static_cast<int>(c.g * 255.f + .5f),
            static_cast<int>(c.b * 255.f + .5f)};
}

class Replica {
public:
    // The game from start-up with `seed`, the win bot playing when `bot`; `level` is the build
    // index of the level the store says comes next (as a store left by earlier wins would).
    Replica(uint64_t seed, bool bot, int level = 1) {
        using namespace Platform;
        Log::Console(false);
        Random::Seed(seed);
        if (level != 1) m_engine.GetPrefs().SetInt(Key::NextLevel, level);
        // The pointer a test clicks with; the bot takes the same one.
        m_engine.InstallInput(std::make_unique<InputSystem>(std::make_unique<ScriptedPointer>()));
        m_engine.SetSceneLibrary(SceneLibrary::Open(SG_ASSETS));
        m_engine.LoadSceneNow(0);
        if (bot) StopGo::Bot::Attach(m_engine, StopGo::BotKind::Win, 0, nullptr);
    }
    ~Replica() { Platform::Log::Console(true); }
    Replica(const Replica&) = delete;
    Replica& operator=(const Replica&) = delete;

    Platform::Engine& engine() { return m_engine; }
    long Frames() const { return m_frames; }
    double Seconds() const { return static_cast<double>(m_frames) / 60.0; }

    void PlayTo(long frame) {
        while (m_frames < frame) Step();
    }
    // Plays until `done` holds after a frame; false when it has not within `limit` frames.
    template <class F>
    bool PlayUntil(F done, long limit) {
        while (m_frames < limit) {
            Step();
            if (done()) return true;
        }
        return false;
    }

    // Plays until the level's light cycle runs (the bot has pressed play); null when it has not
    // within `limit` frames.
    LevelManager* PlayUntilTheLightRuns(long limit) {
        LevelManager* light = nullptr;
        const bool runs = PlayUntil(
            [&] {
                light = m_engine.FindObjectOfType<LevelManager>();
                return light && light->Active();
            },
            limit);
        return runs ? light : nullptr;
    }

    // A UI object (a path of names from a root) as it lies in the picture.
    Box UiBox(const std::string& path) const {
        using namespace Platform;
        RectTransform* rt = UiRect(path);
        if (!rt) {
            ADD_FAILURE() << "no UI object " << path;
            return {};
        }
        const Rect r = rt->ScreenRect();
        const int h = Screen::Height();
        return {static_cast<int>(r.x), h - static_cast<int>(r.y + r.height), static_cast<int>(r.x + r.width),
                h - static_cast<int>(r.y)};
    }
    // A click at the middle of a UI object, pressed in the next frame and released in the one after.
    void Click(const std::string& path) {
        using namespace Platform;
        if (RectTransform* rt = UiRect(path)) ScriptedPointer::Of(m_engine)->Click(rt->ScreenRect().Center());
        else ADD_FAILURE() << "no UI object " << path;
    }
    // Whether a press at `point` (picture pixels) would reach no button or other pressable thing.
    bool Free(int x, int y) {
        using namespace Platform;
        EventSystem* events = EventSystem::Of(m_engine);
        GameObject* hit = events ? events->Raycast(Vec2(x, Screen::Height() - y)) : nullptr;
        return !FindHandlerInParents<IPointerClickHandler>(hit) && !FindHandlerInParents<IPointerDownHandler>(hit);
    }

    // The part [lo, hi] of an object's local space as it lies in the picture, bent down with the
    // distance as the renderer bends the world.
    Box WorldBox(const Platform::Transform& t, Platform::Vec3 lo, Platform::Vec3 hi) const {
        using namespace Platform;
        const Camera* camera = Camera::Main();
        if (!camera) {
            ADD_FAILURE() << "no main camera";
            return {};
        }
        const Vec4 curvature = Shader::GetGlobalVector(Shader::PropertyToID("_Curvature"));
        const float distance = Shader::GetGlobalFloat(Shader::PropertyToID("_Distance"));
        const Vec3 eye = camera->transform().Position();
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (int corner = 0; corner < 8; ++corner) {
            Vec3 w = t.TransformPoint({corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z});
            const float d = std::max(w.z - eye.z - distance, 0.f);
            w.x -= curvature.x * d * d;
            w.y -= curvature.y * d * d;
            const Vec3 s = camera->WorldToScreenPoint(w);
            x0 = std::min(x0, s.x);
            x1 = std::max(x1, s.x);
            y0 = std::min(y0, static_cast<float>(Screen::Height()) - s.y);
            y1 = std::max(y1, static_cast<float>(Screen::Height()) - s.y);
        }
        return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(std::ceil(x1)),
                static_cast<int>(std::ceil(y1))};
    }

    // The runner's skin `k` (its torso box), and its colour.
    const Platform::Transform* Skin(int k) const {
        Platform::GameObject* runner = m_engine.FindWithTag("Player");
        return runner ? runner->transform().Find("Armature/Spine/Skins/Skin" + std::to_string(k)) : nullptr;
    }
    Rgb SkinColour(int k) const {
        const Platform::Transform* skin = Skin(k);
        const auto* mesh = skin ? skin->gameObject().GetComponent<Platform::MeshRenderer>() : nullptr;
        return mesh ? ToRgb(mesh->color) : Rgb{0, 0, 0};
    }
    // The back of the runner's torso above the skin's trim: the camera is behind the runner.
    Box RunnerBack() const {
        const Platform::Transform* skin = Skin(0);
        if (!skin) {
            ADD_FAILURE() << "no runner skin";
            return {};
        }
        return WorldBox(*skin, {-0.35f, -0.05f, -0.5f}, {0.35f, 0.45f, -0.5f});
    }

    // An object by a path of names from a root ("Menu/Win/Title"), or null.
    Platform::Transform* Find(const std::string& path) const {
        const size_t slash = path.find('/');
        Platform::GameObject* root = m_engine.Find(path.substr(0, slash));
        if (!root || slash == std::string::npos) return root ? &root->transform() : nullptr;
        return root->transform().Find(path.substr(slash + 1));
    }
    template <class C>
    C* Get(const std::string& path) const {
        Platform::Transform* t = Find(path);
        return t ? t->gameObject().GetComponent<C>() : nullptr;
    }

private:
    Platform::RectTransform* UiRect(const std::string& path) const { return Get<Platform::RectTransform>(path); }
    void Step() {
        m_engine.Frame(1.0 / 60.0);
        ++m_frames;
    }
    Platform::Engine m_engine;
    long m_frames = 0;
};

// Whether the page `name` under the menu canvas is showing.
inline bool PageShowing(Platform::Engine& engine, const char* name) {
    Platform::GameObject* menu = engine.Find("Menu");
    Platform::Transform* page = menu ? menu->transform().Find(name) : nullptr;
    return page && page->gameObject().ActiveInHierarchy();
}

}  // namespace Pictures
