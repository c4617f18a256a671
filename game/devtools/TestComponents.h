#pragma once
// Development aids of the framework: each holds one reference to a framework controller so that a
// developer can poke it from a bound control in a trial scene. None of them takes part in play, and
// no shipped scene places them.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/scene/Registry.h"

namespace KestrelCore {
namespace Audio {
class AudioController;
}
namespace Menu {
class PageController;
}
namespace Scene {
class SceneController;
}
}  // namespace KestrelCore

namespace KestrelCore::Data {

class DataController;

// Adds to and resets the stored score, from bound controls.
class TestData : public Platform::Component {
public:
    Platform::Ref<DataController> data;

    // Declares the field and the two bound operations (they stay private to code).
    static void Describe(Platform::TypeBuilder<TestData>& t);

private:
    void TestAddScore(int _delta);
    void TestResetScore();
};

class TestAudio : public Platform::Component {
public:
    Platform::Ref<KestrelCore::Audio::AudioController> audioController;
};

class TestMenu : public Platform::Component {
public:
    Platform::Ref<KestrelCore::Menu::PageController> pageController;
};

class TestScene : public Platform::Component {
public:
    Platform::Ref<KestrelCore::Scene::SceneController> sceneController;
};

}  // namespace KestrelCore::Data
