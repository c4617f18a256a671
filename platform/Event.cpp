/*
 * Calls an event's callbacks in two rounds: first the bound entries, each a target component with
 * an op and an argument, then the functions added at run time. Copying an event through its
 * FieldTraits replaces the bound entries and remaps their targets through the clone map, but
 * leaves the destination's run-time listeners as they were.
 */
#include "platform/Event.h"

namespace Platform {
namespace {
void RemapTargets(std::vector<Event::Bound>& bound, const CloneMap& m) {
    for (auto& b : bound) b.target = Ref<Component>::FromId(m.MapComponent(b.target.GetId()));
}
}  // namespace

int Event::AddListener(std::function<void()> fn) {
    // The counter is only ever incremented here, so removing a listener does not free its id for a
    // later one.
    m_listeners.push_back({++m_next, std::move(fn)});
    return m_next;
}

void Event::RemoveListener(int id) {
    std::erase_if(m_listeners, [id](auto& l) { return l.first == id; });
}

void Event::RemoveAllListeners() { m_listeners.clear(); }

void Event::Invoke() const {
    // Copies: a call may add or remove listeners, or destroy the control.
    auto bounds = bound;
    auto listeners = m_listeners;
    for (auto& b : bounds)
        if (Component* c = b.target.Get()) b.op->call(*c, b.arg);
    for (auto& l : listeners) l.second();
}

void FieldTraits<Event>::Copy(const Event& s, Event& d, const CloneMap& m) {
    d.bound = s.bound;
    RemapTargets(d.bound, m);
}

int BoolEvent::AddListener(std::function<void(bool)> fn) {
    m_listeners.push_back({++m_next, std::move(fn)});
    return m_next;
}
void BoolEvent::RemoveListener(int id) {
    std::erase_if(m_listeners, [id](auto& l) { return l.first == id; });
}
void BoolEvent::RemoveAllListeners() { m_listeners.clear(); }

void BoolEvent::Invoke(bool value) const {
    // Copies: a call may add or remove listeners, or destroy the control.
    auto bounds = bound;
    auto pass = passValue;
    auto listeners = m_listeners;
    for (size_t i = 0; i < bounds.size(); ++i) {
        Component* c = bounds[i].target.Get();
        if (!c || !bounds[i].op) continue;
        OpArg arg = bounds[i].arg;
        // pass may be shorter than bounds: with three entries and pass holding one true, only the
        // first receives value and the others keep their stored argument.
        if (i < pass.size() && pass[i]) arg.b = value;
        bounds[i].op->call(*c, arg);
    }
    for (auto& l : listeners) l.second(value);
}

void FieldTraits<BoolEvent>::Copy(const BoolEvent& s, BoolEvent& d, const CloneMap& m) {
    d.bound = s.bound;
    d.passValue = s.passValue;
    RemapTargets(d.bound, m);
}

}  // namespace Platform
