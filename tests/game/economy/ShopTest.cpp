// The skin shop through the real frame loop: a canvas with the wallet's counter and the shop panel
// (three offers and a close button), and the player's runner from the level's character template,
// wearing three skin models under a PlayerCharacters switcher. Offers are tapped with the scripted
// pointer; the panel is opened by activating its object, as the main menu's shop button does.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneData.h"
#include "engine/store/Prefs.h"
#include "engine/ui/UI.h"
#include "game/economy/CoinsManager.h"
#include "game/economy/Item.h"
#include "game/economy/PlayerCharacters.h"
#include "game/economy/StoreManager.h"
#include "game/framework/data/Key.h"

using namespace Platform;

namespace {

constexpr double kDt = 1.0 / 60.0;
const Color kWhite(1, 1, 1, 1), kUnlock(0, 1, 0, 1), kLock(0.5f, 0.5f, 0.5f, 1);
constexpr int kPrice[3] = {0, 100, 250};

std::string ReadLevelFixture(const std::string& relative) {
    std::ifstream in(std::filesystem::path(SG_TEST_ASSETS) / "level" / relative);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string OfferJson(int i, int x) {
    const std::string n = "Offer" + std::to_string(i), path = "UI/Store/" + n;
    return R"({"name":")" + n + R"(","position":[)" + std::to_string(x) + R"(,0,0],"components":[
        {"type":"RectTransform","fields":{"sizeDelta":[250,250]}},{"type":"Image","fields":{"color":[1,1,1,1]}},
        {"type":"Button"},
        {"type":"Item","fields":{"storeManager":"UI/Store","button":")" + path + R"(","price":)" +
           std::to_string(kPrice[i]) + R"(,"priceHolder":")" + path + R"(/PriceTag","priceText":")" + path +
           R"(/PriceTag/PriceText","backGround":")" + path + R"(","unlockColor":[0,1,0,1],"lockColor":[0.5,0.5,0.5,1],
           "index":)" + std::to_string(i) + R"(}}],
        "children":[{"name":"PriceTag","position":[0,-80,0],"components":[{"type":"RectTransform","fields":{"sizeDelta":[200,60]}}],
            "children":[{"name":"PriceText","components":[{"type":"RectTransform","fields":{"sizeDelta":[200,60]}},{"type":"Text"}]}]}]})";
}

std::shared_ptr<SceneLibrary> ShopLibrary() {
    std::map<std::string, std::string> files;
    files["templates/character.json"] = ReadLevelFixture("templates/character.json");
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(SG_TEST_ASSETS) / "level/animation")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("runner", 0) == 0) files["animation/" + name] = ReadLevelFixture("animation/" + name);
    }
    std::string skins;
    for (int i = 0; i < 3; ++i)
        skins += std::string(i ? "," : "") + R"({"name":"Skin)" + std::to_string(i) +
                 R"(","components":[{"type":"MeshRenderer","fields":{"mesh":"Box"}}]})";
    files["scenes/build.json"] = R"({"scenes":["Shop"]})";
    files["scenes/Shop.json"] = R"({"objects":[
        {"name":"Ground","position":[0,-0.5,0],"components":[{"type":"BoxCollider","fields":{"size":[40,1,40]}}]},
        {"name":"Main Camera","tag":"MainCamera","position":[0,5,-8],"components":[{"type":"Camera"}]},
        {"name":"Runner","template":"templates/character.json","position":[0,0,0],
         "components":[{"type":"PlayerCharacters","fields":{"skins":["Runner/Skins/Skin0","Runner/Skins/Skin1","Runner/Skins/Skin2"]}}],
         "children":[{"name":"Skins","children":[)" + skins + R"(]}]},
        {"name":"UI","components":[{"type":"Canvas"}],"children":[
            {"name":"CoinsText","position":[0,800,0],"components":[{"type":"RectTransform","fields":{"sizeDelta":[200,80]}},{"type":"Text"}]},
            {"name":"Wallet","components":[{"type":"RectTransform"},{"type":"CoinsManager","fields":{"coinsText":"UI/CoinsText"}}]},
            {"name":"Store","active":false,"components":[{"type":"RectTransform","fields":{"sizeDelta":[1080,1920]}},
                {"type":"StoreManager","fields":{"items":["UI/Store/Offer0","UI/Store/Offer1","UI/Store/Offer2"]}}],
             "children":[)" + OfferJson(0, -300) + "," + OfferJson(1, 0) + "," + OfferJson(2, 300) + R"(,
                {"name":"Close","position":[0,-600,0],"components":[{"type":"RectTransform","fields":{"sizeDelta":[200,100]}},
                    {"type":"Image"},{"type":"Button","fields":{"onClick":[{"target":"UI/Store","component":"StoreManager","op":"Close"}]}}]}]}]}]})";
    return SceneLibrary::FromFiles(files);
}

