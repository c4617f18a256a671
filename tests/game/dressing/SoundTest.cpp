// What the player hears, in the shipped game played headless through the real frame loop (the
// null audio output keeps every source's play state and volume): the runner's footsteps follow the
// finger to the frame, a skid marks a release, the energy item, the knock-down and the trip are
// heard and the energy meter fills; the hazards keep quiet while no level is in play (the menus,
// the lose and the win page) and are turned down while the red sting plays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Replica.h"
#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "game/contestants/Characters.h"
#include "game/dressing/LightSignal.h"
#include "game/dressing/RunnerFeedback.h"
#include "game/hazards/HazardSound.h"
#include "game/level/Killer.h"
#include "game/level/LevelManager.h"
#include "game/player/PlayerControlle.h"
#include "game/player/PlayerMovment.h"
#include "game/player/SpeedController.h"
#include "game/timers/Timer.h"

using namespace Platform;
using Pictures::PageShowing;
using Pictures::Replica;

namespace {

constexpr uint64_t kSeed = 7;
// The main menu is up and pressable by then (the first load's loading page holds 2 s, then takes
// 0.5 s to go off).
constexpr long kMenuFrames = 4 * 60;

// The hazards' voices now sounding, and whether any hazard had a voice at all.
struct Voices {
    int present = 0;
    std::vector<const HazardSound*> playing;
};
Voices HazardVoices(Engine& engine) {
    Voices v;
    for (const HazardSound* h : engine.FindObjectsOfType<HazardSound>()) {
        ++v.present;
        if (const AudioSource* s = h->source.Get(); s && s->IsPlaying()) v.playing.push_back(h);
    }
    return v;
}

bool BulletFlying(Engine& engine) {
    for (GameObject* r : engine.Roots())
        if (r->CompareTag("bullet")) return true;
    return false;
}

// A point on the course clear of every button, for the finger that runs the runner.
Vec2 FreePoint(Replica& game) {
    for (int y = 300; y < 900; y += 20)
        if (game.Free(270, y)) return Vec2(270.f, static_cast<float>(Screen::Height() - y));
    ADD_FAILURE() << "no free point on the play screen";
    return Vec2(270.f, 480.f);
}

void PressPlay(Replica& game) {
    game.PlayTo(kMenuFrames);
    game.Click("Menu/MainMenu/PlayButton");
    ASSERT_TRUE(game.PlayUntilTheLightRuns(game.Frames() + 60)) << "the play button did not start the level";
}

// Plays `seconds` and asks `check` after every frame.
template <class F>
void PlayFor(Replica& game, double seconds, F check) {
    const long end = game.Frames() + static_cast<long>(seconds * 60.0);
    while (game.Frames() < end) {
        game.PlayTo(game.Frames() + 1);
        check();
    }
}

}  // namespace

