#include "app/Ghost.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Rendering.h"
#include "game/ghost/GhostRunner.h"

using namespace Platform;

namespace StopGo {

// The ghost of the best run: a surviving holder and, under it, the see-through runner it moves.
GhostRunner& AttachGhost(Engine& engine, const std::filesystem::path& folder) {
    GameObject& holder = engine.CreateObject("GhostRunner");
    engine.DontDestroyOnLoad(&holder);
    GameObject& ghost = engine.CreateObject("Ghost", &holder);
    ghost.transform().LocalScale(Vec3(0.7f, 1.8f, 0.7f));
    auto* mesh = ghost.AddComponent<MeshRenderer>();
    mesh->mesh = PrimitiveMesh::Capsule;
    mesh->color = Color(0.55f, 0.8f, 1.f, 1.f);
    GhostRunner& runner = *holder.AddComponent<GhostRunner>();
    runner.Setup(folder, ghost);
    return runner;
}

}  // namespace StopGo
