// The game as a person plays it, end to end: the real executable in its window on an X display of
// the test's own (VirtualDisplay.h: no other test's window or pointer gets in the way), driven by
// real pointer events (xdotool: press, hold, drag, release) at the places the game's own layout
// puts its buttons (Replica.h), and watched through grabs of the screen and the `stopgo prefs`
// dump. It takes the paths a person takes: a level won by stopping at every red light, continue,
// the next skipped from the play overlay, the shop (buy, equip, close), the settings menu (mute,
// unmute), a level lost by running through red, retry, the play overlay's replay, a pause (the
// window's focus going and the click that brings it back, resume after its count, back to the menu),
// a level lost by standing still until the clock runs out, and a restart of the process that finds
// the coins, the skin and the level again.
//
// Every load (the first start, continue, retry, replay) is made on a slow machine: the game is held
// for most of each few hundredths of a second, so the frame that spans the load is long, as it is on
// a busy or slow computer; the course must still be drawn where the game lays it out.
//
// The window runs on the wall clock at whatever rate the machine manages, so every state is waited
// for by polling the screen (or the store) against a deadline; a missed deadline fails naming what
// was awaited and leaves the grabs, a timeline of the run and the game's log in the test's folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Pictures.h"
#include "Replica.h"
#include "VirtualDisplay.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/store/Prefs.h"
#include "engine/ui/UI.h"
#include "game/economy/Item.h"
#include "game/framework/data/Key.h"
#include "game/level/LevelManager.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace Platform;
using namespace Pictures;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint64_t kSeed = 5;
constexpr int kWidth = 540, kHeight = 960;
// The main menu is settled by then in the replica: the first load's loading page holds 2 s, then
// takes 0.5 s to go off.
constexpr long kMenuFrames = 4 * 60;
// Replica frames for a tween or a page's entrance to finish.
constexpr long kSettleFrames = 180;
// The levels a win of level 1 and a skip of level 2 lead to (build index and shown number alike).
constexpr int kSecondLevel = 2;
constexpr int kThirdLevel = 3;

// Deadlines on the wall clock, wide enough for a slow machine drawing with a software renderer.
constexpr double kStartSeconds = 90.0;   // the process up to its first main menu
constexpr double kPageSeconds = 30.0;    // a page or a panel to come on or go off
constexpr double kWinSeconds = 150.0;    // level 1 played out (its clock gives a player far less)
constexpr double kLoseSeconds = 90.0;    // running through red until the lose page
constexpr double kTimeUpSeconds = 150.0;  // standing still until the clock of level 3 runs out
// A paused level is watched this long for anything that moves on.
constexpr double kPausedSeconds = 1.5;
constexpr double kQuitSeconds = 20.0;
// A state counts once it has held this long: pages and panels have finished coming on.
constexpr double kSteadySeconds = 0.6;
// A reloaded course is watched this long for a world that drifts away after the load.
constexpr double kWatchSeconds = 1.5;
constexpr auto kPollInterval = std::chrono::milliseconds(40);
// A slow machine during a load: the game held this long out of every kHeld + kLetRun, for this long.
constexpr auto kHeld = std::chrono::milliseconds(80);
constexpr auto kLetRun = std::chrono::milliseconds(20);
constexpr double kSlowSeconds = 4.0;
// A click's press lasts this long, as a person's does.
constexpr const char* kClickHold = "0.1";
// The fewest pixels of the board's colour that count as seeing it.
constexpr double kBoardPixels = 60;
// Steering as a person does it: once the runner is this far (world units) off the middle of the
// course a drag of kSteerPixels turns it back, and once it is back within kBackOnLane the finger is
// lifted and put down again, which straightens it. The obstacles of level 1 stand farther out.
constexpr double kOffLane = 0.8;
constexpr double kBackOnLane = 0.25;
constexpr int kSteerPixels = 80;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// ---- colours --------------------------------------------------------------------------------------

// The colour most of a sprite's opaque pixels have: a button's face.
Rgb Dominant(const fs::path& sprite) {
    const Picture p = Load(sprite);
    if (p.rgba.empty()) {
        ADD_FAILURE() << "cannot read " << sprite;
        return {0, 0, 0};
    }
    std::map<int, std::pair<long, std::array<long, 3>>> bins;  // by colour cell: count, sum
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        if (p.rgba[i + 3] < 250) continue;
        auto& [n, sum] = bins[(p.rgba[i] / 32) * 64 + (p.rgba[i + 1] / 32) * 8 + p.rgba[i + 2] / 32];
        ++n;
        for (int c = 0; c < 3; ++c) sum[c] += p.rgba[i + c];
    }
    const auto best = std::max_element(bins.begin(), bins.end(),
                                       [](const auto& a, const auto& b) { return a.second.first < b.second.first; });
    if (best == bins.end()) return {0, 0, 0};
    const auto& [n, sum] = best->second;
    return {static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n)};
}

Rgb Tinted(Rgb c, const Color& tint) {
    return {static_cast<int>(c[0] * tint.r + .5f), static_cast<int>(c[1] * tint.g + .5f),
            static_cast<int>(c[2] * tint.b + .5f)};
}

// The board's two lights as drawn: full green and full red, far from anything else on the course.
bool BoardGreen(Rgb c) { return c[1] > 200 && c[0] < 80 && c[2] < 80; }
bool BoardRed(Rgb c) { return c[0] > 200 && c[1] < 80 && c[2] < 80; }
// The time-up's yellow lamp: bluer yellows (the scenery's, the energy items') stay out.
bool BoardYellow(Rgb c) { return c[0] > 200 && c[1] > 170 && c[2] < 50; }

// The share of the pixels in `box` where the two pictures disagree on `is`.
template <class Pred>
double Mismatch(const Picture& a, const Picture& b, Box box, Pred is) {
    box = a.Clip(b.Clip(box));
    if (box.Empty() || a.rgba.empty() || b.rgba.empty()) return 1.0;
    long n = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            if (is(a.At(x, y)) != is(b.At(x, y))) ++n;
    return static_cast<double>(n) / (static_cast<double>(box.Width()) * box.Height());
}

