#pragma once
// The controls' events: calls bound to operations in scene data, plus listeners added in code.
#include <functional>
#include <utility>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/scene/Registry.h"
#include "engine/core/Signal.h"

namespace Platform {

// A list of calls made when a control fires: operations bound in scene data, plus listeners added
// in code. Bound calls go first, in authored order.
class Event {
public:
    struct Bound {
        Ref<Component> target;
        const OpInfo* op = nullptr;
        OpArg arg;
    };
    int AddListener(std::function<void()> fn) { return m_listeners.Add(std::move(fn)); }
    void RemoveListener(int id) { m_listeners.Remove(id); }
    void RemoveAllListeners() { m_listeners.Clear(); }
    // Calls the bound operations, then the listeners (see Signal for changes made meanwhile).
    void Invoke();
    int ListenerCount() const { return m_listeners.Count(); }

    std::vector<Bound> bound;

private:
    Signal<> m_listeners;
};

// An event carrying a bool (a toggle's change). Bound calls to an operation that takes a bool and
// were authored without "arg" receive the event's value; the others get their authored argument.
class BoolEvent {
public:
    int AddListener(std::function<void(bool)> fn) { return m_listeners.Add(std::move(fn)); }
    void RemoveListener(int id) { m_listeners.Remove(id); }
    void RemoveAllListeners() { m_listeners.Clear(); }
    // Calls the bound operations, then the listeners (see Signal for changes made meanwhile).
    void Invoke(bool value);
    int ListenerCount() const { return m_listeners.Count(); }

    std::vector<Event::Bound> bound;
    std::vector<bool> passValue;  // per bound call: gets the event's value

private:
    Signal<bool> m_listeners;
};

// Authored as a list of bound calls: {"target": path, "component": type, "op": name, "arg": value}.
template <>
struct FieldTraits<Event> {
    static void Read(Event& v, const FieldValue& j, const ReadContext& c);
    static void Copy(const Event& s, Event& d, const CloneMap& m);
};
template <>
struct FieldTraits<BoolEvent> {
    static void Read(BoolEvent& v, const FieldValue& j, const ReadContext& c);
    static void Copy(const BoolEvent& s, BoolEvent& d, const CloneMap& m);
};

}  // namespace Platform
