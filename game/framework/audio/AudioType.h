#pragma once
// The sounds of the game, each the key of one entry in the audio controller's tables. The
// enumerator names are what log lines and scene data use.
#include <cstdint>

namespace KestrelCore::Audio {

enum class AudioType : int32_t {
    None = 0,
    CoinsSound = 1,
    crashSound = 2,
    levelUpSound = 3,
    cornerSound = 4,
    parkSound = 5,
};

// Makes the enumerator names known to scene data and to log texts (idempotent).
void RegisterAudioTypeNames();

}  // namespace KestrelCore::Audio
