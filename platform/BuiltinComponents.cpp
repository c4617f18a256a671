#include "platform/Registry.h"
#include "platform/Physics.h"
#include "platform/Audio.h"
#include "platform/Rendering.h"
#include "platform/UI.h"
#include "platform/Animator.h"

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
