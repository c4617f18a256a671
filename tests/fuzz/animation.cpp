// Fuzz target: animation controllers and clips. The input is a controller file (inline clips
// exercise the clip reader; "animation/a.clip.json" is a clip file beside it); one that reads is
// played on a small skeleton for a few seconds with every parameter toggled, one that does not is a
// SceneError naming the file.
#include <string>

#include "Fuzz.h"
#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"

namespace {
const char* kScene = R"({"objects":[{"name":"Runner","children":[{"name":"Hips","children":[{"name":"Leg"}]}]}]})";
const char* kClip = R"({"length":1,"curves":[{"path":"Hips/Leg","property":"localRotation","keys":[[0,0,0,0],[0.5,20,0,0]]},
  {"path":"Hips","property":"localPosition.y","keys":[[0,1],[1,1.1]]}]})";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Platform::Log::Console(false);
    auto library = Platform::SceneLibrary::FromFiles({{"scenes/build.json", R"({"scenes":["Main"]})"},
                                                       {"scenes/Main.json", kScene},
                                                       {"animation/a.clip.json", kClip}});
    std::shared_ptr<const Platform::AnimatorController> controller;
    try {
        controller = Platform::AnimatorController::Parse(std::string(reinterpret_cast<const char*>(data), size),
                                                         "fuzz.controller.json", library.get());
    } catch (const Platform::SceneError&) {
        return 0;
    }
    Platform::Engine engine;
    engine.SetSceneLibrary(library);
    engine.LoadSceneNow(0);
    auto* animator = engine.Find("Runner")->AddComponent<Platform::Animator>();
    animator->Controller(controller);
    for (int frame = 0; frame < 240; ++frame) {
        if (frame % 30 == 0)
            for (const auto& p : controller->parameters) {
                if (p.trigger) animator->SetTrigger(p.name);
                else animator->SetBool(p.name, !animator->GetBool(p.name));
            }
        engine.Frame(1.0 / 60.0);
    }
    return 0;
}
