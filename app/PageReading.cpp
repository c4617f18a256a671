/*
 * Answers questions about the screens from what the pages hold at the moment of the call, changing
 * nothing. The transition tests read a page's target state, where only the on and off flags count
 * as a transition under way. A missing page is not settled, yet a missing menu counts as having
 * left.
 */
#include "app/PageReading.h"

#include <cctype>
#include <charconv>

#include "game/framework/menu/PageController.h"

namespace StopGo {

using KestrelCore::Menu::Page;
using KestrelCore::Menu::PageController;

bool LastNumber(const std::string& text, int& out) {
    size_t end = text.size();
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(text[end - 1]))) --end;
    if (end == 0) return false;
    size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(text[begin - 1]))) --begin;
    // A number too large for an int fails here and leaves `out` as it was; a minus sign before the
    // digits is ignored.
    return std::from_chars(text.data() + begin, text.data() + end, out).ec == std::errc();
}

bool Settled(const Page* page) {
    if (!page || !page->isOn() || !page->gameObject().ActiveInHierarchy()) return false;
    const auto& target = page->targetState();
    return !target || (*target != Page::FLAG_ON && *target != Page::FLAG_OFF);
}

bool PagesSettled() {
    const PageController* pages = PageController::instance.Get();
    if (!pages) return true;
    for (const auto& ref : pages->pages) {
        const Page* p = ref.Get();
        if (!p || !p->gameObject().ActiveInHierarchy()) continue;
        const auto& target = p->targetState();
        if (target && (*target == Page::FLAG_ON || *target == Page::FLAG_OFF)) return false;
    }
    return true;
}

bool MenuLeft(const MenuPage* menu) {
    if (!menu || !menu->gameObject().ActiveInHierarchy()) return true;
    const auto& target = menu->targetState();
    return (target && *target == Page::FLAG_OFF) || !menu->isOn();
}

}  // namespace StopGo
