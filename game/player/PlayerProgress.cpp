#include "game/player/PlayerProgress.h"

#include <glm/geometric.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Objects.h"
#include "engine/scene/Registry.h"
#include "engine/ui/Graphics.h"
#include "game/player/PlayerControlle.h"

using namespace Platform;

namespace {
// The bar moves to the next segment this far before the runner is a whole segment away.
constexpr float kSegmentSlack = 1.f;
}  // namespace

float PlayerProgress::PointDistance(int a, int b) const {
    const GameObject* pa = progressPoint[a].Get();
    const GameObject* pb = progressPoint[b].Get();
    if (!pa || !pb) return 0.f;
    return glm::distance(pa->transform().Position(), pb->transform().Position());
}

void PlayerProgress::Start() {
    const int n = static_cast<int>(progressPoint.size());
    for (int i = 0; i + 1 < n; ++i) levelDistance += PointDistance(i, i + 1);
    if (PlayerControlle* p = Object::FindObjectOfType<PlayerControlle>()) player = &p->gameObject();
    if (counter < n - 1) nextLastPointDis = PointDistance(counter, counter + 1);
}

void PlayerProgress::Update() {
    // Also false for a chain too short to have a length: the bar keeps its authored fill.
    if (!(lastPointDis < levelDistance)) return;
    const GameObject* runner = player.Get();
    if (!runner) return;
    const int n = static_cast<int>(progressPoint.size());

    if (counter < n)
        if (const GameObject* point = progressPoint[counter].Get())
            lastPointDis = glm::distance(runner->transform().Position(), point->transform().Position());

    // Straight-line distance from the waypoint, not distance along the course.
    if (nextLastPointDis - lastPointDis < kSegmentSlack) {
        distance += nextLastPointDis;
        ++counter;
        if (counter < n - 1) nextLastPointDis = PointDistance(counter, counter + 1);
    }

    if (Image* bar = progressBar.Get()) bar->FillAmount((distance + lastPointDis) / levelDistance);
}

SG_REGISTER_COMPONENT(PlayerProgress, [](auto& t) {
    t.Field("progressBar", &PlayerProgress::progressBar);
    t.Field("progressPoint", &PlayerProgress::progressPoint);
});
