#pragma once
// The coin wallet: owns the player's coin count, keeps it in the prefs store, shows it in the coin
// counter, and answers the checks and changes the rest of the game makes to it (the win page pays in,
// the shop's offers check and spend). It also carries the economy's visual side: a pool of coin
// copies that fly from the wallet to a target on screen, a floating text that rises and vanishes,
// and a pop of the counter.
#include <cstdint>
#include <deque>
#include <queue>
#include <string>

#include "engine/core/Component.h"
#include "engine/animation/Easing.h"
#include "engine/core/Handle.h"
#include "engine/store/Prefs.h"
#include "engine/scene/Registry.h"

namespace Platform {
class Text;
class RectTransform;
}  // namespace Platform

class CoinsManager : public Platform::Component {
public:
    // The registered wallet; the rest of the game reaches the wallet through it.
    static Platform::Ref<CoinsManager> instance;
    // The coin counter on screen.
    Platform::Ref<Platform::Text> coinsText;
    // One flying coin; the pool is made of copies of it.
    Platform::Template animatedCoinsTemplate;
    // Where the flying coins go: its world position when a flight starts is the end point.
    Platform::Ref<Platform::RectTransform> target;
    // Coin copies made by one PrepareCoins, and the most coins one burst launches.
    int32_t maxCoins = 0;
    // The idle coin copies, first in first out.
    std::queue<Platform::ObjRef, std::deque<Platform::ObjRef>> coinsQueue;
    // Flight time of a coin, drawn between these (seconds).
    float minAnimDuration = 0.f;
    float maxAnimDuration = 0.f;
    Platform::Ease easeType = Platform::kDefaultEase;
    // Half-width of the square around the wallet in which a burst's coins start (world units).
    float spread = 0.f;
    // The coin count: one value for the whole program, shared by every wallet.
    static int32_t coins;

    // ---- class-level checks ---------------------------------------------------------------------
    static int32_t GetCoins();
    // Whether the count covers `_amount` (equality passes).
    static bool CanSpendCoins(int32_t _amount);

    // ---- changes to the count; each one is stored at once -----------------------------------------
    // Each is a change applied to the stored count inside the store's transaction (so coins paid
    // in by another copy of the game on the same data folder are never lost); afterwards the wallet
    // holds and shows the stored count. The count is held at the ends of the 32-bit range.
    void AddCoins(int32_t _amount);
    // Refused inside the transaction, with nothing changed, when the stored count does not cover
    // `_amount` (callers ask CanSpendCoins first; another copy of the game may have spent since).
    // Returns whether the coins were spent.
    bool SpendCoins(int32_t _amount);
    // The same spend, stored in one commit with the caller's own steps in `alsoStored` (a purchase
    // stores its ownership flag with the coins it cost, so a crash cannot take one without the
    // other). Nothing is kept for later: the commit reaches the disk now, or throws PrefsError with
    // nothing changed.
    bool SpendCoins(int32_t _amount, const Platform::PrefsStore::Batch& alsoStored);
    // Reads the stored count and shows it.
    void Refresh();
    void UpdateCoinsText();
    void LoadCoins();
    void SaveCoins();

    // The first digit of `_nmb` in decimal (4711 gives 4). A negative number gives the first digit
    // of its magnitude (-4711 gives 4).
    int32_t GetFirstDigitFromNumber(int32_t _nmb);

    // ---- coin flights and effects ------------------------------------------------------------------
    // Adds `maxCoins` idle copies of the coin template to the pool.
    void PrepareCoins();
    // Launches up to `maxCoins` idle coins from around the wallet toward the target.
    void Animate();
    // Launches one idle coin from exactly the wallet's position.
    void SpawnCoins();
    // A copy of `_obj` (a template whose root carries a screen text) rises from the wallet and is
    // removed after half a second.
    void SpawnOne(const Platform::Template& _obj);
    // The same with the template named by its asset path (for calls bound in scene data).
    void SpawnOne(const std::string& _obj);
    // Enlarges the counter to 1.2 times its size.
    void TweenCoinsText();

    void Awake() override;

private:
    // Flies `coin` to the target's present position and returns it to the pool on landing.
    void Fly(Platform::GameObject& coin);
};
