/*
 * Holds the single explicit instantiation that the header's extern template declarations rely on.
 */
#include "game/tween/Tweener.h"

namespace Tween {

template class Tweener<Platform::Color>;
template class Tweener<float>;
template class Tweener<Platform::Vec3>;

}  // namespace Tween