// ---- where things are, from the game itself -------------------------------------------------------

// A UI image: where it lies and the colour of its face.
struct Face {
    Box box;
    Rgb colour{0, 0, 0};
};

// A skin on offer in the shop; its frame takes one colour while chosen and another otherwise.
struct Offer {
    Face chosen, other;
    int index = 0, price = 0;
    std::string ownershipKey;
};

struct Layout {
    // The main menu.
    Face play, shopTab, settingsButton, sound, store, close;
    Box levelText, wallet;
    std::vector<Offer> offers;  // by skin index
    // The play overlay, and where a finger holds to run (no button there); the clock's digits.
    Face replay, skip, pause;
    int holdX = 0, holdY = 0;
    Box clock;
    // The pause page.
    Face resume, quit;
    // The end pages.
    Face retry, next;
    Box loseTitle, loseReason, winTitle;
    Rgb loseTitleColour{}, winTitleColour{};
    // The world: the runner's back and a stretch of the track ahead of it, on the menu and in play,
    // per level; the skins' and the track's colours; where the board of level 1 shows during a run.
    std::map<int, Box> runnerMenu, runnerPlay, trackMenu, trackPlay;
    std::map<int, Rgb> skins;
    Rgb track{};
    float trackHalfWidth = 0.f;
    Box board;
    // Where the board of each level stands at the start, its lamp at its largest (a flip grows it).
    std::map<int, Box> startBoard;
};

Face ImageFace(Replica& game, const std::string& path) {
    Face f;
    f.box = game.UiBox(path);
    const Image* image = game.Get<Image>(path);
    if (!image || image->sprite.path.empty()) {
        ADD_FAILURE() << "no sprite image at " << path;
        return f;
    }
    f.colour = Tinted(Dominant(fs::path(SG_ASSETS) / image->sprite.path), image->color);
    return f;
}

Rgb TextColour(Replica& game, const std::string& path) {
    const Text* text = game.Get<Text>(path);
    if (!text) ADD_FAILURE() << "no text at " << path;
    return text ? ToRgb(text->color) : Rgb{0, 0, 0};
}

void Settle(Replica& game, long frames) { game.PlayTo(game.Frames() + frames); }

// The track from 3 to 6 units ahead of the start, across the runner's lane: clear of the runner,
// the crowd and the menu's hints.
Box TrackAhead(Replica& game) {
    const Transform* start = game.Find("Course/Start");
    if (!start) {
        ADD_FAILURE() << "no Course/Start";
        return {};
    }
    return game.WorldBox(*start, {-1.f, 0.f, 3.f}, {1.f, 0.f, 6.f});
}

// The track's colour and half its width (a unit box scaled to the track).
void TrackOf(Replica& game, Layout& l) {
    const Transform* track = game.Find("Course/Track");
    const MeshRenderer* mesh = game.Get<MeshRenderer>("Course/Track");
    if (!mesh) {
        ADD_FAILURE() << "no Course/Track mesh";
        return;
    }
    l.track = ToRgb(mesh->color);
    l.trackHalfWidth = track->LossyScale().x * 0.5f;
}

// Where the runner and the track ahead of it lie on the menu and in play of level `level`; for
// level 1 also the menu, the shop, the settings menu, the play overlay and the lose page, and the
// places and colours on them.
void MenuAndPlay(Layout& l, int level) {
    Replica game(kSeed, false, level);
    game.PlayTo(kMenuFrames);
    ASSERT_FALSE(PageShowing(game.engine(), "Loading"));
    l.runnerMenu[level] = game.RunnerBack();
    l.trackMenu[level] = TrackAhead(game);
    if (level == 1) {
        TrackOf(game, l);
        l.play = ImageFace(game, "Menu/MainMenu/PlayButton");
        l.levelText = game.UiBox("Menu/MainMenu/LevelText");
        l.wallet = game.UiBox("Menu/Wallet/Text");
        l.shopTab = ImageFace(game, "Menu/MainMenu/BottomTabs/ShopTab");
        l.settingsButton = ImageFace(game, "Menu/MainMenu/Settings/SettingsButton");

        // The settings menu fanned out, and back.
        game.Click("Menu/MainMenu/Settings/SettingsButton");
        Settle(game, kSettleFrames);
        l.sound = ImageFace(game, "Menu/MainMenu/Settings/Sound");
        game.Click("Menu/MainMenu/Settings/SettingsButton");
        Settle(game, kSettleFrames);

        // The shop: every offer, and the close button.
        game.Click("Menu/MainMenu/BottomTabs/ShopTab");
        Settle(game, kSettleFrames);
        ASSERT_TRUE(PageShowing(game.engine(), "MainMenu/Store")) << "the shop tab opened no shop";
        l.store = ImageFace(game, "Menu/MainMenu/Store");
        l.close = ImageFace(game, "Menu/MainMenu/Store/CloseButton");
        for (const Item* item : game.engine().FindObjectsOfType<Item>(true)) {
            Offer o;
            o.chosen.box = o.other.box = game.UiBox("Menu/MainMenu/Store/Items/" + item->gameObject().Name());
            if (const Image* frame = item->backGround.Get()) {
                const Rgb face = Dominant(fs::path(SG_ASSETS) / frame->sprite.path);
                o.chosen.colour = Tinted(face, item->unlockColor);
                o.other.colour = Tinted(face, item->lockColor);
            }
            o.index = item->index;
            o.price = item->price;
            o.ownershipKey = item->OwnershipKey();
            l.offers.push_back(o);
            l.skins[o.index] = game.SkinColour(o.index);
        }
        std::sort(l.offers.begin(), l.offers.end(), [](const Offer& a, const Offer& b) { return a.index < b.index; });
        game.Click("Menu/MainMenu/Store/CloseButton");
        Settle(game, kSettleFrames);
        ASSERT_FALSE(PageShowing(game.engine(), "MainMenu/Store")) << "the close button left the shop open";
    }

    game.Click("Menu/MainMenu/PlayButton");
    Settle(game, 2 * kSettleFrames);
    ASSERT_TRUE(PageShowing(game.engine(), "Play")) << "play brought no play overlay";
    l.runnerPlay[level] = game.RunnerBack();
    l.trackPlay[level] = TrackAhead(game);
    if (const LevelManager* light = game.engine().FindObjectOfType<LevelManager>(); light && light->board) {
        const Box b = game.WorldBox(light->board->transform(), {-0.5f, -0.5f, 0.f}, {0.5f, 0.5f, 0.f});
        l.startBoard[level] = {b.x0 - 20, b.y0 - 10, b.x1 + 20, b.y1 + 10};
    }
    if (level != 1) return;
    l.replay = ImageFace(game, "Menu/Play/ReplayButton");
    l.skip = ImageFace(game, "Menu/Play/SkipButton");
    l.pause = ImageFace(game, "Menu/Play/PauseButton");
    l.clock = game.UiBox("HUD/Clock/Text");

    // The pause page's buttons; resume, and play goes on after the count.
    game.Click("Menu/Play/PauseButton");
    Settle(game, 30);
    ASSERT_TRUE(PageShowing(game.engine(), "Pause")) << "the pause button paused nothing";
    l.resume = ImageFace(game, "Menu/Pause/Panel/ResumeButton");
    l.quit = ImageFace(game, "Menu/Pause/Panel/QuitButton");
    game.Click("Menu/Pause/Panel/ResumeButton");
    Settle(game, 4 * 60);
    ASSERT_FALSE(PageShowing(game.engine(), "Pause")) << "resume never went back to play";
    // Low in the middle, where a thumb rests, or further up.
    bool free = false;
    for (const int y : {672, 576, 768, 480})
        if (!free && game.Free(kWidth / 2, y)) {
            l.holdX = kWidth / 2;
            l.holdY = y;
            free = true;
        }
    ASSERT_TRUE(free) << "no free place to hold on the play overlay";

    // Held through red: the lose page.
    ScriptedPointer::Of(game.engine())->Press(Vec2(l.holdX, kHeight - l.holdY));
    ASSERT_TRUE(game.PlayUntil([&] { return PageShowing(game.engine(), "Lose"); }, game.Frames() + 90 * 60))
        << "holding through red never lost level 1";
    Settle(game, kSettleFrames);
    l.retry = ImageFace(game, "Menu/Lose/RetryButton");
    l.loseTitle = game.UiBox("Menu/Lose/Title");
    l.loseReason = game.UiBox("Menu/Lose/Reason");
    l.loseTitleColour = TextColour(game, "Menu/Lose/Title");
}

