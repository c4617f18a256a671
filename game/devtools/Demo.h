#pragma once
// A development aid that starts a clock on its own and logs "Finish" at its end; it does nothing
// a player needs, so it lives only in scenes made for trying the clock out.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

class Timer;

class Demo : public Platform::Component {
public:
    Platform::Ref<Timer> timer;

    void Start() override;
};
