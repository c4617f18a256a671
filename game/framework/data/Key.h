#pragma once
// The prefs-store key texts that several parts of the game share, so that every reader and writer
// of an entry spells it the same way. All four entries hold integers.
#include <string>

class Key {
public:
    static const std::string Coins;        // "coins": the wallet's coin count (default 0)
    static const std::string NextLevel;    // "nextLevel": build index of the level to play (default 1)
    static const std::string LevelUI;      // "levelUi": level number shown to the player (default 1)
    static const std::string CurrentSkin;  // "currentSkin": index of the chosen skin (default 0)
};
