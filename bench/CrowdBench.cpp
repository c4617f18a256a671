// The game's cost as its crowd grows far past the shipped levels': the first level with its crowd
// of contestants brought to 15 (as shipped), 60, 600 and 3,000, built as scene data (rows of the
// level's eight columns, further and further back, the ground extended under them) and played
// headless.
//
//   BM_CrowdLevelLoad   loading the level and its frames up to its first physics step: every
//                       object made, every body and joint entering the physics world. Counts the
//                       bodies built into Bullet's world and taken out again; "vs_600" is the
//                       load's time over that of the 600-contestant load of the same run.
//   BM_CrowdLevelFrame  a frame of the started level with the runner held running, with the
//                       per-contestant CPU time ("us_per_contestant"); "vs_600" is that over
//                       the 600-contestant frame's of the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/Bot.h"
#include "game/contestants/CharactersManager.h"
#include "game/level/GameController.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/store/Prefs.h"
#include "engine/core/Random.h"
#include "engine/scene/SceneData.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrame = 1.0 / 60.0;
constexpr int kLevel = 1;  // Level1's build index

// The shipped assets with Level1's crowd brought to `contestants`: a folder of links to the
// shipped files but for the rewritten scene; removed with it.
class CrowdAssets {
public:
    explicit CrowdAssets(int contestants) {
        const fs::path shipped = SG_ASSETS;
        m_dir = fs::temp_directory_path() / ("stopgo-crowd-" + std::to_string(::getpid()) + "-" + std::to_string(contestants));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "scenes");
        for (const fs::directory_entry& e : fs::directory_iterator(shipped))
            if (e.path().filename() != "scenes") fs::create_directory_symlink(e.path(), m_dir / e.path().filename());
        for (const fs::directory_entry& e : fs::directory_iterator(shipped / "scenes"))
            if (e.path().filename() != "Level1.json") fs::create_symlink(e.path(), m_dir / "scenes" / e.path().filename());

        nlohmann::json level = nlohmann::json::parse(std::ifstream(shipped / "scenes/Level1.json"));
        const float depth = 1.5f * static_cast<float>((contestants + 7) / 8);
        for (nlohmann::json& o : level["objects"]) {
            if (o["name"] == "Course") {
                for (nlohmann::json& c : o["children"])
                    if (c["name"] == "Ground") {
                        // The ground reaches from behind the last row to past the finish.
                        const float back = -depth - 5.f, front = 80.f;
                        c["position"][2] = (back + front) * 0.5f;
                        c["components"][0]["fields"]["size"][2] = front - back;
                    }
            } else if (o["name"] == "Contestants") {
                static constexpr float kColumns[] = {-4.3f, -3.4f, -2.5f, -1.6f, 1.6f, 2.5f, 3.4f, 4.3f};
                nlohmann::json crowd = nlohmann::json::array();
                for (int i = 0; i < contestants; ++i)
                    crowd.push_back({{"name", "Contestant" + std::to_string(i + 1)},
                                     {"template", "templates/contestant.json"},
                                     {"position", {kColumns[i % 8], 0, -1.5f * static_cast<float>(i / 8)}}});
                o["children"] = crowd;
            }
        }
        std::ofstream(m_dir / "scenes/Level1.json") << level.dump();
    }
    ~CrowdAssets() { fs::remove_all(m_dir); }
    const fs::path& Dir() const { return m_dir; }

private:
    fs::path m_dir;
};