// One run of the game over a given prefs store.
struct Shop {
    explicit Shop(std::unique_ptr<PrefsStore> prefs = PrefsStore::InMemory()) {
        engine.SetPrefs(std::move(prefs));
    }
    void Load() {
        engine.SetSceneLibrary(ShopLibrary());
        engine.LoadSceneNow(0);
        Frame();
    }
    void Frame() { engine.Frame(kDt); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // What the main menu's shop button does; the offers' own first frame follows.
    void Open() {
        engine.Find("UI")->transform().Find("Store")->gameObject().SetActive(true);
        Frame();
    }
    bool IsOpen() const { return engine.Find("UI")->transform().Find("Store")->gameObject().ActiveSelf(); }
    void Tap(const std::string& name) {
        GameObject* o = engine.Find(name);
        ASSERT_NE(o, nullptr) << name;
        ScriptedPointer::Of(engine)->Click(o->GetComponent<RectTransform>()->ScreenRect().Center());
        Frames(2);
    }
    Item& Offer(int i) const { return *engine.Find("Offer" + std::to_string(i))->GetComponent<Item>(); }
    StoreManager& Store() const { return *engine.Find("Store")->GetComponent<StoreManager>(); }
    Color Background(int i) const { return Offer(i).backGround->color; }
    bool TagShown(int i) const { return Offer(i).priceHolder->ActiveSelf(); }
    // The skin models shown on the runner, as a text of 0s and 1s in skin order.
    std::string Worn() const {
        std::string s;
        for (const ObjRef& skin : engine.Find("Runner")->GetComponent<PlayerCharacters>()->skins)
            s += skin->ActiveSelf() ? '1' : '0';
        return s;
    }
    int Stored(const std::string& key, int def = -1) const { return engine.GetPrefs().GetInt(key, def); }
    std::string Counter() const { return engine.Find("CoinsText")->GetComponent<Text>()->text; }

    Engine engine;
};

class ShopTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::Console(false);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() / ("sg-shop-" + std::to_string(getpid()) + "-" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path PrefsFile() const { return dir / "prefs.sqlite3"; }
    std::filesystem::path dir;
};

// A first start: nothing owned, skin 0 worn; opening the shop locks every offer but skin 0's, which
// keeps its own colour, and shows every price.
TEST_F(ShopTest, FirstStartWearsSkinZeroAndLocksTheOtherOffers) {
    Shop s;
    s.Load();
    EXPECT_EQ(s.Worn(), "100");
    s.Open();
    EXPECT_EQ(s.Background(0), kWhite);
    EXPECT_EQ(s.Background(1), kLock);
    EXPECT_EQ(s.Background(2), kLock);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(s.TagShown(i)) << i;
        EXPECT_FALSE(s.Offer(i).purchased) << i;
        EXPECT_EQ(s.Offer(i).priceText->text, std::to_string(kPrice[i])) << i;
    }
    EXPECT_EQ(s.Store().selectedItem, 0);
    EXPECT_EQ(s.Stored(Key::CurrentSkin), 0);
    s.Tap("Close");
    EXPECT_FALSE(s.IsOpen());
}

