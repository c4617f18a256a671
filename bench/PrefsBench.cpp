// The cost of opening the prefs store, which checks the whole file (ids, table shape and SQLite's
// integrity check) before the game starts: on a store like a player's, and on stores far larger.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/Log.h"
#include "engine/store/Prefs.h"

using namespace Platform;

namespace {

namespace fs = std::filesystem;

// A data folder of its own with a store of `entries` entries: the game's own counters and bought
// skins, then filler keys.
fs::path MakeStore(int entries) {
    std::string pattern = (fs::temp_directory_path() / "sg_prefs_bench_XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {};
    const fs::path file = fs::path(pattern) / "prefs.sqlite3";
    auto store = PrefsStore::Open(file);
    PrefsStore::Batch batch;
    batch.SetInt("coins", 1234).SetInt("nextLevel", 3).SetInt("levelUi", 27).SetInt("currentSkin", 2);
    batch.SetInt("FirstLevelInGroup", 26).SetInt("ReachLevelInGroup", 2).SetFloat("progress", 0.25f);
    for (int i = 9; i < entries; ++i) batch.SetInt(std::to_string(i) + "Item" + std::to_string(i), 1);
    store->Commit(batch);
    return file;
}

void BM_PrefsOpen(benchmark::State& state) {
    Log::Console(false);
    const fs::path file = MakeStore(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto store = PrefsStore::Open(file);
        benchmark::DoNotOptimize(store.get());
    }
    state.counters["file_kB"] = static_cast<double>(fs::file_size(file)) / 1024.0;
    fs::remove_all(file.parent_path());
}
BENCHMARK(BM_PrefsOpen)->Arg(20)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A win's commit: the level counters and the reward, one transaction synced to disk.
void BM_PrefsWinCommit(benchmark::State& state) {
    Log::Console(false);
    const fs::path file = MakeStore(20);
    auto store = PrefsStore::Open(file);
    for (auto _ : state) {
        store->Commit(PrefsStore::Batch().AddInt("levelUi", 1).AddInt("nextLevel", 1).AddInt("coins", 200));
    }
    store.reset();
    fs::remove_all(file.parent_path());
}
BENCHMARK(BM_PrefsWinCommit)->Unit(benchmark::kMicrosecond);

}  // namespace
