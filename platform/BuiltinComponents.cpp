#include "platform/Registry.h"

namespace Platform {

// Each engine-layer module with components adds its registration call here.
void RegisterEngineComponents() {
    static bool done = false;
    if (done) return;
    done = true;
}

}  // namespace Platform
