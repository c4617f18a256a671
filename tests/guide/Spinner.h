// tests/guide/Spinner.h
#pragma once
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace Platform {
class Text;
}

// Turns an object about the up axis (its pivot, else its own object); a label, when set, shows
// the whole turns made so far.
class Spinner : public Platform::Component {
public:
    float degreesPerSecond = 90.f;
    Platform::ObjRef pivot;
    Platform::Ref<Platform::Text> label;  // a forward declaration is enough for a reference
    void Update() override;
    void Reverse() { degreesPerSecond = -degreesPerSecond; }

private:
    float m_turned = 0.f;  // degrees, either way
};
