#pragma once
// Tells the player on the lose page what lost the level: "TIME UP" when the clock ran out with the
// runner unhurt, else that they moved while the board read red (the runner was shot). Each showing
// of the page reads the running level anew.
#include "engine/core/Component.h"
#include "engine/ui/Graphics.h"
#include "engine/core/Handle.h"

class LossReason : public Platform::Component {
public:
    Platform::Ref<Platform::Text> title;
    Platform::Ref<Platform::Text> reason;

    void OnEnable() override;
};
