#pragma once
// One offer of the skin shop: a button with a price tag and a background. A tap buys the skin when
// the wallet can pay and it is not owned yet, and chooses it when it is owned.
#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"

namespace Platform {
class Button;
class Text;
class Image;
}  // namespace Platform
class StoreManager;

class Item : public Platform::Component {
public:
    // The panel this offer belongs to.
    Platform::Ref<StoreManager> storeManager;
    Platform::Ref<Platform::Button> button;
    // Price in coins.
    int32_t price = 0;
    // The price tag; hidden once the skin is owned.
    Platform::ObjRef priceHolder;
    Platform::Ref<Platform::Text> priceText;
    // Its colour marks the chosen offer.
    Platform::Ref<Platform::Image> backGround;
    Platform::Color unlockColor;
    Platform::Color lockColor;
    // The skin index this offer stands for.
    int32_t index = 0;
    // The skin is owned.
    bool purchased = false;

    // The button's handler: buys (when affordable) or chooses the skin.
    void Purshase();
    // Marks the offer chosen (and makes its skin the panel's choice) or not chosen.
    void Select(bool _select);

    // The prefs key of this offer's ownership flag: its index in decimal and its object's name.
    std::string OwnershipKey() const;

    void Start() override;
};
