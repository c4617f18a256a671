#include "game/ghost/GhostRunner.h"

#include "engine/core/Time.h"
#include "engine/core/Objects.h"
#include "engine/scene/Scenes.h"
#include "engine/store/Prefs.h"
#include "engine/core/GameObject.h"
#include "engine/render/Rendering.h"
#include "game/player/PlayerControlle.h"

using namespace Platform;

Ref<GhostRunner> GhostRunner::s_live;

void GhostRunner::ShowGhost(bool show) {
    GhostRunner* r = s_live.Get();
    if (!r) return;
    r->m_show = show && r->m_best;
    GameObject* g = r->m_ghost.Get();
    if (!g) return;
    // Back only while its run lasts (LateUpdate puts it where it is now).
    if (!r->m_show) g->SetActive(false);
    else if (r->m_playing && r->m_time <= r->m_best->seconds + 1.f) g->SetActive(true);
}

void GhostRunner::Setup(std::filesystem::path folder, GameObject& ghost) {
    s_live = this;
    m_folder = std::move(folder);
    m_ghost = &ghost;
    // A runner's outline, see-through, casting no shadow; no collider: nothing meets it.
    if (auto* mesh = ghost.GetComponent<MeshRenderer>()) {
        mesh->color.a = kAlpha;
        mesh->castShadows = false;
    }
    ghost.SetActive(false);
    const Ref<GhostRunner> self(this);
    m_listener = SceneManager::SceneLoaded().Add([self](Scene s) {
        if (GhostRunner* r = self.Get()) r->SceneLoaded(s.buildIndex);
    });
}

void GhostRunner::OnDestroy() {
    if (m_listener) SceneManager::SceneLoaded().Remove(m_listener);
    m_listener = 0;
}

void GhostRunner::SceneLoaded(int scene) {
    m_scene = scene;
    m_playing = m_over = false;
    m_time = 0.f;
    m_runner = Object::FindObjectOfType<PlayerControlle>();
    m_best.reset();
    m_show = false;
    if (GameObject* g = m_ghost.Get()) g->SetActive(false);
    if (scene < 1 || !m_runner) return;
    m_best = GhostTrack::Load(m_folder, scene);
    m_run = GhostTrack{};
    m_run.scene = scene;
    // Room for the longest run kept: noting the way allocates nothing while the level runs.
    m_run.samples.reserve(GhostTrack::kMaxSamples);
    const Ref<GhostRunner> self(this);
    m_runner->finished.Add([self] {
        if (GhostRunner* g = self.Get()) g->Won();
    });
    m_show = m_best && Prefs::GetInt(kShowKey, 1) != 0;
}

void GhostRunner::LateUpdate() {
    PlayerControlle* runner = m_runner.Get();
    if (!runner) return;
    if (!m_playing) {
        if (!runner->Active()) return;
        m_playing = true;
        if (GameObject* g = m_ghost.Get(); g && m_show) g->SetActive(true);
    } else {
        m_time += Time::DeltaTime();
    }
    if (!m_over) {
        // The way so far, a sample a step.
        while (m_run.samples.size() < GhostTrack::kMaxSamples &&
               static_cast<float>(m_run.samples.size()) * m_run.step <= m_time + 1e-6f) {
            const Transform& t = runner->transform();
            m_run.samples.push_back({t.Position(), t.EulerAngles().y});
        }
        if (runner->OutOfPlay()) m_over = true;  // lost (a win has ended the run already)
    }
    GameObject* g = m_ghost.Get();
    if (!g || !m_show || !g->ActiveSelf()) return;
    const GhostSample s = m_best->At(m_time);
    g->transform().Position(s.position + Vec3(0.f, 0.9f, 0.f));  // standing where the runner's feet were
    g->transform().EulerAngles(Vec3(0.f, s.yaw, 0.f));
    // The ghost's run ends at its win; a second later it is gone.
    if (m_time > m_best->seconds + 1.f) g->SetActive(false);
}

void GhostRunner::Won() {
    if (m_over || !m_playing) return;
    m_over = true;
    m_run.seconds = m_time;
    if (m_run.samples.size() >= GhostTrack::kMaxSamples) return;  // longer than any track kept
    if (m_best && m_best->seconds <= m_run.seconds) return;
    if (m_run.Save(m_folder)) m_best = m_run;
}
