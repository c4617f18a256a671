#pragma once
// Float channels a component offers to animation clips by name (a UI element's "alpha").
#include <string_view>

namespace Platform {

// Named float properties a component offers to animation clips (a UI element's alpha and scale,
// say). The animator finds a channel by name on the components of a bone and then sets it by index.
class AnimatedProperties {
public:
    virtual ~AnimatedProperties() = default;
    // The channel of this name, or -1 when this component has none.
    virtual int FindAnimatedFloat(std::string_view name) const = 0;
    virtual float GetAnimatedFloat(int channel) const = 0;
    virtual void SetAnimatedFloat(int channel, float value) = 0;
};

}  // namespace Platform
