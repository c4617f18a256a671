#pragma once
// The prefs-store key texts that several parts of the game share, so that every reader and writer
// of an entry spells it the same way. All four entries hold integers. Beside them, the one reading
// that two of their users share: the level to play next, checked against the build.
#include <string>

class Key {
public:
    static const std::string Coins;        // "coins": the wallet's coin count (default 0)
    static const std::string NextLevel;    // "nextLevel": build index of the level to play (default 1)
    static const std::string LevelUI;      // "levelUi": level number shown to the player (default 1)
    static const std::string CurrentSkin;  // "currentSkin": index of the chosen skin (default 0)
};

// The stored "nextLevel", or 1 (with a warning) when it is not a level of this build (a store written
// by a build with more levels, or edited). The session loads it at start; the game controller plays it.
int StoredNextLevel();
