#pragma once
// The page over the play overlay while a level is paused: the level's time stands still while it
// shows. Resume counts 3-2-1 on it (in real time) before play goes on; quit goes back to the main
// menu with the level reloaded behind the loading page. Opened by the play overlay's pause button
// and when the window loses the focus during a level.
#include "game/framework/menu/Page.h"
#include "engine/core/Handle.h"

namespace Platform {
class AudioSource;
class Text;
}  // namespace Platform

class PausePage : public KestrelCore::Menu::Page {
public:
    // ---- authored -------------------------------------------------------------------------
    Platform::ObjRef panel;                 // the title and the buttons, hidden while counting
    Platform::Ref<Platform::Text> countText;  // the count before play goes on; hidden otherwise
    Platform::Ref<Platform::AudioSource> countSound;  // played at each number of the count
    int countFrom = 3;                      // whole seconds counted before play goes on

    // Hides the buttons and counts down; play goes on (this page off) when the count ends.
    void Resume();
    // Main menu on, the level reloaded behind the loading page, the play overlay and this page off.
    void Quit();

    // Seconds of the count still to go; 0 while the page offers its buttons.
    double CountLeft() const { return m_CountLeft; }

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    // Losing the focus during the count stops it: the page offers its buttons again.
    void OnApplicationFocus(bool hasFocus) override;

private:
    void ShowPanel();
    void ShowCount(int number);
    // Gives the level its time back, once.
    void Unfreeze();

    double m_CountLeft = 0.0;
    int m_Shown = 0;               // the number the count shows
    bool m_Frozen = false;         // this page holds the time scale at 0
    float m_TimeScaleBefore = 1.f;
};