// Buying with exactly the price takes every coin, stores ownership and the choice, hides the tag and
// dresses the runner; an offer the wallet cannot pay changes nothing; a second tap on the bought
// offer spends nothing.
TEST_F(ShopTest, PurchaseTakesTheCoinsAndStoresOwnershipAndRefusalChangesNothing) {
    Shop s;
    s.engine.GetPrefs().SetInt(Key::Coins, 100);
    s.Load();
    s.Open();
    s.Tap("Offer1");
    EXPECT_EQ(CoinsManager::GetCoins(), 0);
    EXPECT_EQ(s.Counter(), "0");
    EXPECT_EQ(s.Stored(Key::Coins), 0);
    EXPECT_EQ(s.Stored("1Offer1"), 1);
    EXPECT_EQ(s.Stored(Key::CurrentSkin), 1);
    EXPECT_TRUE(s.Offer(1).purchased);
    EXPECT_FALSE(s.TagShown(1));
    EXPECT_EQ(s.Background(1), kUnlock);
    EXPECT_EQ(s.Background(0), kLock);
    EXPECT_EQ(s.Background(2), kLock);
    EXPECT_EQ(s.Worn(), "010");

    const auto keysBefore = s.engine.GetPrefs().Dump();
    s.Tap("Offer2");  // 250 with 0 coins
    EXPECT_EQ(s.engine.GetPrefs().Dump(), keysBefore) << "nothing stored";
    EXPECT_FALSE(s.Offer(2).purchased);
    EXPECT_TRUE(s.TagShown(2));
    EXPECT_EQ(s.Background(2), kLock);
    EXPECT_EQ(s.Background(1), kUnlock);
    EXPECT_EQ(s.Worn(), "010");

    s.Tap("Offer1");
    EXPECT_EQ(CoinsManager::GetCoins(), 0);
    EXPECT_EQ(s.engine.GetPrefs().Dump(), keysBefore);
    EXPECT_EQ(s.Worn(), "010");
}

// An offer another copy of the game on the same data folder bought after this shop read it: the
// tap finds it owned in the store, charges nothing and chooses it.
TEST_F(ShopTest, AnOfferBoughtMeanwhileElsewhereIsNotPaidTwice) {
    Shop s;
    s.engine.GetPrefs().SetInt(Key::Coins, 400);
    s.Load();
    s.Open();
    s.engine.GetPrefs().SetInt("1Offer1", 1);
    s.Tap("Offer1");
    EXPECT_EQ(s.Stored(Key::Coins), 400);
    EXPECT_EQ(CoinsManager::GetCoins(), 400);
    EXPECT_TRUE(s.Offer(1).purchased);
    EXPECT_EQ(s.Stored(Key::CurrentSkin), 1);
    EXPECT_EQ(s.Worn(), "010");
}

// Tapping an owned offer chooses it even when the wallet holds less than its price; reopening the
// shop re-applies the stored choice to the other offers and leaves the chosen one's colour alone
// (the first-start test shows an untouched chosen offer keeping its authored colour).
TEST_F(ShopTest, SelectionAmongOwnedOffersAndReopening) {
    Shop s;
    s.engine.GetPrefs().SetInt(Key::Coins, 400);
    s.Load();
    s.Open();
    s.Tap("Offer1");
    s.Tap("Offer2");
    ASSERT_EQ(CoinsManager::GetCoins(), 50);
    EXPECT_EQ(s.Worn(), "001");
    EXPECT_EQ(s.Background(1), kLock);

    s.Tap("Offer1");  // 100 > 50 coins, but owned
    EXPECT_EQ(CoinsManager::GetCoins(), 50);
    EXPECT_EQ(s.Stored(Key::Coins), 50);
    EXPECT_EQ(s.Stored(Key::CurrentSkin), 1);
    EXPECT_EQ(s.Store().selectedItem, 1);
    EXPECT_EQ(s.Background(1), kUnlock);
    EXPECT_EQ(s.Background(2), kLock);
    EXPECT_EQ(s.Worn(), "010");

    s.Tap("Close");
    ASSERT_FALSE(s.IsOpen());
    s.Open();
    EXPECT_EQ(s.Worn(), "010");
    EXPECT_EQ(s.Store().selectedItem, 1);
    EXPECT_EQ(s.Background(1), kUnlock) << "the chosen offer keeps its colour";
    EXPECT_EQ(s.Background(0), kLock);
    EXPECT_EQ(s.Background(2), kLock);
}

// Ownership, choice and coins come back from the file on a later run: the tag is hidden from the
// offer's first frame and the runner wears the bought skin from its first frame.
TEST_F(ShopTest, OwnershipSurvivesAReopenedStoreOnDisk) {
    {
        Shop first(PrefsStore::Open(PrefsFile()));
        first.engine.GetPrefs().SetInt(Key::Coins, 130);
        first.Load();
        first.Open();
        first.Tap("Offer1");
        ASSERT_TRUE(first.Offer(1).purchased);
    }
    Shop second(PrefsStore::Open(PrefsFile()));
    second.Load();
    EXPECT_EQ(second.Worn(), "010");
    EXPECT_EQ(second.Counter(), "30");
    second.Open();
    EXPECT_FALSE(second.TagShown(1));
    EXPECT_TRUE(second.TagShown(2));
    EXPECT_TRUE(second.Offer(1).purchased);
    // Opening the shop after the restart keeps the stored choice.
    EXPECT_EQ(second.Store().selectedItem, 1);
    EXPECT_EQ(second.Stored(Key::CurrentSkin), 1);
    EXPECT_EQ(second.Worn(), "010");
    EXPECT_EQ(second.Background(0), kLock);
    EXPECT_EQ(second.Background(2), kLock);
    second.Tap("Offer1");
    EXPECT_EQ(CoinsManager::GetCoins(), 30) << "owned: chosen without paying";
}

