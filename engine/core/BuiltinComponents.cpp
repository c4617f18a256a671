#include "engine/scene/Registry.h"
#include "engine/physics/Physics.h"
#include "engine/audio/Audio.h"
#include "engine/render/Rendering.h"
#include "engine/ui/UI.h"
#include "engine/animation/Animator.h"

namespace Platform {

// Each engine-layer module with components adds its registration call here.
void RegisterEngineComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterPhysicsComponents();
    RegisterUIComponents();
    RegisterAudioComponents();
    RegisterRenderingComponents();
    RegisterAnimationComponents();
}

}  // namespace Platform
