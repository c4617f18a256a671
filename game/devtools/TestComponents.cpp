/*
 * Registers the four trial components and implements the score operations of TestData, which go
 * through its DataController reference and do nothing when it is empty. The other three carry only
 * a reference field, registered when the matching controller header is found at compile time.
 */
#include "game/devtools/TestComponents.h"

#include "game/framework/data/DataController.h"

// The controllers these aids point at come with their own folders; an aid takes its reference
// field as soon as its controller's header is there.
#if __has_include("game/framework/audio/AudioController.h")
#include "game/framework/audio/AudioController.h"
// Checked again at the TestAudio registration below, which lists its field only when this is
// defined.
#define SG_HAVE_AUDIO_CONTROLLER 1
#endif
#if __has_include("game/framework/menu/PageController.h")
#include "game/framework/menu/PageController.h"
#define SG_HAVE_PAGE_CONTROLLER 1
#endif
#if __has_include("game/framework/scene/SceneController.h")
#include "game/framework/scene/SceneController.h"
#define SG_HAVE_SCENE_CONTROLLER 1
#endif

namespace KestrelCore::Data {

void TestData::TestAddScore(int _delta) {
    // With a score of 40, a delta of -15 passes 25 to the setter.
    if (DataController* d = data.Get()) d->Score(d->Score() + _delta);
}

void TestData::TestResetScore() {
    if (DataController* d = data.Get()) d->Score(0);
}

// As a member it may name the private operations, which the registration lambda could not.
void TestData::Describe(Platform::TypeBuilder<TestData>& t) {
    t.Field("data", &TestData::data);
    t.Op("TestAddScore", &TestData::TestAddScore);
    t.Op("TestResetScore", &TestData::TestResetScore);
}

SG_REGISTER_COMPONENT_AS(TestData, "TestData", [](auto& t) { TestData::Describe(t); });

SG_REGISTER_COMPONENT_AS(TestAudio, "TestAudio", [](auto& t) {
#ifdef SG_HAVE_AUDIO_CONTROLLER
    t.Field("audioController", &TestAudio::audioController);
#else
    (void)t;
#endif
});

SG_REGISTER_COMPONENT_AS(TestMenu, "TestMenu", [](auto& t) {
#ifdef SG_HAVE_PAGE_CONTROLLER
    t.Field("pageController", &TestMenu::pageController);
#else
    (void)t;
#endif
});

SG_REGISTER_COMPONENT_AS(TestScene, "TestScene", [](auto& t) {
#ifdef SG_HAVE_SCENE_CONTROLLER
    t.Field("sceneController", &TestScene::sceneController);
#else
    (void)t;
#endif
});

}  // namespace KestrelCore::Data
