/*
 * Lists each sound type under its enumerator's exact spelling; AudioController's by-name requests
 * compare against this list, so an enumerator left out cannot be requested by name.
 */
#include "game/framework/audio/AudioType.h"

#include "engine/scene/Registry.h"

namespace KestrelCore::Audio {

void RegisterAudioTypeNames() {
    Platform::Registry::Enum<AudioType>({
        {"None", AudioType::None},
        {"CoinsSound", AudioType::CoinsSound},
        {"crashSound", AudioType::crashSound},
        {"levelUpSound", AudioType::levelUpSound},
        {"cornerSound", AudioType::cornerSound},
        {"parkSound", AudioType::parkSound},
    });
}

}  // namespace KestrelCore::Audio
