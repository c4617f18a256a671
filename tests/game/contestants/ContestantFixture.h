/*
 * Builds scene text from string helpers, loads it with the fixture files into a fresh engine for
 * each test, and reads results back from live components. A test joins object strings in Load,
 * advances time with Frames or Seconds, then queries by object name or through the
 * CharactersManager instance, so a scene needs a roster before the roster queries are used.
 */
#pragma once
// A small course for the contestant and shooter tests: the shared templates and animation files
// of tests/fixtures/level, plus one scene text written by each test, driven through the real frame
// loop with physics.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/Physics.h"
#include "engine/scene/SceneData.h"
#include "engine/ui/UI.h"
#include "game/contestants/Characters.h"
#include "game/contestants/CharactersManager.h"
#include "game/ragdoll/Regdolle.h"

namespace ContestantTest {

// Keys are paths relative to the fixture root, such as "templates/bullet.json", because scene text
// refers to files by those same paths. The map is returned by value, so each caller can add its
// own scene files.
inline std::map<std::string, std::string> FixtureFiles() {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    const fs::path root = fs::path(SG_TEST_ASSETS) / "level";
    for (const char* dir : {"templates", "animation"}) {
        for (const auto& e : fs::directory_iterator(root / dir)) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path());
            std::stringstream s;
            s << in.rdbuf();
            files[std::string(dir) + "/" + e.path().filename().string()] = s.str();
        }
    }
    return files;
}

// The ground every scene stands on: its top face at y = 0.
inline const char* kFloor =
    R"({"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "fields": {"size": [200, 1, 400]}}]})";

// A placed contestant, facing +z.
inline std::string Contestant(const std::string& name, float x, float z, const std::string& extra = "") {
    // `extra` lands right after the position array, so it must be empty or start with a comma, as
    // in `, "active": false`.
    return R"({"name": ")" + name + R"(", "template": "templates/contestant.json", "position": [)" + std::to_string(x) +
           ", 0, " + std::to_string(z) + "]" + extra + "}";
}

// The pick size k comes from [minDead, maxDead), so adjacent bounds fix it: Roster(3, 4) gives k =
// 3, and a red phase then picks the last two.
inline std::string Roster(int minDead, int maxDead) {
    return R"({"name": "Roster", "components": [{"type": "CharactersManager", "fields": {"minDeadCharacters": )" +
           std::to_string(minDead) + R"(, "maxDeadCharacters": )" + std::to_string(maxDead) + "}}]}";
}

// Two guns near the board end of the course, and the shooter.
inline std::string Shooter(float gunZ, float bulletSpeed) {
    // `bulletSpeed` acts as flight time in seconds: with 0.5, both bullets are gone after 0.7 s.
    const std::string z = std::to_string(gunZ);
    return R"({"name": "Shooter", "components": [{"type": "Killer", "fields": {"guns": ["Shooter/GunL", "Shooter/GunR"],
                "bullet": "templates/bullet.json", "bulletSpeed": )" +
           std::to_string(bulletSpeed) + R"(}}],
              "children": [{"name": "GunL", "position": [-1, 1, )" + z + R"(]}, {"name": "GunR", "position": [1, 1, )" + z +
           "]}]}";
}

class Course : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::Log::Console(false);
        // A fixed seed makes random draws, such as running speeds, repeat from run to run.
        Platform::Random::Seed(7);
    }

    // Objects keep their given order, which decides contestant numbering. No frame is run here.
    void Load(const std::vector<std::string>& objects) {
        std::string scene = R"({"objects": [)";
        for (size_t i = 0; i < objects.size(); ++i) scene += (i ? "," : "") + objects[i];
        scene += "]}";
        auto files = FixtureFiles();
        files["scenes/build.json"] = R"({"scenes": ["Course"]})";
        files["scenes/Course.json"] = scene;
        engine.SetSceneLibrary(Platform::SceneLibrary::FromFiles(files));
        engine.LoadSceneNow(0);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(1.0 / 60.0);
    }
    // Adding 0.5 before truncating rounds to the nearest frame, so 0.7 s is 42 frames even if the
    // product falls just under 42.
    void Seconds(float s) { Frames(static_cast<int>(s * 60.f + 0.5f)); }

    // The name must belong to an object in the scene that carries a Characters component.
    Characters& Get(const std::string& name) {
        Platform::GameObject* o = engine.Find(name);
        EXPECT_NE(o, nullptr) << name;
        return *o->GetComponent<Characters>();
    }
    static std::string Number(const Characters& c) { return c.playerNumber->text; }
    static std::string State(const Characters& c) { return c.animator->GetCurrentStateInfo(0).name; }
    // Both halves of the switch must have happened: main collider off and physics driving the
    // limbs. Index 1 needs a template with at least two bodies.
    static bool Limp(const Characters& c) {
        return !c.regdolle->mainCollider->Enabled() && !c.regdolle->allBodies[1]->IsKinematic();
    }
    std::vector<std::string> RosterNames() const {
        std::vector<std::string> out;
        for (Characters* c : CharactersManager::instance->GetAllCharacters()) out.push_back(c->gameObject().Name());
        return out;
    }
    int Bullets() const {
        int n = 0;
        // Only root objects are counted, so a bullet parented to another object would be missed.
        for (Platform::GameObject* root : engine.Roots())
            if (root->CompareTag("bullet")) ++n;
        return n;
    }

    Platform::Engine engine;
};

}  // namespace ContestantTest
