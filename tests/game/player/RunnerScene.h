#pragma once
// A small course for the runner's tests: a ground, a main camera and the runner placed from the
// shared character template, plus whatever objects a test adds. Built from the fixture files, driven
// through the real frame loop with the scripted pointer.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Rendering.h"
#include "engine/scene/SceneData.h"
#include "game/player/PlayerControlle.h"
#include "game/player/PlayerMovment.h"
#include "game/ragdoll/Regdolle.h"

namespace runner_test {

inline std::string ReadFixture(const std::string& relative) {
    std::ifstream in(std::filesystem::path(SG_TEST_ASSETS) / "level" / relative);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The template and the runner's animation files, as the level's asset folder holds them.
inline std::map<std::string, std::string> CharacterFiles() {
    std::map<std::string, std::string> files;
    files["templates/character.json"] = ReadFixture("templates/character.json");
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(SG_TEST_ASSETS) / "level/animation")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("runner", 0) == 0) files["animation/" + name] = ReadFixture("animation/" + name);
    }
    return files;
}

class RunnerScene : public ::testing::Test {
protected:
    void SetUp() override { Platform::Log::Console(false); }

    // Loads the course; `extra` is a comma-led list of further scene objects.
    void Load(const std::string& extra = "") {
        auto files = CharacterFiles();
        files["scenes/build.json"] = R"({"scenes":["Course"]})";
        files["scenes/Course.json"] = R"({"objects":[
            {"name":"Ground","position":[0,-0.5,40],"components":[{"type":"BoxCollider","fields":{"size":[40,1,200]}}]},
            {"name":"Main Camera","tag":"MainCamera","position":[0,5,-8],"components":[{"type":"Camera","fields":{"fieldOfView":60}}]},
            {"name":"Runner","template":"templates/character.json","position":[0,0,0]})" +
                                      extra + "]}";
        engine.SetSceneLibrary(Platform::SceneLibrary::FromFiles(files));
        engine.LoadSceneNow(0);
        runner = engine.Find("Runner");
        ASSERT_NE(runner, nullptr);
        move = runner->GetComponent<PlayerMovment>();
        control = runner->GetComponent<PlayerControlle>();
        ragdoll = runner->GetComponent<Regdolle>();
        animator = runner->GetComponent<Platform::Animator>();
        ASSERT_TRUE(move && control && ragdoll && animator);
        Frame();  // before-the-first-frame work
    }

    void Frame() { engine.Frame(1.0 / 60.0); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    void Seconds(double s) { Frames(static_cast<int>(std::lround(s * 60.0))); }
    Platform::ScriptedPointer& Pointer() { return *Platform::ScriptedPointer::Of(engine); }
    Platform::Vec3 Pos() const { return runner->transform().Position(); }
    float Yaw() const { return runner->transform().EulerAngles().y; }
    bool Limp() const {
        return !ragdoll->mainCollider->Enabled() && !animator->Enabled() && ragdoll->allColliders[0]->Enabled() &&
               !ragdoll->allBodies[1]->IsKinematic();
    }

    Platform::Engine engine;
    Platform::GameObject* runner = nullptr;
    PlayerMovment* move = nullptr;
    PlayerControlle* control = nullptr;
    Regdolle* ragdoll = nullptr;
    Platform::Animator* animator = nullptr;
};

}  // namespace runner_test
