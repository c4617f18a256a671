/*
 * Starts the referenced timer's countdown when the component starts and logs a line when it ends.
 */
#include "game/devtools/Demo.h"

#include "engine/core/Log.h"
#include "engine/scene/Registry.h"
#include "game/timers/Timer.h"

using namespace Platform;

void Demo::Start() {
    if (Timer* t = timer.Get()) t->CountDownBegan().OnEnd([] { Log::Info("Finish"); });
}

SG_REGISTER_COMPONENT(Demo, [](auto& t) { t.Field("timer", &Demo::timer); });