// Level 1 won by the win bot: where the board shows all the way up the course, and the win page.
void WinRun(Layout& l) {
    Replica game(kSeed, true);
    LevelManager* const light = game.PlayUntilTheLightRuns(30 * 60);
    ASSERT_TRUE(light) << "the bot never started the level";
    bool first = true;
    ASSERT_TRUE(game.PlayUntil(
        [&] {
            if (light->board) {
                const Box b = game.WorldBox(light->board->transform(), {-0.5f, -0.5f, 0.f}, {0.5f, 0.5f, 0.f});
                if (first) l.board = b;
                l.board = {std::min(l.board.x0, b.x0), std::min(l.board.y0, b.y0), std::max(l.board.x1, b.x1),
                           std::max(l.board.y1, b.y1)};
                first = false;
            }
            return PageShowing(game.engine(), "Win");
        },
        game.Frames() + 120 * 60))
        << "the bot did not win level 1";
    // The page as it stays for a person, who does not move on the moment it is up as the bot does.
    if (GameObject* bot = game.engine().Find("Bot")) game.engine().Destroy(bot);
    Settle(game, kSettleFrames);
    l.next = ImageFace(game, "Menu/Win/ContinueButton");
    l.winTitle = game.UiBox("Menu/Win/Title");
    l.winTitleColour = TextColour(game, "Menu/Win/Title");
    // Some room for a runner that keeps to another lane than the bot's.
    l.board = {l.board.x0 - 30, l.board.y0 - 10, l.board.x1 + 30, l.board.y1 + 10};
}

