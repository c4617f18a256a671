#pragma once
// The engine's one listener list: the scene-loaded event, a button's click, a toggle's change.
// Listeners are called in order of addition, each with the signal's arguments.
//
// A listener may add or remove listeners, or raise the signal again, while it is being called:
// - a listener added while a raising is under way waits for the next raising that begins after
//   every raising under way has ended;
// - a listener removed while a raising is under way is not called by it any more (it is removed
//   when its owner goes, and the owner may be gone); its function is kept until no raising is under
//   way, so a listener may remove itself while it runs;
// - a signal destroyed by one of its listeners ends the raising: nothing after it is called.
//
// Raising allocates nothing: listeners are called where they are stored, and the storage neither
// grows nor shrinks while a raising is under way (additions wait in a list of their own).
#include <functional>
#include <utility>
#include <vector>

namespace Platform {

template <class... Args>
class Signal {
public:
    using Listener = std::function<void(Args...)>;

    // One raising under way, from its start to its end. Callers that call more than the listeners
    // inside one raising (a control's bound calls before its listeners) open one themselves and
    // ask Ended() between their calls.
    class Raising {
    public:
// The signal keeps the address of the raising only while it lives: its destructor puts the outer
// one back. GCC cannot see that and warns of a dangling pointer.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
        explicit Raising(Signal& s) : m_signal(&s), m_outer(s.m_raising) { s.m_raising = this; }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
        ~Raising() {
            if (m_signal) m_signal->EndRaising(m_outer);
        }
        Raising(const Raising&) = delete;
        Raising& operator=(const Raising&) = delete;

        // The signal was destroyed meanwhile: touch nothing of it.
        bool Ended() const { return m_signal == nullptr; }
        // Calls the listeners present when this raising began and not removed since.
        void Call(const Args&... args) {
            if (!m_signal) return;
            const size_t n = m_signal->m_listeners.size();
            for (size_t i = 0; i < n && m_signal; ++i) {
                Entry& e = m_signal->m_listeners[i];
                if (e.id != 0) e.fn(args...);
            }
        }

    private:
        friend class Signal;
        Signal* m_signal;
        Raising* m_outer;
    };

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    ~Signal() {
        for (Raising* r = m_raising; r; r = r->m_outer) r->m_signal = nullptr;
    }

    // Adds a listener; the id removes it.
    int Add(Listener fn) {
        (m_raising ? m_added : m_listeners).push_back({++m_next, std::move(fn)});
        return m_next;
    }
    void Remove(int id) {
        if (id == 0) return;
        if (std::erase_if(m_added, [id](const Entry& e) { return e.id == id; })) return;
        for (Entry& e : m_listeners)
            if (e.id == id) e.id = 0;
        if (!m_raising) Sweep();
    }
    void Clear() {
        m_added.clear();
        for (Entry& e : m_listeners) e.id = 0;
        if (!m_raising) Sweep();
    }
    // The listeners not removed.
    int Count() const {
        int n = static_cast<int>(m_added.size());
        for (const Entry& e : m_listeners) n += e.id != 0;
        return n;
    }

    // Calls every listener. A failure thrown by a listener ends the raising and reaches the caller;
    // the signal stays sound.
    void Invoke(const Args&... args) {
        Raising r(*this);
        r.Call(args...);
    }

private:
    struct Entry {
        int id;  // 0 once removed
        Listener fn;
    };

    void EndRaising(Raising* outer) {
        m_raising = outer;
        if (!m_raising) Sweep();
    }
    // Outside every raising: drops removed listeners and lets the added ones in.
    void Sweep() {
        std::erase_if(m_listeners, [](const Entry& e) { return e.id == 0; });
        if (m_added.empty()) return;
        for (Entry& e : m_added) m_listeners.push_back(std::move(e));
        m_added.clear();
    }

    std::vector<Entry> m_listeners;
    std::vector<Entry> m_added;  // added while a raising was under way
    Raising* m_raising = nullptr;  // the innermost raising under way
    int m_next = 0;
};

}  // namespace Platform
