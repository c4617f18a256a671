// The coin wallet through the real frame loop: a canvas with the counter, the flight target, the
// wallet and a row of buttons bound in scene data to the wallet's operations, clicked with the
// scripted pointer. The coin and floating-text templates are the loop fixture's.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneData.h"
#include "engine/ui/UI.h"
#include "game/economy/CoinsManager.h"
#include "game/framework/data/Key.h"

using namespace Platform;

namespace {

constexpr double kDt = 1.0 / 60.0;

std::string ReadLoopFixture(const std::string& relative) {
    std::ifstream in(std::filesystem::path(SG_TEST_ASSETS) / "loop" / relative);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A button at (x, y) on the canvas whose click calls one wallet operation.
std::string ButtonJson(const std::string& name, int x, int y, const std::string& op, const std::string& arg = "") {
    return R"({"name":")" + name + R"(","position":[)" + std::to_string(x) + "," + std::to_string(y) +
           R"(,0],"components":[{"type":"RectTransform","fields":{"sizeDelta":[120,120]}},{"type":"Image"},
            {"type":"Button","fields":{"onClick":[{"target":"UI/Wallet","component":"CoinsManager","op":")" + op +
           "\"" + (arg.empty() ? "" : ",\"arg\":" + arg) + "}]}}]}";
}

class Coins : public ::testing::Test {
protected:
    void SetUp() override { Log::Console(false); }

    // Loads the wallet scene; `maxCoins`, the flight times and `spread` are its authored values.
    void Load(int maxCoins = 5, float minDur = 0.5f, float maxDur = 1.f, float spread = 2.f) {
        std::map<std::string, std::string> files;
        files["templates/coin.json"] = ReadLoopFixture("templates/coin.json");
        files["templates/floatingText.json"] = ReadLoopFixture("templates/floatingText.json");
        files["scenes/build.json"] = R"({"scenes":["Wallet"]})";
        files["scenes/Wallet.json"] = R"({"objects":[{"name":"UI","components":[{"type":"Canvas"}],"children":[
            {"name":"CoinsText","position":[300,800,0],"scale":[2,2,2],"components":[
                {"type":"RectTransform","fields":{"sizeDelta":[200,80]}},{"type":"Text","fields":{"text":"?"}}]},
            {"name":"Target","position":[300,800,0],"components":[{"type":"RectTransform"}]},
            {"name":"Wallet","position":[-200,-300,0],"components":[{"type":"RectTransform"},
                {"type":"CoinsManager","fields":{"coinsText":"UI/CoinsText","animatedCoinsTemplate":"templates/coin.json",
                 "target":"UI/Target","maxCoins":)" +
                                     std::to_string(maxCoins) + R"(,"minAnimDuration":)" + std::to_string(minDur) +
                                     R"(,"maxAnimDuration":)" + std::to_string(maxDur) + R"(,
                 "easeType":"Linear","spread":)" + std::to_string(spread) + R"(}}]},
            {"name":"SecondWallet","position":[0,0,0],"components":[{"type":"CoinsManager"}]},)" +
                                     ButtonJson("Prepare", -450, -800, "PrepareCoins") + "," +
                                     ButtonJson("Burst", -300, -800, "Animate") + "," +
                                     ButtonJson("Single", -150, -800, "SpawnCoins") + "," +
                                     ButtonJson("Float", 0, -800, "SpawnOne", "\"templates/floatingText.json\"") + "," +
                                     ButtonJson("Pop", 150, -800, "TweenCoinsText") + "," +
                                     ButtonJson("Pay", 300, -800, "AddCoins", "150") + "," +
                                     ButtonJson("Spend", 450, -800, "SpendCoins", "60") + "]}]}";
        engine->SetSceneLibrary(SceneLibrary::FromFiles(files));
        engine->LoadSceneNow(0);
        wallet = engine->Find("Wallet")->GetComponent<CoinsManager>();
        ASSERT_NE(wallet, nullptr);
        Frame();
    }

    void Frame() { engine->Frame(kDt); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    void Seconds(double s) { Frames(static_cast<int>(std::lround(s / kDt))); }
    // Clicks a button; the call runs in the second frame, and a tween it starts has not moved yet.
    void Click(const char* name) {
        ScriptedPointer::Of(*engine)->Click(engine->Find(name)->GetComponent<RectTransform>()->ScreenRect().Center());
        Frames(2);
    }
    std::string Counter() const { return engine->Find("CoinsText")->GetComponent<Text>()->text; }
    Vec3 WalletPos() const { return wallet->transform().Position(); }
    Vec3 TargetPos() const { return engine->Find("Target")->transform().Position(); }
    // The wallet's coin copies (its children named after the template), in sibling order.
    std::vector<GameObject*> CoinCopies() const {
        std::vector<GameObject*> out;
        for (int i = 0; i < wallet->transform().ChildCount(); ++i) {
            GameObject& c = wallet->transform().GetChild(i)->gameObject();
            if (c.Name() == "Coin") out.push_back(&c);
        }
        return out;
    }
    int ActiveCoins() const {
        int n = 0;
        for (GameObject* c : CoinCopies()) n += c->ActiveSelf() ? 1 : 0;
        return n;
    }
    std::set<std::pair<uint32_t, uint32_t>> CoinIds() const {
        std::set<std::pair<uint32_t, uint32_t>> ids;
        for (GameObject* c : CoinCopies()) ids.insert({c->GetId().index, c->GetId().generation});
        return ids;
    }
    static bool Near(const Vec3& a, const Vec3& b, float tol = 1e-3f) { return glm::length(a - b) <= tol; }

    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    CoinsManager* wallet = nullptr;
};

// The count is read from "coins" at creation, shown in the counter, and stored at once by every
// change; the checks accept equality. A spend the stored count does not cover is refused. A second
// wallet leaves the registration alone.
TEST_F(Coins, StoredCountIsShownCheckedAndWrittenAtOnce) {
    struct Case {
        const char* what;
        bool stored;
        int start;
        int afterSpends;  // after three spends of 60 from start + 150
    };
    for (const Case& c : {Case{"first start", false, 0, 30}, Case{"40 stored", true, 40, 10}}) {
        SCOPED_TRACE(c.what);
        // Each case from a fresh engine with a fresh store.
        engine.reset();
        engine = std::make_unique<Engine>();
        if (c.stored) engine->GetPrefs().SetInt(Key::Coins, c.start);
        Load();
        EXPECT_EQ(CoinsManager::instance.Get(), wallet);
        EXPECT_EQ(Counter(), std::to_string(c.start));
        EXPECT_EQ(CoinsManager::GetCoins(), c.start);
        EXPECT_TRUE(CoinsManager::CanSpendCoins(c.start));
        EXPECT_FALSE(CoinsManager::CanSpendCoins(c.start + 1));

        Click("Pay");
        EXPECT_EQ(Counter(), std::to_string(c.start + 150));
        EXPECT_EQ(engine->GetPrefs().GetInt(Key::Coins, -1), c.start + 150) << "stored at once";
        EXPECT_TRUE(CoinsManager::CanSpendCoins(c.start + 150));
        EXPECT_FALSE(CoinsManager::CanSpendCoins(c.start + 151));

        // Three spends of 60: from 150 the third would go below zero and is refused.
        for (int i = 0; i < 3; ++i) Click("Spend");
        EXPECT_EQ(CoinsManager::GetCoins(), c.afterSpends);
        EXPECT_EQ(Counter(), std::to_string(c.afterSpends));
        EXPECT_EQ(engine->GetPrefs().GetInt(Key::Coins, -1), c.afterSpends);
    }
}

// A count at the edge of the 32-bit range never flips sign: a win at the top of the range leaves a
// full wallet, a spend from a count below zero is refused, and the store holds what the counter
// shows.
TEST_F(Coins, CountStopsAtTheEdgesOfItsRange) {
    struct Case {
        const char* what;
        int start;
        const char* button;
        int expected;
    };
    constexpr int kTop = std::numeric_limits<int32_t>::max();
    constexpr int kBottom = std::numeric_limits<int32_t>::min();
    for (const Case& c : {Case{"pay at the top", kTop - 100, "Pay", kTop}, Case{"spend at the bottom", kBottom + 10, "Spend", kBottom + 10}}) {
        SCOPED_TRACE(c.what);
        engine.reset();
        engine = std::make_unique<Engine>();
        engine->GetPrefs().SetInt(Key::Coins, c.start);
        Load();
        Click(c.button);
        EXPECT_EQ(CoinsManager::GetCoins(), c.expected);
        EXPECT_EQ(Counter(), std::to_string(c.expected));
        EXPECT_EQ(engine->GetPrefs().GetInt(Key::Coins, 0), c.expected);
    }
}

// Copies are made by PrepareCoins only, live under the wallet, and are reused by bursts and single
// coins: no flight creates or destroys an object.
TEST_F(Coins, PoolIsFilledOnceAndItsCopiesAreReused) {
    Load(4);
    Click("Burst");
    Click("Single");
    EXPECT_TRUE(CoinCopies().empty()) << "nothing to launch before the pool is filled";

    Click("Prepare");
    ASSERT_EQ(CoinCopies().size(), 4u);
    EXPECT_EQ(ActiveCoins(), 0);
    EXPECT_EQ(wallet->coinsQueue.size(), 4u);
    Click("Prepare");
    EXPECT_EQ(CoinCopies().size(), 8u) << "a second fill adds to the pool";
    EXPECT_EQ(wallet->coinsQueue.size(), 8u);
    const auto ids = CoinIds();

    // A burst launches maxCoins (4) of the 8, each from within the spread square at the wallet's z.
    Click("Burst");
    EXPECT_EQ(ActiveCoins(), 4);
    EXPECT_EQ(wallet->coinsQueue.size(), 4u);
    for (GameObject* c : CoinCopies()) {
        if (!c->ActiveSelf()) continue;
        const Vec3 p = c->transform().Position();
        EXPECT_LE(std::abs(p.x - WalletPos().x), 2.f + 1e-3f);
        EXPECT_LE(std::abs(p.y - WalletPos().y), 2.f + 1e-3f);
        EXPECT_FLOAT_EQ(p.z, WalletPos().z);
    }
    Seconds(1.0 + 2 * kDt);
    EXPECT_EQ(ActiveCoins(), 0);
    EXPECT_EQ(wallet->coinsQueue.size(), 8u) << "landed coins are idle again";

    // A single coin starts exactly at the wallet and lands on the target.
    Click("Single");
    ASSERT_EQ(ActiveCoins(), 1);
    GameObject* flying = nullptr;
    for (GameObject* c : CoinCopies())
        if (c->ActiveSelf()) flying = c;
    EXPECT_TRUE(Near(flying->transform().Position(), WalletPos()));
    Seconds(1.0 + 2 * kDt);
    EXPECT_FALSE(flying->ActiveSelf());
    EXPECT_TRUE(Near(flying->transform().Position(), TargetPos())) << "it stays where it landed";
    EXPECT_EQ(wallet->coinsQueue.size(), 8u);
    EXPECT_EQ(CoinIds(), ids) << "the same copies throughout";
}

// A burst passes maxCoins times but launches only the idle coins: a second burst while the first is
// still in the air sends up just the ones that have landed.
TEST_F(Coins, BurstLaunchesOnlyIdleCoins) {
    Random::Seed(7);
    Load(8, 0.2f, 1.f);
    Click("Prepare");
    Click("Burst");
    ASSERT_EQ(ActiveCoins(), 8);
    Seconds(0.6);
    const int idle = 8 - ActiveCoins();
    ASSERT_GT(idle, 0);
    ASSERT_LT(idle, 8) << "seed gives a mix of landed and flying coins";
    std::vector<ObjRef> landed;
    for (GameObject* c : CoinCopies())
        if (!c->ActiveSelf()) landed.push_back(c);

    Click("Burst");
    EXPECT_EQ(ActiveCoins(), 8);
    EXPECT_TRUE(wallet->coinsQueue.empty());
    for (const ObjRef& c : landed) {
        const Vec3 p = c->transform().Position();
        EXPECT_LE(glm::length(Vec2(p.x, p.y) - Vec2(WalletPos().x, WalletPos().y)), 2.f * std::sqrt(2.f) + 1e-3f)
            << "relaunched from the wallet";
    }
    Seconds(1.0 + 2 * kDt);
    EXPECT_EQ(ActiveCoins(), 0);
    EXPECT_EQ(wallet->coinsQueue.size(), 8u);
    for (GameObject* c : CoinCopies()) EXPECT_TRUE(Near(c->transform().Position(), TargetPos()));
}

// The floating text rises from the wallet for half a second and is then removed; the counter pop
// scales to 1.2 absolutely, over spread x 0.5 seconds, and stays there.
TEST_F(Coins, FloatingTextAndCounterPop) {
    Load(1, 0.5f, 1.f, 2.f);
    Click("Float");
    Transform* text = wallet->transform().Find("FloatingText");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(Near(text->Position(), WalletPos()));
    EXPECT_TRUE(Near(text->EulerAngles(), Vec3(0.f)));
    ObjRef copy(text->gameObject());
    Seconds(0.25);
    EXPECT_GT(copy->transform().LocalPosition().y, 1.f);
    EXPECT_LT(copy->transform().LocalPosition().y, 100.f);
    Seconds(0.2);
    EXPECT_TRUE(copy) << "still rising at 0.45 s";
    Seconds(0.1);
    EXPECT_FALSE(copy) << "removed once its half second is over";

    Transform& counter = engine->Find("CoinsText")->transform();
    ASSERT_TRUE(Near(counter.LocalScale(), Vec3(2.f)));
    Click("Pop");
    Seconds(0.5);
    EXPECT_GT(counter.LocalScale().x, 1.2f + 1e-3f);
    EXPECT_LT(counter.LocalScale().x, 2.f - 1e-3f);
    Seconds(0.5 + 2 * kDt);
    EXPECT_TRUE(Near(counter.LocalScale(), Vec3(1.2f)));
    Seconds(1.0);
    EXPECT_TRUE(Near(counter.LocalScale(), Vec3(1.2f))) << "nothing scales it back";
}

TEST(CoinsDigits, FirstDigitOfTheDecimalText) {
    Engine engine;
    CoinsManager* w = engine.CreateObject("W").AddComponent<CoinsManager>();
    for (auto [n, d] : {std::pair{4711, 4}, {9, 9}, {0, 0}, {2147483647, 2}, {-4711, 4}, {-2147483647 - 1, 2}})
        EXPECT_EQ(w->GetFirstDigitFromNumber(n), d) << n;
}

}  // namespace