// Any stored ownership value other than 0 counts as owned (a store written by hand or by another
// build): the tag is hidden and a tap chooses the skin without paying.
TEST_F(ShopTest, AnyStoredOwnershipOtherThanZeroCountsAsOwned) {
    for (const int stored : {1, 2, -1, 0}) {
        SCOPED_TRACE(stored);
        Shop s;
        s.engine.GetPrefs().SetInt("1Offer1", stored);
        s.Load();
        s.Open();
        const bool owned = stored != 0;
        EXPECT_EQ(s.Offer(1).purchased, owned);
        EXPECT_EQ(s.TagShown(1), !owned);
        s.Tap("Offer1");
        EXPECT_EQ(s.Stored(Key::CurrentSkin), owned ? 1 : 0) << "an unowned offer the wallet cannot pay is not chosen";
    }
}

// The coins and the ownership flag go in one commit: when the disk refuses either write, neither is
// stored, the wallet keeps its coins and the offer stays unowned. Failing each write in turn catches
// two separate writes in either order.
TEST_F(ShopTest, APurchaseStoresCoinsAndOwnershipTogetherOrNotAtAll) {
    for (const char* refused : {"coins", "1Offer1"}) {
        SCOPED_TRACE(refused);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        auto log = std::make_shared<CaptureSink>();
        Log::AddSink(log);
        {
            Shop s(PrefsStore::Open(PrefsFile()));
            s.engine.GetPrefs().SetInt(Key::Coins, 100);
            s.Load();
            s.Open();
            // A second connection makes the disk refuse one of the two writes.
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(PrefsFile().c_str(), &db), SQLITE_OK);
            const std::string trigger = std::string("CREATE TRIGGER refuse BEFORE INSERT ON prefs WHEN NEW.key = '") +
                                        refused + "' BEGIN SELECT RAISE(ABORT, 'disk refused'); END";
            ASSERT_EQ(sqlite3_exec(db, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);

            s.Tap("Offer1");
            EXPECT_EQ(CoinsManager::GetCoins(), 100);
            EXPECT_EQ(s.Counter(), "100");
            EXPECT_FALSE(s.Offer(1).purchased);
            EXPECT_TRUE(s.TagShown(1));
            EXPECT_EQ(s.Worn(), "100");
            EXPECT_EQ(s.Background(1), kLock);
            bool warned = false;
            for (const LogLine& l : log->lines) warned |= l.level == LogLevel::Warning && l.text.find("1Offer1") != std::string::npos;
            EXPECT_TRUE(warned) << "the failed purchase is a line in the log";

            ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER refuse", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        Log::RemoveSink(log);
        auto reopened = PrefsStore::Open(PrefsFile());
        EXPECT_EQ(reopened->GetInt(Key::Coins, -1), 100);
        EXPECT_FALSE(reopened->HasKey("1Offer1"));
    }
}

// A stored choice outside the skin list (a store from a build with more skins, or damaged) leaves
// the runner wearing skin 0, never nothing; opening the shop chooses and stores skin 0.
TEST_F(ShopTest, StoredChoiceOutsideTheSkinListFallsBackToSkinZero) {
    for (int stored : {3, 7, -1}) {
        SCOPED_TRACE(stored);
        Shop s;
        s.engine.GetPrefs().SetInt(Key::CurrentSkin, stored);
        s.Load();
        EXPECT_EQ(s.Worn(), "100");
        s.Open();
        EXPECT_EQ(s.Store().selectedItem, 0);
        EXPECT_EQ(s.Stored(Key::CurrentSkin), 0);
        EXPECT_EQ(s.Worn(), "100");
        EXPECT_EQ(s.Background(1), kLock);
        EXPECT_EQ(s.Background(2), kLock);
    }
}

}  // namespace