// ---- the game in its window ---------------------------------------------------------------------

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::map<std::string, std::string> ParsePrefs(const std::string& out) {
    std::map<std::string, std::string> kv;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (const size_t eq = line.find('='); eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
    return kv;
}

int IntOf(const std::map<std::string, std::string>& prefs, const std::string& key, int missing) {
    const auto it = prefs.find(key);
    return it == prefs.end() ? missing : std::stoi(it->second);
}

std::string Dump(const std::map<std::string, std::string>& prefs) {
    std::string s;
    for (const auto& [k, v] : prefs) s += k + "=" + v + " ";
    return s;
}

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool"})
            if (Shell(std::string("command -v ") + tool).status != 0) GTEST_SKIP() << tool << " is not installed";
        std::string reason;
        display = VirtualDisplay::Start(reason);
        ASSERT_TRUE(display) << reason;
        dir = fs::temp_directory_path() / ("stopgo-e2e-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        timeline.open(dir / "timeline.txt");
        started = Clock::now();
    }
    void TearDown() override {
        Kill();
        if (HasFailure()) std::printf("the grabs, the timeline and the game's log are in %s\n", dir.c_str());
        else if (!dir.empty()) fs::remove_all(dir);
    }

    // A line of the timeline, with the seconds since the test began.
    void Note(const std::string& what) {
        char at[32];
        std::snprintf(at, sizeof at, "%7.2f s  ", Since(started));
        timeline << at << what << std::endl;
    }

    // ---- the process ----

    void Launch() {
        std::vector<std::string> env{"DISPLAY=" + display->Name()};
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).substr(0, 8) != "DISPLAY=") env.emplace_back(*e);
        ++launches;
        const std::string log = (dir / ("game-" + std::to_string(launches) + ".log")).string();
        const std::string out = (dir / ("game-" + std::to_string(launches) + ".out")).string();
        game = SpawnTied({SG_STOPGO, "--data-dir", (dir / "data").string(), "--seed", std::to_string(kSeed), "--log", log},
                         &env, out.c_str());
        ASSERT_GT(game, 0) << "cannot start " << SG_STOPGO;
        Note("started the game (pid " + std::to_string(game) + ")");
        // Its window, once it is mapped, and where it lies on the screen.
        const auto t0 = Clock::now();
        std::string wid;
        while (wid.empty() && Since(t0) < kStartSeconds && Running()) {
            const RunResult s = X("search --onlyvisible --pid " + std::to_string(game));
            std::istringstream(s.out) >> wid;
            if (wid.empty()) std::this_thread::sleep_for(kPollInterval);
        }
        ASSERT_TRUE(Running()) << "the game exited (status " << exitStatus << ") before its window came up; " << Log();
        ASSERT_FALSE(wid.empty()) << "no window of the game came up within " << kStartSeconds << " s; " << Log();
        const RunResult g = X("getwindowgeometry --shell " + wid);
        std::map<std::string, std::string> geometry = ParsePrefs(g.out);
        ASSERT_TRUE(geometry.count("X") && geometry.count("WIDTH")) << g.out;
        origin = {std::stoi(geometry["X"]), std::stoi(geometry["Y"])};
        ASSERT_EQ(std::stoi(geometry["WIDTH"]), kWidth) << g.out;
        ASSERT_EQ(std::stoi(geometry["HEIGHT"]), kHeight) << g.out;
    }

    bool Running() {
        if (game <= 0) return false;
        int status = 0;
        if (waitpid(game, &status, WNOHANG) == game) {
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            game = -1;
            return false;
        }
        return true;
    }

    // Asks the game to quit as a window's close does (SDL makes a quit of the signal).
    void Quit() {
        ASSERT_TRUE(Running()) << "the game is gone already; " << Log();
        kill(game, SIGTERM);
        const auto t0 = Clock::now();
        while (Running() && Since(t0) < kQuitSeconds) std::this_thread::sleep_for(kPollInterval);
        ASSERT_FALSE(Running()) << "the game did not quit within " << kQuitSeconds << " s";
        EXPECT_EQ(exitStatus, 0) << Log();
        Note("the game quit with status " + std::to_string(exitStatus));
    }

    // A slow machine for a while: the game is held for most of every short stretch of wall time,
    // so its frames, and the frame that spans a scene load above all, take several times as long.
    void SlowDown(double seconds) {
        Note("slowing the game down");
        const auto t0 = Clock::now();
        while (Since(t0) < seconds && Running()) {
            kill(game, SIGSTOP);
            std::this_thread::sleep_for(kHeld);
            kill(game, SIGCONT);
            std::this_thread::sleep_for(kLetRun);
        }
        kill(game, SIGCONT);
        Note("the game runs at its pace again");
    }

    void Kill() {
        if (!Running()) return;
        kill(game, SIGKILL);
        waitpid(game, nullptr, 0);
        game = -1;
    }

    // The end of the game's console output, for failure messages.
    std::string Log() const {
        const std::string out = ReadFile(dir / ("game-" + std::to_string(launches) + ".out"));
        return "the game's output ends: " + out.substr(out.size() > 1500 ? out.size() - 1500 : 0);
    }

    std::map<std::string, std::string> Prefs() {
        const RunResult r = Shell(std::string(SG_STOPGO) + " prefs --data-dir " + (dir / "data").string());
        EXPECT_EQ(r.status, 0) << r.out;
        return ParsePrefs(r.out);
    }

    // ---- the pointer: the X server's own, moved and pressed through XTEST ----

    RunResult X(const std::string& command) {
        return Shell("DISPLAY=" + display->Name() + " timeout 20 xdotool " + command);
    }
    std::string At(int x, int y) const {
        return "mousemove " + std::to_string(origin.first + x) + " " + std::to_string(origin.second + y);
    }
    void Press(int x, int y) {
        X(At(x, y) + " mousedown 1");
        Note("press at " + std::to_string(x) + "," + std::to_string(y));
    }
    void DragTo(int x, int y) { X(At(x, y)); }
    void Release() {
        X("mouseup 1");
        Note("release");
    }
    // The focus goes to the screen's root window, as when a person switches to another program,
    // and comes back with a click in the game's window at (x, y), as a window manager that gives
    // the focus to the window clicked does: focus first, then the press.
    void FocusAway() {
        const RunResult root = X("search --maxdepth 0 --name ''");
        std::string id;
        std::istringstream(root.out) >> id;
        ASSERT_FALSE(id.empty()) << "no root window: " << root.out;
        X("windowfocus " + id);
        Note("the focus went to the root window");
    }
    void ClickBack(int x, int y) {
        const RunResult w = X("search --onlyvisible --pid " + std::to_string(game));
        std::string wid;
        std::istringstream(w.out) >> wid;
        ASSERT_FALSE(wid.empty()) << "the game's window is gone";
        X("windowfocus " + wid + " " + At(x, y) + " mousedown 1 sleep " + kClickHold + " mouseup 1");
        Note("clicked back into the window at " + std::to_string(x) + "," + std::to_string(y));
    }

    void Click(const Box& b, const std::string& what) {
        const int x = (b.x0 + b.x1) / 2, y = (b.y0 + b.y1) / 2;
        X(At(x, y) + " mousedown 1 sleep " + kClickHold + " mouseup 1");
        Note("click " + what + " at " + std::to_string(x) + "," + std::to_string(y));
    }

    // ---- the screen ----

    Picture Grab() { return display->Grab({origin.first, origin.second, origin.first + kWidth, origin.second + kHeight}); }

    // Saves a grab under the test's folder (kept when the test fails).
    void Keep(const Picture& p, const std::string& name) {
        SavePng(p, (dir / (std::to_string(++grabs) + "-" + name + ".png")).string());
    }

    // Grabs until `ready` has held for `steady` seconds; fails naming `what` when it has not within
    // `seconds`, or when the game has gone. The grab that showed it is kept as `what`.
    template <class Pred>
    std::optional<Picture> WaitFor(const std::string& what, double seconds, Pred ready, double steady = kSteadySeconds) {
        const auto t0 = Clock::now();
        bool holding = false;  // `ready` held at the last grab, since `since`
        Clock::time_point since = t0;
        Picture p;
        while (Since(t0) < seconds) {
            if (!Running()) {
                ADD_FAILURE() << "the game exited (status " << exitStatus << ") while waiting for " << what << "; "
                              << Log();
                Keep(p, "exited-waiting-for-" + what);
                return std::nullopt;
            }
            p = Grab();
            if (!p.rgba.empty() && ready(p)) {
                if (!holding) since = Clock::now();
                holding = true;
                if (Since(since) >= steady) {
                    Keep(p, what);
                    Note(what);
                    return p;
                }
            } else {
                holding = false;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
        ADD_FAILURE() << "timed out after " << seconds << " s waiting for " << what << " (last grab kept); " << Log();
        Keep(p, "timed-out-waiting-for-" + what);
        Note("timed out waiting for " + what);
        return std::nullopt;
    }

    // Polls the store until `ready` holds for it.
    template <class Pred>
    std::map<std::string, std::string> WaitForPrefs(const std::string& what, Pred ready) {
        const auto t0 = Clock::now();
        std::map<std::string, std::string> prefs;
        while (Since(t0) < kPageSeconds) {
            prefs = Prefs();
            if (ready(prefs)) {
                Note(what);
                return prefs;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
        ADD_FAILURE() << "timed out waiting for the store to hold " << what << "; it holds " << Dump(prefs);
        return prefs;
    }

    // Whether most of a face shows its colour: of its hue when it has one (shading and edges keep
    // the hue), else near it.
    bool Shows(const Picture& p, const Face& f, double share = 0.4) const {
        const int hi = std::max({f.colour[0], f.colour[1], f.colour[2]});
        const int lo = std::min({f.colour[0], f.colour[1], f.colour[2]});
        const bool hued = hi > 0 && hi - lo > hi / 4;
        return p.Share(f.box.Inner(0.8f), [&](Rgb c) {
            return hued ? HueOf(c, f.colour, 0.97) : static_cast<bool>(Near(c, f.colour, 30));
        }) > share;
    }
    bool MenuOn(const Picture& p) const {
        return Shows(p, layout.play) && p.Share(layout.levelText.Inner(0.5f), White) > 0.1 && !Shows(p, layout.store, 0.3);
    }
    bool OverlayOn(const Picture& p) const { return Shows(p, layout.replay) && Shows(p, layout.skip); }
    // (The overlay's buttons keep their hue under the pause page's shade: only the page's own tell.)
    bool PauseOn(const Picture& p) const { return Shows(p, layout.resume) && Shows(p, layout.quit); }
    bool WinOn(const Picture& p) const {
        return Shows(p, layout.next) &&
               p.Share(layout.winTitle, [&](Rgb c) { return static_cast<bool>(Near(c, layout.winTitleColour, 40)); }) > 0.05;
    }
    bool LoseOn(const Picture& p) const {
        return Shows(p, layout.retry) &&
               p.Share(layout.loseTitle, [&](Rgb c) { return static_cast<bool>(Near(c, layout.loseTitleColour, 40)); }) > 0.05;
    }
    // The runner in its place, wearing skin `skin`.
    double RunnerShare(const Picture& p, const Box& back, int skin) const {
        const Rgb colour = layout.skins.at(skin);
        return p.Share(back, [&](Rgb c) { return HueOf(c, colour, 0.97); });
    }
    // The track where it lies ahead of the runner at the start.
    double TrackShare(const Picture& p, const Box& ahead) const {
        return p.Share(ahead, [&](Rgb c) { return HueOf(c, layout.track, 0.99) && !White(c); });
    }

    // The course drawn as the game lays it out, with the runner at the start in skin `skin`,
    // checked on every grab for a while: a world that drifts off after a load shows within it.
    void ExpectCourseInPlace(const Box& back, const Box& ahead, int skin, const std::string& after) {
        const auto t0 = Clock::now();
        while (Since(t0) < kWatchSeconds) {
            const Picture p = Grab();
            const double runner = RunnerShare(p, back, skin), track = TrackShare(p, ahead);
            if (runner < 0.4 || track < 0.5) {
                Keep(p, "course-out-of-place-after-" + after);
                ADD_FAILURE() << "after " << after << " the course is not where the game lays it out: " << runner
                              << " of the runner's back " << back << " shows skin " << skin << ", " << track
                              << " of the track ahead " << ahead << " shows the track";
                return;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
    }

    // Where the runner is across the course (world units, right positive), from the track's edges
    // in the rows about its feet: the camera keeps the runner in its column and the course moves
    // under it. The median of the rows, so a contestant over an edge in some of them does not count.
    std::optional<double> RunnerAcross(const Picture& p) const {
        const Box& back = layout.runnerPlay.at(1);
        const double column = (back.x0 + back.x1) / 2.0;
        std::vector<double> across;
        for (int y = back.y1; y < back.y1 + 80 && y < p.height; y += 8) {
            int left = -1, right = -1;
            for (int x = 0; x < p.width; ++x)
                if (HueOf(p.At(x, y), layout.track, 0.99) && !White(p.At(x, y))) {
                    if (left < 0) left = x;
                    right = x;
                }
            if (left < 0 || right - left < p.width / 4) continue;
            across.push_back(layout.trackHalfWidth * (2.0 * (column - left) / (right - left) - 1.0));
        }
        if (across.size() < 3) return std::nullopt;
        std::nth_element(across.begin(), across.begin() + across.size() / 2, across.end());
        return across[across.size() / 2];
    }

    // Holds to run while the board is green and lets go while it is red, steering back to the
    // middle of the course whenever the runner strays, until level 1 is won.
    bool PlayToWin() {
        int releases = 0;
        bool holding = false;
        int steering = 0;  // the way the finger has dragged: -1 left, +1 right
        const auto t0 = Clock::now();
        Picture p;
        while (Since(t0) < kWinSeconds && Running()) {
            p = Grab();
            if (WinOn(p)) break;
            if (LoseOn(p)) {
                Keep(p, "lost-level-1");
                ADD_FAILURE() << "level 1 was lost although the finger let go at every red board it saw (" << releases
                              << " of them)";
                return false;
            }
            const double red = p.Share(layout.board, BoardRed) * layout.board.Width() * layout.board.Height();
            const double green = p.Share(layout.board, BoardGreen) * layout.board.Width() * layout.board.Height();
            if (holding && red >= kBoardPixels && red > 2 * green) {
                Release();
                holding = false;
                steering = 0;
                ++releases;
                Keep(p, "red");
                Note("the board is red (" + std::to_string(static_cast<int>(red)) + " px)");
            } else if (!holding && green >= kBoardPixels && green > 2 * red) {
                Note("the board is green (" + std::to_string(static_cast<int>(green)) + " px)");
                Press(layout.holdX, layout.holdY);
                holding = true;
            } else if (holding) {
                Steer(RunnerAcross(p), steering);
            }
            std::this_thread::sleep_for(kPollInterval);
        }
        if (holding) Release();
        if (!WaitFor("the win page", kPageSeconds, [&](const Picture& q) { return WinOn(q); })) return false;
        EXPECT_GT(releases, 0) << "level 1 was won without ever stopping at red";
        return true;
    }

    // One look at where the runner is and what the finger does about it.
    void Steer(std::optional<double> across, int& steering) {
        if (!across) return;
        char at[64];
        std::snprintf(at, sizeof at, "the runner is %.2f across", *across);
        if (steering == 0 && std::abs(*across) > kOffLane) {
            steering = *across > 0 ? -1 : 1;
            Note(std::string(at) + ": steer " + (steering < 0 ? "left" : "right"));
            for (int step = 1; step <= 4; ++step) DragTo(layout.holdX + steering * kSteerPixels * step / 4, layout.holdY);
        } else if (steering != 0 && *across * -steering < kBackOnLane) {
            Note(std::string(at) + ": straighten");
            Release();
            Press(layout.holdX, layout.holdY);
            steering = 0;
        }
    }

    // Holds from the play overlay on, with a drag to each side, until the lose page is up; the
    // lose page as it showed.
    std::optional<Picture> RunThroughRed(const std::string& what) {
        Press(layout.holdX, layout.holdY);
        for (const int dx : {15, 30, 45, 30, 15, 0, -15, -30, -45, -30, -15, 0}) DragTo(layout.holdX + dx, layout.holdY);
        auto lost = WaitFor(what, kLoseSeconds, [&](const Picture& p) { return LoseOn(p); });
        Release();
        return lost;
    }

    std::unique_ptr<VirtualDisplay> display;
    fs::path dir;
    std::ofstream timeline;
    Clock::time_point started;
    pid_t game = -1;
    int exitStatus = -1;
    int launches = 0;
    int grabs = 0;
    std::pair<int, int> origin{0, 0};
    Layout layout;
};

TEST_F(EndToEndTest, APersonPlaysWinsLosesRetriesShopsMutesAndComesBack) {
    for (const int level : {1, kSecondLevel, kThirdLevel}) MenuAndPlay(layout, level);
    WinRun(layout);
    ASSERT_FALSE(HasFailure()) << "the layout could not be read from the game";
    Note("layout read");

    // A first start: the main menu of level 1, the runner in the first-start skin, nothing stored
    // of progress or coins.
    ASSERT_NO_FATAL_FAILURE(Launch());
    SlowDown(kSlowSeconds);
    const auto first = WaitFor("the first main menu", kStartSeconds, [&](const Picture& p) { return MenuOn(p); });
    ASSERT_TRUE(first);
    ExpectCourseInPlace(layout.runnerMenu[1], layout.trackMenu[1], 0, "the first start");
    auto prefs = Prefs();
    EXPECT_EQ(IntOf(prefs, Key::Coins, 0), 0) << Dump(prefs);
    EXPECT_EQ(IntOf(prefs, Key::NextLevel, 1), 1) << Dump(prefs);

    // Play and win, stopping at every red light.
    Click(layout.play.box, "PLAY");
    ASSERT_TRUE(WaitFor("the play overlay", kPageSeconds, [&](const Picture& p) { return OverlayOn(p); }, 0.0));
    ASSERT_TRUE(PlayToWin());
    prefs = WaitForPrefs("the win's level", [](const auto& kv) { return IntOf(kv, Key::NextLevel, 1) == kSecondLevel; });
    const int won = IntOf(prefs, Key::Coins, 0);
    EXPECT_GT(won, 0) << Dump(prefs);
    EXPECT_EQ(IntOf(prefs, Key::LevelUI, 1), kSecondLevel) << Dump(prefs);

    // Continue: the menu of the next level, its number in place of the first one's.
    Click(layout.next.box, "CONTINUE");
    SlowDown(kSlowSeconds);
    const auto second = WaitFor("the menu after continue", kPageSeconds, [&](const Picture& p) { return MenuOn(p); });
    ASSERT_TRUE(second);
    EXPECT_GT(Mismatch(*first, *second, layout.levelText, White), 0.01) << "the menu still shows the first level";
    ExpectCourseInPlace(layout.runnerMenu[kSecondLevel], layout.trackMenu[kSecondLevel], 0, "continue");

    // Skip the level from the play overlay: a win of its own, with its reward (one win may pay too
    // little for any skin), and on to the level after it.
    Click(layout.play.box, "PLAY");
    ASSERT_TRUE(WaitFor("the play overlay of level 2", kPageSeconds, [&](const Picture& p) { return OverlayOn(p); }));
    Click(layout.skip.box, "SKIP");
    ASSERT_TRUE(WaitFor("the win page after skip", kPageSeconds, [&](const Picture& p) { return WinOn(p); }));
    prefs = WaitForPrefs("the skipped level", [](const auto& kv) { return IntOf(kv, Key::NextLevel, 1) == kThirdLevel; });
    const int coins = IntOf(prefs, Key::Coins, 0);
    EXPECT_GT(coins, won) << Dump(prefs);
    Click(layout.next.box, "CONTINUE");
    const auto third = WaitFor("the menu after the skipped level", kPageSeconds, [&](const Picture& p) { return MenuOn(p); });
    ASSERT_TRUE(third);
    EXPECT_GT(Mismatch(*second, *third, layout.levelText, White), 0.01) << "the menu still shows the skipped level";
    ExpectCourseInPlace(layout.runnerMenu[kThirdLevel], layout.trackMenu[kThirdLevel], 0, "continue after skip");

    // The shop: buy the dearest skin the coins pay for with some left over (so that the wallet a
    // restart shows differs from a first start's empty one), equip the first-start one and the
    // bought one again, close.
    const Offer* buy = nullptr;
    for (const Offer& o : layout.offers)
        if (o.index != 0 && o.price > 0 && o.price < coins && (!buy || o.price > buy->price)) buy = &o;
    ASSERT_TRUE(buy) << "two wins paid " << coins << " coins: not enough for any skin";
    ASSERT_FALSE(layout.offers.empty());
    const Offer& firstSkin = layout.offers.front();
    Click(layout.shopTab.box, "the shop tab");
    const auto shop = WaitFor("the shop", kPageSeconds, [&](const Picture& p) { return Shows(p, layout.store); });
    ASSERT_TRUE(shop);
    EXPECT_TRUE(Shows(*shop, buy->other, 0.3)) << "the skin to buy is shown as chosen";
    Click(buy->chosen.box, "the skin to buy");
    // The purchase (coins and ownership, one commit) and the choice of the bought skin are two
    // writes: wait for both rather than read between them.
    prefs = WaitForPrefs("the bought skin, chosen", [&](const auto& kv) {
        return IntOf(kv, buy->ownershipKey, 0) != 0 && IntOf(kv, Key::CurrentSkin, -1) == buy->index;
    });
    EXPECT_EQ(IntOf(prefs, Key::Coins, 0), coins - buy->price) << Dump(prefs);
    EXPECT_EQ(IntOf(prefs, Key::CurrentSkin, 0), buy->index) << Dump(prefs);
    EXPECT_TRUE(WaitFor("the bought skin shown as chosen", kPageSeconds,
                        [&](const Picture& p) { return Shows(p, buy->chosen, 0.3); }));
    Click(firstSkin.chosen.box, "the first-start skin");
    WaitForPrefs("the first-start skin chosen", [&](const auto& kv) { return IntOf(kv, Key::CurrentSkin, -1) == firstSkin.index; });
    EXPECT_TRUE(WaitFor("the first-start skin shown as chosen", kPageSeconds, [&](const Picture& p) {
        return Shows(p, firstSkin.chosen, 0.3) && Shows(p, buy->other, 0.3);
    }));
    Click(buy->chosen.box, "the bought skin");
    prefs = WaitForPrefs("the bought skin chosen again", [&](const auto& kv) { return IntOf(kv, Key::CurrentSkin, -1) == buy->index; });
    EXPECT_EQ(IntOf(prefs, Key::Coins, 0), coins - buy->price) << "an owned skin was paid for twice: " << Dump(prefs);
    EXPECT_TRUE(WaitFor("the bought skin shown as chosen again", kPageSeconds, [&](const Picture& p) {
        return Shows(p, buy->chosen, 0.3) && Shows(p, firstSkin.other, 0.3);
    }));
    Click(layout.close.box, "close the shop");
    const auto dressed = WaitFor("the menu after the shop", kPageSeconds, [&](const Picture& p) { return MenuOn(p); });
    ASSERT_TRUE(dressed);
    EXPECT_GT(RunnerShare(*dressed, layout.runnerMenu[kThirdLevel], buy->index), 0.4) << "the runner does not wear the bought skin";
    EXPECT_GT(Mismatch(*third, *dressed, layout.wallet, White), 0.01) << "the wallet shows the coins before the purchase";

    // Settings: fan out, mute, unmute, fold. The icon shows each state; the sound switch is kept
    // under "mute" (unmuted again: 0), nothing else is stored.
    auto stored = Prefs();
    Click(layout.settingsButton.box, "the settings button");
    const auto soundOn = WaitFor("the sound item", kPageSeconds, [&](const Picture& p) { return Shows(p, layout.sound, 0.1); });
    ASSERT_TRUE(soundOn);
    Click(layout.sound.box, "the sound item (mute)");
    const auto muted = WaitFor("the muted icon", kPageSeconds, [&](const Picture& p) {
        return Mismatch(*soundOn, p, layout.sound.box, White) > 0.03;
    });
    Click(layout.sound.box, "the sound item (unmute)");
    EXPECT_TRUE(WaitFor("the sound icon again", kPageSeconds, [&](const Picture& p) {
        return Mismatch(*soundOn, p, layout.sound.box, White) < 0.01;
    }));
    EXPECT_TRUE(muted);
    Click(layout.settingsButton.box, "the settings button (fold)");
    // Folded: where the sound item was, the menu looks as it did before the settings opened (the
    // icon's white glyph gone; its hue alone would not do, since the course's scenery behind it
    // can share it).
    EXPECT_TRUE(WaitFor("the settings folded", kPageSeconds, [&](const Picture& p) {
        return Mismatch(*dressed, p, layout.sound.box, White) < 0.01;
    }));
    stored["mute"] = "0";
    EXPECT_EQ(Prefs(), stored) << "the settings menu stored something else";

    // Run through red, dragging to each side: caught, the lose page; the store keeps the level.
    Click(layout.play.box, "PLAY");
    ASSERT_TRUE(WaitFor("the play overlay of level 3", kPageSeconds, [&](const Picture& p) { return OverlayOn(p); }, 0.0));
    const auto lostOnRed = RunThroughRed("the lose page");
    ASSERT_TRUE(lostOnRed);
    prefs = Prefs();
    EXPECT_EQ(IntOf(prefs, Key::NextLevel, 1), kThirdLevel) << Dump(prefs);
    EXPECT_EQ(IntOf(prefs, Key::Coins, 0), coins - buy->price) << Dump(prefs);

    // Retry: the same level's menu, the course where it was.
    Click(layout.retry.box, "RETRY");
    SlowDown(kSlowSeconds);
    const auto retried = WaitFor("the menu after retry", kPageSeconds, [&](const Picture& p) { return MenuOn(p); });
    ASSERT_TRUE(retried);
    EXPECT_LT(Mismatch(*third, *retried, layout.levelText, White), 0.01) << "retry shows another level";
    ExpectCourseInPlace(layout.runnerMenu[kThirdLevel], layout.trackMenu[kThirdLevel], buy->index, "retry");

    // Replay from the play overlay: the level again, playable at once with the overlay on. A
    // failure here leaves the rest to the restart below.
    Click(layout.play.box, "PLAY");
    ASSERT_TRUE(WaitFor("the play overlay before replay", kPageSeconds, [&](const Picture& p) { return OverlayOn(p); }, 0.0));
    Click(layout.replay.box, "REPLAY");
    SlowDown(kSlowSeconds);
    if (WaitFor("the play overlay after replay", kPageSeconds, [&](const Picture& p) { return OverlayOn(p); })) {
        ExpectCourseInPlace(layout.runnerPlay[kThirdLevel], layout.trackPlay[kThirdLevel], buy->index, "replay");
        if (RunThroughRed("the lose page after replay")) {
            Click(layout.retry.box, "RETRY");
            WaitFor("the menu after the replayed level", kPageSeconds, [&](const Picture& p) { return MenuOn(p); });
        }
    }

    // Pause: the page comes over the level and nothing under it goes on, the clock above all,
    // through the window's focus going and the click that brings it back, which neither runs nor
    // resumes. RESUME counts down and play goes on from where it stood; MENU leaves the level for
    // the main menu, the store as it was.
    const auto beforePause = Prefs();
    Click(layout.play.box, "PLAY");
    ASSERT_TRUE(WaitFor("the play overlay before the pause", kPageSeconds, [&](const Picture& p) { return OverlayOn(p); }, 0.0));
    Click(layout.pause.box, "PAUSE");
    const auto paused = WaitFor("the pause page", kPageSeconds, [&](const Picture& p) { return PauseOn(p); });
    ASSERT_TRUE(paused);
    ASSERT_NO_FATAL_FAILURE(FocusAway());
    ASSERT_NO_FATAL_FAILURE(ClickBack(layout.holdX, layout.holdY));
    const auto stillPaused = WaitFor("the pause page after coming back", kPageSeconds,
                                     [&](const Picture& p) { return PauseOn(p); }, kPausedSeconds);
    ASSERT_TRUE(stillPaused);
    EXPECT_LT(Mismatch(*paused, *stillPaused, layout.clock, White), 0.01) << "the clock went on under the pause page";
    Click(layout.resume.box, "RESUME");
    ASSERT_TRUE(WaitFor("play after the count", kPageSeconds, [&](const Picture& p) { return OverlayOn(p) && !PauseOn(p); }));
    ExpectCourseInPlace(layout.runnerPlay[kThirdLevel], layout.trackPlay[kThirdLevel], buy->index, "the pause");
    EXPECT_TRUE(WaitFor("the clock going again", kPageSeconds, [&](const Picture& p) {
        return Mismatch(*stillPaused, p, layout.clock, White) > 0.01;
    }, 0.0));
    Click(layout.pause.box, "PAUSE again");
    ASSERT_TRUE(WaitFor("the pause page again", kPageSeconds, [&](const Picture& p) { return PauseOn(p); }));
    Click(layout.quit.box, "MENU");
    ASSERT_TRUE(WaitFor("the menu after leaving the level", kPageSeconds, [&](const Picture& p) { return MenuOn(p); }));
    EXPECT_EQ(Prefs(), beforePause);

    // Stand still until the clock runs out: the board reads TIME UP in yellow, and the lose page
    // gives the clock as the reason, not a move on red.
    Click(layout.play.box, "PLAY");
    ASSERT_TRUE(WaitFor("the play overlay before the time-up", kPageSeconds, [&](const Picture& p) { return OverlayOn(p); }, 0.0));
    const Box board = layout.startBoard.at(kThirdLevel);
    EXPECT_TRUE(WaitFor("the board reading TIME UP", kTimeUpSeconds, [&](const Picture& p) {
        return p.Share(board, BoardYellow) * board.Width() * board.Height() >= kBoardPixels;
    }, 0.0));
    const auto timeUp = WaitFor("the lose page after the time-up", kPageSeconds, [&](const Picture& p) { return LoseOn(p); });
    ASSERT_TRUE(timeUp);
    EXPECT_GT(Mismatch(*lostOnRed, *timeUp, layout.loseReason, White), 0.01) << "the time-up gives a move on red as the reason";
    EXPECT_EQ(Prefs(), beforePause);
    Click(layout.retry.box, "RETRY");
    ASSERT_TRUE(WaitFor("the menu after the time-up", kPageSeconds, [&](const Picture& p) { return MenuOn(p); }));

    // Restart the process: the same level, coins and skin, and the same store.
    prefs = Prefs();
    Quit();
    ASSERT_NO_FATAL_FAILURE(Launch());
    const auto again = WaitFor("the main menu after a restart", kStartSeconds, [&](const Picture& p) { return MenuOn(p); });
    ASSERT_TRUE(again);
    EXPECT_EQ(Prefs(), prefs);
    EXPECT_LT(Mismatch(*retried, *again, layout.levelText, White), 0.01) << "the restart shows another level";
    EXPECT_GT(Mismatch(*first, *again, layout.levelText, White), 0.01) << "the restart shows the first level";
    EXPECT_LT(Mismatch(*retried, *again, layout.wallet, White), 0.01) << "the restart shows other coins";
    EXPECT_GT(Mismatch(*first, *again, layout.wallet, White), 0.01) << "the restart shows the first start's coins";
    ExpectCourseInPlace(layout.runnerMenu[kThirdLevel], layout.trackMenu[kThirdLevel], buy->index, "a restart");
    Quit();
}

}  // namespace
