#include "engine/ui/Event.h"

namespace Platform {
namespace {
void RemapTargets(std::vector<Event::Bound>& bound, const CloneMap& m) {
    for (auto& b : bound) b.target = Ref<Component>::FromId(m.MapComponent(b.target.GetId()));
}
}  // namespace

void Event::Invoke() {
    // One raising for the bound calls and the listeners: a call may add or remove listeners, or
    // destroy the control. The bound calls are authored and do not change while they are called.
    Signal<>::Raising raising(m_listeners);
    for (size_t i = 0; !raising.Ended() && i < bound.size(); ++i)
        if (Component* c = bound[i].target.Get()) bound[i].op->call(*c, bound[i].arg);
    raising.Call();
}

void FieldTraits<Event>::Copy(const Event& s, Event& d, const CloneMap& m) {
    d.bound = s.bound;
    RemapTargets(d.bound, m);
}

void BoolEvent::Invoke(bool value) {
    // As Event::Invoke; a call that passes the value takes the bound argument with the value in it.
    Signal<bool>::Raising raising(m_listeners);
    for (size_t i = 0; !raising.Ended() && i < bound.size(); ++i) {
        Component* c = bound[i].target.Get();
        if (!c || !bound[i].op) continue;
        if (i < passValue.size() && passValue[i]) {
            OpArg arg = bound[i].arg;
            arg.b = value;
            bound[i].op->call(*c, arg);
        } else {
            bound[i].op->call(*c, bound[i].arg);
        }
    }
    raising.Call(value);
}

void FieldTraits<BoolEvent>::Copy(const BoolEvent& s, BoolEvent& d, const CloneMap& m) {
    d.bound = s.bound;
    d.passValue = s.passValue;
    RemapTargets(d.bound, m);
}

}  // namespace Platform
