#pragma once
// The light's state where the player looks: watches the light cycle and, while it runs, shows a
// large "go" or "stop" sign on the play screen (a running figure or a raised hand, so the shape
// tells them apart as well as the colour), tints the screen's edges while the board reads red,
// plays a short sting when the board starts flipping toward red and turns the music down while
// red; every flip of the board is heard, and the course's hazards are turned down under the sting
// so that nothing masks it. Once the level is over for the player's runner (caught, shot, or across the finish line)
// it goes dark and gives the music back, though the cycle goes on for the crowd: what the board
// says no longer concerns the player. It only watches: the cycle's timing and its catching are
// the light cycle's alone.
#include <string>

#include "engine/audio/Audio.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

class LevelManager;
class PlayerControlle;

class LightSignal : public Platform::Component {
public:
    // ---- authored -------------------------------------------------------------------------
    Platform::Ref<LevelManager> lightCycle;
    Platform::Ref<PlayerControlle> player;  // the player's runner; none: shown whoever is in play
    Platform::ObjRef go;     // shown while the board reads green
    Platform::ObjRef stop;   // shown while the board reads red
    Platform::ObjRef edges;  // the red tint along the screen's edges, shown with `stop`
    Platform::Ref<Platform::AudioSource> sting;  // played as a flip toward red begins
    Platform::Ref<Platform::AudioSource> flipSound;  // played as any flip begins, while the level is in play
    float flipVolume = 1.f;
    // The music's source, as an object path from a root of any loaded scene (the music lives in
    // the start scene, which stays loaded under the levels); empty for none.
    std::string music;
    // The music's volume while red, as a share of its own.
    float duckedVolume = 0.35f;
    // The share of their volume the hazards (and the flip) keep while the sting plays.
    float hazardDuck = 0.25f;

    // The level's signal: the first one created while the slot is empty.
    static Platform::Ref<LightSignal> instance;
    // The share of its volume a hazard's voice keeps now: `hazardDuck` of the level's signal while
    // its sting plays, else all of it.
    static float HazardShare();

    // What the signal shows.
    enum class Shown { None, Go, Stop };
    Shown Showing() const { return m_Shown; }
    bool MusicDucked() const { return m_Ducked; }

    void Awake() override;
    void Start() override;
    // After the tweens, so a flip that ends in this frame is shown in this frame.
    void LateUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Show(Shown shown);
    void Duck(bool ducked);

    Shown m_Shown = Shown::None;
    bool m_Flipping = false;  // a flip toward red was under way in the last frame
    bool m_Shrunk = false;    // the board's holder was off its full size in the last frame
    bool m_Ducked = false;
    float m_MusicVolume = 1.f;  // the music's own volume, put back when red ends
    Platform::Ref<Platform::AudioSource> m_Music;
};
