// Fuzz target: the scene loader. The input is a scene file beside a few fixed files (a template,
// a controller and its clip); it is checked as at start-up and then built, or refused with a
// SceneError, leaving nothing behind.
#include <string>

#include "Fuzz.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"

namespace {
const char* kTemplate = R"({"name":"Bullet","tag":"bullet","children":[{"name":"Tip","position":[0,0,1]}],
  "components":[{"type":"BoxCollider","fields":{"size":[1,1,1]}}]})";
const char* kController = R"({"parameters":[{"name":"Go","type":"trigger"}],"states":[
  {"name":"A","clip":"animation/a.clip.json","loop":true,"transitions":[{"to":"B","conditions":[{"param":"Go"}]}]},
  {"name":"B","speed":2,"transitions":[{"to":"A","exitTime":1,"blend":0.2}]}]})";
const char* kClip = R"({"curves":[{"path":"Tip","property":"localPosition","keys":[[0,0,0,0],[0.5,0,1,0]]}]})";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Platform::Log::Console(false);
    auto library = Platform::SceneLibrary::FromFiles({{"scenes/build.json", R"({"scenes":["Main"]})"},
                                                       {"scenes/Main.json", std::string(reinterpret_cast<const char*>(data), size)},
                                                       {"templates/bullet.json", kTemplate},
                                                       {"animation/run.controller.json", kController},
                                                       {"animation/a.clip.json", kClip}});
    Platform::Engine engine;
    engine.SetSceneLibrary(library);
    try {
        library->CheckAll();
    } catch (const Platform::SceneError&) {
    }
    try {
        engine.LoadSceneNow(0);
        for (int i = 0; i < 3; ++i) engine.Frame(1.0 / 60.0);
    } catch (const Platform::SceneError&) {
    }
    return 0;
}
