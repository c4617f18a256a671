#include "game/level/LevelManager.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "engine/animation/Tween.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/render/Debug.h"
#include "engine/render/Rendering.h"
#include "engine/scene/Registry.h"
#include "game/contestants/Characters.h"
#include "game/contestants/CharactersManager.h"
#include "game/level/GameController.h"
#include "game/level/Killer.h"
#include "game/player/PlayerControlle.h"

using namespace Platform;

namespace {
constexpr Color kGreen{0.f, 1.f, 0.f, 1.f};
constexpr Color kRed{1.f, 0.f, 0.f, 1.f};
constexpr Color kYellow{1.f, 0.92156863f, 0.015686275f, 1.f};
// Half of a board flip: the holder shrinks to nothing in this time and grows back in the same.
constexpr float kFlipHalf = 0.2f;
// How long a red phase shows before the runner is watched.
constexpr float kGrace = 1.f;
}  // namespace

void LevelManager::ActiveLevel(bool _active) { Active(_active); }

void LevelManager::Start() {
    GreenLight(false);
    counter = 0.f;
    timeHolder = greenLightTime;
    light = LightState::Green;
    if (GameController::instance) player = GameController::instance->player;
}

void LevelManager::Update() {
    if (!Active()) return;
    counter += Time::DeltaTime();
    if (counter >= timeHolder) {
        StartBoardFlip();
        // Counted anew when the flip starts, so a phase is measured from one flip's start to the
        // next; the part of the frame past the phase's end counts toward the next phase, so
        // phases keep their length whatever the frame's length.
        counter = std::max(0.f, counter - timeHolder);
    }
}

void LevelManager::StartBoardFlip() {
    Transform* holder = boardHolder.GetTransform();
    if (!holder) return;
    Tweens::Scale(*holder, Vec3(0.f), kFlipHalf)
        .SetEase(Ease::InOutSine)
        .SetLoops(2, LoopType::Yoyo)
        .OnStepComplete([self = Ref<LevelManager>(this)] {
            if (self) self->ShowTurnedBoard();
        })
        .OnComplete([self = Ref<LevelManager>(this)] {
            if (self) self->SwitchPhase();
        });
}

void LevelManager::ShowTurnedBoard() {
    // The flip toward red reads at its turn: the lamp grows back red, a little earlier warning than
    // the phase switch, which brings the words. The flip back to green keeps the lamp red until it
    // ends: the runner is watched until then, and a green lamp must never be one that still shoots.
    if (light == LightState::Green && board && !m_TimeIsUp) board->color = kRed;
}

void LevelManager::ShowBoard(const Color& colour, const char* words) {
    if (m_TimeIsUp) return;
    if (board) board->color = colour;
    if (text) text->text = words;
}

void LevelManager::SwitchPhase() {
    if (light == LightState::Red) {
        GreenLight(false);
        if (CharactersManager::instance) CharactersManager::instance->ActiveCharacters(true);
    } else {
        StartSequence(RedLight());
    }
}

void LevelManager::GreenLight(bool /*_activeCharacters*/) {
    timeHolder = greenLightTime;
    light = LightState::Green;
    ShowBoard(kGreen, "GREEN LIGHT");
}

Sequence LevelManager::RedLight() {
    timeHolder = redLightTime;
    ShowBoard(kRed, "RED LIGHT");
    KillCharacters();
    // The runner gets a moment to stop before it is watched.
    co_await WaitSeconds{kGrace};
    light = LightState::Red;
}

void LevelManager::KillCharacters() {
    if (!CharactersManager::instance) return;
    for (auto& picked : CharactersManager::instance->StopCharacers()) killer->Kill(picked);
}

void LevelManager::FixedUpdate() {
    if (light == LightState::Red) CheckMovment();
}

void LevelManager::CheckMovment() {
    if (!player || !player->IsMoving()) return;
    // The loss makes the runner limp at once, so it is not caught again in the next step.
    if (GameController::instance) GameController::instance->OnPlayerLose();
    killer->Kill(&player->transform());
}

void LevelManager::TimeUp(Transform* /*_player*/) {
    Active(false);
    ShowBoard(kYellow, "TIME UP");
    m_TimeIsUp = true;
    if (!CharactersManager::instance) return;
    const Vec3 here = transform().Position();
    for (auto& contestant : CharactersManager::instance->GetAllCharacters()) {
        if (glm::distance(contestant->transform().Position(), here) > killDistance) killer->Kill(contestant);
    }
}

void LevelManager::OnDrawGizmos() {
    const Vec3 p = transform().Position();
    Debug::DrawLine(p + Vec3(0.f, 0.5f, 0.f), p - Vec3(0.f, 0.f, killDistance), Color(1.f, 0.f, 0.f, 1.f));
}

SG_REGISTER_COMPONENT(LevelManager, [](auto& t) {
    Registry::Enum<LightState>({{"Green", LightState::Green}, {"Red", LightState::Red}});
    t.Required("killer", &LevelManager::killer);
    t.Field("greenLightTime", &LevelManager::greenLightTime);
    t.Field("redLightTime", &LevelManager::redLightTime);
    t.Field("killDistance", &LevelManager::killDistance);
    t.Field("text", &LevelManager::text);
    t.Field("board", &LevelManager::board);
    t.Field("boardHolder", &LevelManager::boardHolder);
    t.Op("ActiveLevel", &LevelManager::ActiveLevel);
    t.Op("TimeUp", static_cast<void (LevelManager::*)()>(&LevelManager::TimeUp));
});