// The crowd's library, its bound on one build's objects raised to what the crowd makes.
std::shared_ptr<SceneLibrary> OpenCrowd(const CrowdAssets& assets) {
    std::shared_ptr<SceneLibrary> library = SceneLibrary::Open(assets.Dir());
    library->MaxObjects(1000000);
    return library;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double g_load600 = 0.0;   // seconds per load of 600 contestants, once measured
double g_frame600 = 0.0;  // µs per contestant of a 600-contestant frame, once measured

void BM_CrowdLevelLoad(benchmark::State& state) {
    Log::Console(false);
    const int contestants = static_cast<int>(state.range(0));
    CrowdAssets assets(contestants);
    const std::shared_ptr<SceneLibrary> library = OpenCrowd(assets);
    int bodies = 0, crowd = 0;
    long built = 0, takenOut = 0;
    double spent = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<Engine>();
        engine->SetSceneLibrary(library);
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        engine->LoadSceneNow(kLevel);
        while (engine->Time().fixedStepCount < 1) engine->Frame(kFrame);
        spent += Seconds(Clock::now() - start);
        state.PauseTiming();
        if (BulletWorld* world = BulletWorld::Current()) {
            bodies = world->CollisionObjectCount();
            built = world->BodiesBuilt();
            takenOut = world->BodiesTakenOut();
        }
        if (CharactersManager* roster = GameController::instance ? GameController::instance->charactersManager.Get() : nullptr)
            crowd = static_cast<int>(roster->characters.size());
        engine.reset();
        state.ResumeTiming();
    }
    if (crowd != contestants) state.SkipWithError("the level's roster is not the crowd built");
    state.counters["contestants"] = crowd;
    state.counters["collision_objects"] = bodies;
    state.counters["bodies_built"] = static_cast<double>(built);
    state.counters["bodies_taken_out"] = static_cast<double>(takenOut);
    const double perLoad = spent / static_cast<double>(state.iterations());
    if (contestants == 600) g_load600 = perLoad;
    if (g_load600 > 0.0) state.counters["vs_600"] = perLoad / g_load600;
}
BENCHMARK(BM_CrowdLevelLoad)->Arg(15)->Arg(60)->Arg(600)->Arg(3000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CrowdLevelFrame(benchmark::State& state) {
    Log::Console(false);
    const int contestants = static_cast<int>(state.range(0));
    CrowdAssets assets(contestants);
    Engine engine;
    engine.SetSceneLibrary(OpenCrowd(assets));
    engine.LoadSceneNow(kLevel);
    engine.Frame(kFrame);
    if (!GameController::instance) {
        state.SkipWithError("Level1 has no game controller");
        return;
    }
    GameController::instance->StartTheGame();
    ScriptedPointer::Of(engine)->Press({270.f, 480.f});
    for (int i = 0; i < 60; ++i) engine.Frame(kFrame);
    double spent = 0.0;
    // The calling thread's CPU time: on a busy machine the wall time swings with the load.
    for (auto _ : state) {
        const double start = ThreadSeconds();
        engine.Frame(kFrame);
        spent += ThreadSeconds() - start;
    }
    state.counters["contestants"] = contestants;
    const double perContestant = spent * 1e6 / contestants / static_cast<double>(state.iterations());
    state.counters["us_per_contestant"] = perContestant;
    if (contestants == 600) g_frame600 = perContestant;
    if (g_frame600 > 0.0) state.counters["vs_600"] = perContestant / g_frame600;
}
// 3 s of the first green phase (4.5 s on this level), after the first second.
BENCHMARK(BM_CrowdLevelFrame)->Arg(15)->Arg(60)->Arg(600)->Arg(3000)->Iterations(180)->Unit(benchmark::kMillisecond);

}  // namespace

// A shipped level as `stopgo --headless --bot win --levels 1 --seed 3` plays it, from the main
// menu to the win page: `frames_per_s` is simulated frames per second of the calling thread's CPU
// time, `awake_bodies` the simulated bodies a physics step solves (the mean over the run's steps
// and `awake_max`), of `dynamic_bodies` (the mean) in the world, `pairs_skipped` the pairs a step's
// narrowphase left out as known (the mean). Level 6 has 60 contestants.
void BM_ShippedLevelHeadless(benchmark::State& state) {
    Log::Console(false);
    const int level = static_cast<int>(state.range(0));
    const fs::path data = fs::temp_directory_path() / ("stopgo-level-bench-" + std::to_string(::getpid()));
    long frames = 0, steps = 0;
    double spent = 0.0, awake = 0.0, dynamic = 0.0, skipped = 0.0;
    int awakeMax = 0;
    bool won = true;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(data);
        fs::create_directories(data);
        {
            Engine engine;
            engine.SetPrefs(PrefsStore::Open(data / "prefs.sqlite3"));
            engine.GetPrefs().SetInt("nextLevel", level);
            Random::Seed(3);
            engine.SetSceneLibrary(SceneLibrary::Open(SG_ASSETS));
            engine.LoadSceneNow(0);
            StopGo::Bot& bot = StopGo::Bot::Attach(engine, StopGo::BotKind::Win, 1, nullptr);
            state.ResumeTiming();
            uint64_t lastStep = engine.Time().fixedStepCount;
            for (long f = 0; f < 600 * 60 && !engine.QuitRequested(); ++f) {
                const double start = ThreadSeconds();
                engine.Frame(kFrame);
                spent += ThreadSeconds() - start;
                ++frames;
                if (BulletWorld* world = BulletWorld::Current(); world && engine.Time().fixedStepCount != lastStep) {
                    lastStep = engine.Time().fixedStepCount;
                    const int a = world->AwakeBodyCount();
                    awake += a;
                    dynamic += world->DynamicBodyCount();
                    awakeMax = std::max(awakeMax, a);
                    ++steps;
                }
            }
            if (BulletWorld* world = BulletWorld::Current())
                skipped += static_cast<double>(world->PairsSkippedSettled() + world->PairsSkippedApart());
            won = won && !bot.Failed() && bot.LevelsPlayed() == 1;
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    fs::remove_all(data);
    if (!won) state.SkipWithError("the win bot did not play the level through");
    state.counters["frames_per_s"] = spent > 0.0 ? static_cast<double>(frames) / spent : 0.0;
    state.counters["awake_bodies"] = steps ? awake / static_cast<double>(steps) : 0.0;
    state.counters["awake_max"] = awakeMax;
    state.counters["dynamic_bodies"] = steps ? dynamic / static_cast<double>(steps) : 0.0;
    state.counters["pairs_skipped"] = steps ? skipped / static_cast<double>(steps) : 0.0;
}
BENCHMARK(BM_ShippedLevelHeadless)->Arg(1)->Arg(6)->Iterations(1)->Unit(benchmark::kMillisecond);
