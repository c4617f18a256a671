#include "game/framework/data/Key.h"

const std::string Key::Coins{"coins"};
const std::string Key::NextLevel{"nextLevel"};
const std::string Key::LevelUI{"levelUi"};
const std::string Key::CurrentSkin{"currentSkin"};
