/*
 * Keeps one page per type in m_Pages and turns pages on and off by that type. Awake fills the map
 * from the authored list and then opens the entry page; later calls look the type up in the map,
 * and a type without a live page brings a debug warning and no switch. A change of pages that
 * waits for an exit runs as a sequence, checked once a frame. The Op forms turn names from scene
 * data into types and end in the same methods.
 */
#include "game/framework/menu/PageController.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Objects.h"
#include "engine/scene/Registry.h"

using namespace Platform;

namespace KestrelCore::Menu {

Ref<PageController> PageController::instance;

namespace {
const std::string kPrefix = "[Page Controller]: ";
}

void PageController::Info(const std::string& text) const {
    if (debug) Log::Info(kPrefix + text);
}

void PageController::Warn(const std::string& text) const {
    if (debug) Log::Warning(kPrefix + text);
}

void PageController::Awake() {
    // One controller for the whole run: a copy arriving with a later scene removes itself.
    if (instance) {
        Object::Destroy(&gameObject());
        return;
    }
    instance = this;
    m_Pages.clear();
    for (const Ref<Page>& page : pages) RegisterPage(page.Get());
    // Comes after the registration loop: TurnPageOn looks in m_Pages and would find nothing there
    // before it.
    if (entryPage != PageType::None) TurnPageOn(entryPage);
    Object::DontDestroyOnLoad(&gameObject());
}

void PageController::TurnPageOn(PageType _type) {
    if (_type == PageType::None) return;
    if (!PageExists(_type)) {
        Warn("You are trying to turn a page on [" + EnumName(_type) + "] that has not been registered.");
        return;
    }
    Page* page = GetPage(_type);
    page->gameObject().SetActive(true);
    page->Animate(true);
}

void PageController::TurnPageOff(PageType _off, PageType _on, bool _waitForExit) {
    if (_off == PageType::None) return;
    if (!PageExists(_off)) {
        Warn("You are trying to turn a page off [" + EnumName(_off) + "] that has not been registered.");
        return;
    }
    Page* offPage = GetPage(_off);
    // A page that is already inactive is not asked to hide again, but the change to `_on` still
    // goes ahead.
    if (offPage->gameObject().ActiveSelf()) offPage->Animate(false);
    if (_waitForExit && offPage->useAnimation) {
        Ref<Page> onPage = GetPage(_on);
        // A newer request replaces the one still waiting, so the earlier `_on` does not open later
        // on.
        StopSequence(m_WaitForPageExit);
        m_WaitForPageExit = StartSequence(WaitForPageExit(onPage, offPage));
    } else {
        // With the default `_on` of None this returns at once, without a warning.
        TurnPageOn(_on);
    }
}

bool PageController::PageIsOn(PageType _type) {
    if (!PageExists(_type)) {
        Warn("You are trying to detect if a page is on [" + EnumName(_type) + "], but it has not been registered.");
        return false;
    }
    return GetPage(_type)->isOn();
}

void PageController::TurnPageOnOp(const std::string& _type) {
    PageType t;
    // ParseType writes `t` just when it returns true; on false it is uninitialised and must not be
    // read.
    if (ParseType(_type, t)) TurnPageOn(t);
}

void PageController::TurnPageOffOp(const std::string& _off) {
    PageType t;
    if (ParseType(_off, t)) TurnPageOff(t);
}

bool PageController::ParseType(const std::string& name, PageType& out) const {
    if (const auto* names = Registry::EnumNames<PageType>())
        for (const auto& [n, v] : *names)
            if (n == name) {
                out = static_cast<PageType>(v);
                return true;
            }
    Warn("There is no page type named [" + name + "].");
    return false;
}

void PageController::RegisterPage(Page* _page) {
    if (!_page) return;  // an authored reference to a page that is gone
    // The first page of a type wins: a second one is reported and left out of the map.
    if (PageExists(_page->type)) {
        Warn("You are trying to register a page [" + EnumName(_page->type) +
             "] that has already been registered: <color=#f00>" + _page->gameObject().Name() + "</color>.");
        return;
    }
    m_Pages.emplace(_page->type, Ref<Page>(_page));
    Info("Registered new page [" + EnumName(_page->type) + "].");
}

Page* PageController::GetPage(PageType _type) {
    if (!PageExists(_type)) {
        Warn("You are trying to get a page [" + EnumName(_type) + "] that has not been registered.");
        return nullptr;
    }
    return m_Pages.find(_type)->second.Get();
}

bool PageController::PageExists(PageType _type) const {
    // A registered page destroyed since (with the scene it lived in) no longer counts.
    auto it = m_Pages.find(_type);
    return it != m_Pages.end() && it->second;
}

// Holds both pages as Refs because the wait spans frames and either may be destroyed meanwhile.
// The state is checked before the first wait, so an exit already finished costs no extra frame.
Sequence PageController::WaitForPageExit(Ref<Page> _on, Ref<Page> _off) {
    while (true) {
        Page* off = _off.Get();
        if (!off) co_return;  // the leaving page is gone: there is no exit left to wait for
        if (off->targetState() == Page::FLAG_NONE) break;
        co_await WaitFrame{};
    }
    if (Page* on = _on.Get()) TurnPageOn(on->type);
}

SG_REGISTER_COMPONENT_AS(PageController, "PageController", [](auto& t) {
    // Fills the name table that ParseType searches.
    RegisterPageTypeNames();
    t.Field("debug", &PageController::debug);
    t.Field("entryPage", &PageController::entryPage);
    t.Field("pages", &PageController::pages);
    t.Op("TurnPageOn", &PageController::TurnPageOnOp);
    t.Op("TurnPageOff", &PageController::TurnPageOffOp);
});

}  // namespace KestrelCore::Menu