TEST(SoundTest, TheRunnerIsHeardAsItRunsStopsTakesEnergyFallsAndTrips) {
    Replica game(kSeed, false);
    PressPlay(game);
    GameObject* runnerObject = game.engine().FindWithTag("Player");
    ASSERT_NE(runnerObject, nullptr);
    auto* feedback = runnerObject->GetComponent<RunnerFeedback>();
    auto* move = runnerObject->GetComponent<PlayerMovment>();
    ASSERT_TRUE(feedback && move && SpeedController::instance);
    AudioSource* steps = feedback->footsteps.Get();
    AudioSource* skid = feedback->skid.Get();
    ASSERT_TRUE(steps && skid && feedback->energySound && feedback->knockDownSound && feedback->tripSound);
    ASSERT_TRUE(steps->loop);
    auto& pointer = *ScriptedPointer::Of(game.engine());
    const Vec2 finger = FreePoint(game);

    // Held from a standstill: the footsteps start in the first frame the runner moves and go on
    // with it; nothing else sounds on the way to the first energy item in the middle lane, which
    // fills the meter one step.
    pointer.Press(finger);
    bool tookEnergy = false;
    PlayFor(game, 4.9, [&] {
        EXPECT_EQ(steps->IsPlaying(), move->isMoving) << "frame " << game.Frames();
        EXPECT_FALSE(skid->IsPlaying());
        tookEnergy = tookEnergy || feedback->energySound->IsPlaying();
    });
    EXPECT_TRUE(move->isMoving);
    EXPECT_TRUE(tookEnergy) << "runner at z " << runnerObject->transform().Position().z;
    // The game held still under the finger: silent feet, no skid; time runs again, steps again.
    Time::TimeScale(0.f);
    game.PlayTo(game.Frames() + 1);
    EXPECT_FALSE(steps->IsPlaying());
    EXPECT_FALSE(skid->IsPlaying());
    Time::TimeScale(1.f);
    game.PlayTo(game.Frames() + 1);
    EXPECT_TRUE(steps->IsPlaying());
    EXPECT_FLOAT_EQ(SpeedController::instance->speed, 1.f / SpeedController::instance->energyCount);

    // Let go (the board has just turned red): silent feet in that very frame, and a skid.
    pointer.Release();
    game.PlayTo(game.Frames() + 1);
    EXPECT_FALSE(move->isMoving);
    EXPECT_FALSE(steps->IsPlaying());
    EXPECT_TRUE(skid->IsPlaying());

    // Green again: run into an obstacle (the first, off the middle lane). The fall has its thud and
    // no skid, though the runner stops.
    LevelManager* light = game.engine().FindObjectOfType<LevelManager>();
    ASSERT_TRUE(game.PlayUntil([&] { return light->light == LightState::Green && light->board->color.g > 0.5f; },
                               game.Frames() + 4 * 60));
    game.PlayTo(game.Frames() + 20);
    const Transform* obstacle = game.Find("Hazards/Obstacle1");
    ASSERT_NE(obstacle, nullptr);
    const Vec3 at = obstacle->Position();
    runnerObject->transform().Position(Vec3(at.x, 0.f, at.z - 1.5f));
    runnerObject->transform().EulerAngles(Vec3(0.f));
    pointer.Press(finger);
    bool knocked = false;
    PlayFor(game, 1.0, [&] {
        knocked = knocked || feedback->knockDownSound->IsPlaying();
        EXPECT_FALSE(skid->IsPlaying()) << "frame " << game.Frames();
    });
    EXPECT_TRUE(knocked);
    EXPECT_FALSE(steps->IsPlaying());
    pointer.Release();

    // Up again, a walking student under the runner's feet: the trip.
    auto* control = runnerObject->GetComponent<PlayerControlle>();
    ASSERT_TRUE(game.PlayUntil([&] { return control->Active(); }, game.Frames() + 3 * 60));
    const Transform* student = game.Find("Hazards/Student1");
    ASSERT_NE(student, nullptr);
    EXPECT_FALSE(feedback->tripSound->IsPlaying());
    runnerObject->transform().Position(student->Position());
    bool tripped = false;
    PlayFor(game, 0.3, [&] { tripped = tripped || feedback->tripSound->IsPlaying(); });
    EXPECT_TRUE(tripped);
}

