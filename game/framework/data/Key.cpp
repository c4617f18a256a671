#include "game/framework/data/Key.h"

#include "engine/scene/Scenes.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"

const std::string Key::Coins{"coins"};
const std::string Key::NextLevel{"nextLevel"};
const std::string Key::LevelUI{"levelUi"};
const std::string Key::CurrentSkin{"currentSkin"};

int StoredNextLevel() {
    using namespace Platform;
    const int stored = Prefs::GetInt(Key::NextLevel, 1);
    const int sceneCount = SceneManager::SceneCountInBuildSettings();
    // Levels are the scenes after the main scene.
    if (stored >= 1 && stored <= sceneCount - 1) return stored;
    // Play from the first level rather than wait for a scene that does not exist. The stored value
    // is left for the next win to replace.
    Log::Warning("stored \"" + Key::NextLevel + "\" " + std::to_string(stored) + " is not a level of this build (1 to " +
                 std::to_string(sceneCount - 1) + "); playing level 1");
    return 1;
}
