/*
 * Starts the referenced clock once and logs its end; an empty reference leaves it doing nothing.
 */
#include "timers/Demo.h"

#include "platform/Log.h"
#include "platform/Registry.h"
#include "timers/Timer.h"

using namespace Platform;

void Demo::Start() {
    if (Timer* t = timer.Get()) t->CountDownBegan().OnEnd([] { Log::Info("Finish"); });
}

SG_REGISTER_COMPONENT(Demo, [](auto& t) { t.Field("timer", &Demo::timer); });
