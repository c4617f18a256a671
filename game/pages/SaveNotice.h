#pragma once
// A small notice that stays on screen while the player's progress cannot be saved (the disk failing
// or full, the store unreadable for now): the game plays on, and the player knows that quitting now
// would lose what was won since. It goes once a write reaches the file again.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"

class SaveNotice : public Platform::Component {
public:
    // Authored: the notice, shown and hidden as the store's state changes.
    Platform::ObjRef notice;

    void Start() override;
    void Update() override;

private:
    void Show(bool held);
    bool m_Shown = false;
};
