#pragma once
// The single keeper of the game's pages: registers them by type at creation, survives scene loads
// with them, and is the one way the rest of the game turns a screen on or off, asks whether it is
// on, or holds back the next screen until the leaving one has finished its exit.
#include <map>
#include <string>
#include <vector>

#include "game/framework/menu/Page.h"
#include "game/framework/menu/PageType.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Sequence.h"

namespace KestrelCore::Menu {

class PageController : public Platform::Component {
public:
    // The registered controller; unset or naming a destroyed one reads false.
    static Platform::Ref<PageController> instance;

    // Authored.
    bool debug = false;
    PageType entryPage = PageType::None;
    std::vector<Platform::Ref<Page>> pages;

    // Activates and shows the page of that type.
    void TurnPageOn(PageType _type);
    // Hides `_off`, then turns `_on` on: at once, or, with `_waitForExit` and an animated `_off`, once
    // `_off` has finished its exit.
    void TurnPageOff(PageType _off, PageType _on = PageType::None, bool _waitForExit = false);
    // The `isOn` of the page of that type; false for a type that is not registered.
    bool PageIsOn(PageType _type);

    // Scene-data bindable forms taking the enumerator name ("MainMenuPage", ...).
    void TurnPageOnOp(const std::string& _type);
    void TurnPageOffOp(const std::string& _off);

    void Awake() override;

private:
    void RegisterPage(Page* _page);
    Page* GetPage(PageType _type);
    bool PageExists(PageType _type) const;
    Platform::Sequence WaitForPageExit(Platform::Ref<Page> _on, Platform::Ref<Page> _off);
    void Info(const std::string& text) const;
    void Warn(const std::string& text) const;
    bool ParseType(const std::string& name, PageType& out) const;

    std::map<PageType, Platform::Ref<Page>> m_Pages;
    Platform::SequenceRef m_WaitForPageExit;
};

}  // namespace KestrelCore::Menu
