#pragma once
// What the skin shop shows of its state, and its answer to a tap: watches the panel and its offers
// and marks the worn skin "EQUIPPED" (its background in the offer's chosen colour, the first-start
// skin included) and every other owned one "OWNED" (the free starting skin always is), each mark in
// the place of the price tag; a tap on an offer the wallet cannot pay shakes
// the offer and plays the refusal sound, a tap that bought one plays the purchase sound. It only
// watches: buying and choosing stay the offers' and the panel's.
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"

class StoreManager;
class Item;

class ShopMarks : public Platform::Component {
public:
    // ---- authored -------------------------------------------------------------------------
    Platform::Ref<StoreManager> store;
    // Each offer's marks: children of the offer's object with these names.
    std::string equippedMark = "Equipped";
    std::string ownedMark = "Owned";
    Platform::Ref<Platform::AudioSource> denySound;
    Platform::Ref<Platform::AudioSource> purchaseSound;
    // The shake of an offer that cannot be paid: sideways by this many canvas units, this long.
    float shakeDistance = 18.f;
    float shakeSeconds = 0.3f;

    // Whether offer `k` is shaking now (for tests).
    bool Shaking(int k) const;

    void Start() override;
    void LateUpdate() override;

private:
    struct Watched {
        Platform::Ref<Item> item;
        bool purchased = false;
        bool tapped = false;
        Platform::Vec3 home{0.f};  // the offer's own place, shaken about
        float shakeLeft = 0.f;  // seconds of the shake still to go
    };
    void Mark(Watched& w, bool equipped);
    static bool Owned(const Item& item);

    std::vector<Watched> m_Items;
};