// The menus of level 2 (a cannon beside its course), play, a loss and its lose page; the clock
// running out; a win and its page.
TEST(SoundTest, HazardsAreSilentWhileNoLevelIsInPlayAndDuckUnderTheSting) {
    {
        Replica game(kSeed, false, 2);
        // The main menu over the level: the cannon fires away, unheard.
        bool ballFlew = false;
        PlayFor(game, 8.0, [&] {
            const Voices v = HazardVoices(game.engine());
            EXPECT_TRUE(v.playing.empty()) << "frame " << game.Frames();
            ballFlew = ballFlew || game.engine().Find("Ball") != nullptr;
        });
        EXPECT_TRUE(ballFlew) << "the cannon never fired under the menu";

        PressPlay(game);
        // In play: the gunshots are heard; while the sting plays every hazard keeps a quarter.
        const LightSignal* signal = LightSignal::instance.Get();
        ASSERT_TRUE(signal && signal->sting);
        Killer* killer = game.engine().FindObjectOfType<Killer>();
        ASSERT_NE(killer, nullptr);
        // A sting's end is known to the mix one frame late: the frame after it is left out.
        bool heard = false, shotUnderSting = false, stingBefore = false;
        PlayFor(game, 6.0, [&] {
            const bool sting = signal->sting->IsPlaying(), settled = !sting && !stingBefore;
            stingBefore = sting;
            if (sting && !shotUnderSting) {
                // A shot fired the moment the sting begins.
                shotUnderSting = true;
                killer->Kill(&game.engine().FindObjectsOfType<Characters>().front()->transform());
                return;
            }
            for (const HazardSound* h : HazardVoices(game.engine()).playing) {
                const float v = h->source->Volume();
                if (sting) {
                    EXPECT_LE(v, h->volume * signal->hazardDuck + 1e-4f) << h->gameObject().Name();
                }
                if (settled && h->gameObject().CompareTag("bullet")) {
                    EXPECT_FLOAT_EQ(v, h->volume);
                    heard = true;
                }
            }
        });
        EXPECT_TRUE(shotUnderSting);
        EXPECT_TRUE(heard);
        // Each flip of the board is heard as it begins.
        AudioSource* flip = signal->flipSound.Get();
        const Transform* holder = game.engine().FindObjectOfType<LevelManager>()->boardHolder.GetTransform();
        ASSERT_TRUE(flip && holder);
        ASSERT_TRUE(game.PlayUntil([&] { return holder->LocalScale().y < 0.999f; }, game.Frames() + 8 * 60));
        EXPECT_TRUE(flip->IsPlaying());

        // Held through red: caught, then the lose page. Under it the course keeps quiet, though
        // its cannon fires and the board goes on shooting.
        auto& pointer = *ScriptedPointer::Of(game.engine());
        pointer.Press(FreePoint(game));
        ASSERT_TRUE(game.PlayUntil([&] { return PageShowing(game.engine(), "Lose"); }, game.Frames() + 15 * 60));
        pointer.Release();
        bool ballFlew2 = false, bullet = false, flipped = false;
        PlayFor(game, 8.0, [&] {
            EXPECT_TRUE(HazardVoices(game.engine()).playing.empty()) << "frame " << game.Frames();
            EXPECT_FALSE(flip->IsPlaying()) << "frame " << game.Frames();
            ballFlew2 = ballFlew2 || game.engine().Find("Ball") != nullptr;
            bullet = bullet || BulletFlying(game.engine());
            flipped = flipped || holder->LocalScale().y < 0.999f;
        });
        EXPECT_TRUE(ballFlew2 && bullet && flipped);
    }
    {
        // The clock runs out on a runner that never moved: the time-up's shots at the crowd are
        // heard, until the lose page comes. On a level whose clock is tight enough that some of
        // the crowd is still on the course then (on the first levels all of it has finished).
        Replica game(kSeed, false, 7);
        PressPlay(game);
        const Timer* clock = game.engine().FindObjectOfType<Timer>();
        ASSERT_NE(clock, nullptr);
        ASSERT_TRUE(game.PlayUntil([&] { return clock->countdownOver; }, game.Frames() + 90 * 60));
        bool shotHeard = false;
        ASSERT_TRUE(game.PlayUntil(
            [&] {
                for (const HazardSound* h : HazardVoices(game.engine()).playing)
                    shotHeard = shotHeard || (h->gameObject().CompareTag("bullet") && h->source->Volume() > 0.f);
                return PageShowing(game.engine(), "Lose");
            },
            game.Frames() + 5 * 60));
        EXPECT_TRUE(shotHeard);
    }
    {
        // Won (the play page's skip button): under the win page the board's guns shoot on, unheard.
        Replica game(kSeed, false);
        PressPlay(game);
        game.Click("Menu/Play/SkipButton");
        ASSERT_TRUE(game.PlayUntil([&] { return PageShowing(game.engine(), "Win"); }, game.Frames() + 5 * 60));
        bool bullet = false;
        PlayFor(game, 10.0, [&] {
            EXPECT_TRUE(HazardVoices(game.engine()).playing.empty()) << "frame " << game.Frames();
            bullet = bullet || BulletFlying(game.engine());
        });
        EXPECT_TRUE(PageShowing(game.engine(), "Win"));
        EXPECT_TRUE(bullet) << "no shot under the win page";
    }
}

// Level 3's flame gun beside the course: its roar plays while it burns, heard from near it and not
// from the start line, and stops while the game is held still.
TEST(SoundTest, AFlameRoarsWhileItBurnsAsTheRunnerComesNear) {
    Replica game(kSeed, false, 3);
    PressPlay(game);
    const Transform* flameAt = game.Find("Hazards/FlameGun1/Flame");
    ASSERT_NE(flameAt, nullptr);
    const HazardSound* roar = flameAt->gameObject().GetComponent<HazardSound>();
    ASSERT_TRUE(roar && roar->source && roar->source->loop);
    const AudioSource& source = *roar->source;
    Transform& runner = game.engine().FindWithTag("Player")->transform();
    const LightSignal* signal = LightSignal::instance.Get();
    ASSERT_TRUE(signal && signal->sting);

    // From afar it plays while burning, unheard; from beside the flame it is heard; paused, silent.
    for (const bool near : {false, true}) {
        SCOPED_TRACE(near ? "near" : "far");
        if (near) runner.Position(Vec3(0.f, 0.f, flameAt->Position().z));
        bool burnt = false, paused = false, loud = false;
        PlayFor(game, 4.0, [&] {
            const bool burning = flameAt->gameObject().ActiveInHierarchy();
            burnt = burnt || burning;
            paused = paused || !burning;
            EXPECT_EQ(source.IsPlaying(), burning) << "frame " << game.Frames();
            if (!near && source.IsPlaying()) {
                EXPECT_EQ(source.Volume(), 0.f) << "frame " << game.Frames();
            }
            loud = loud || (burning && !signal->sting->IsPlaying() && source.Volume() > 0.8f * roar->volume);
        });
        EXPECT_TRUE(burnt && paused);
        EXPECT_EQ(loud, near);
    }
    ASSERT_TRUE(game.PlayUntil([&] { return source.IsPlaying(); }, game.Frames() + 4 * 60));
    Time::TimeScale(0.f);
    game.PlayTo(game.Frames() + 1);
    EXPECT_FALSE(source.IsPlaying());
    Time::TimeScale(1.f);
}
