#pragma once
// A list of callbacks (or of anything called in turn) that may change while it is being called:
// every entry present when a raising began is called once by it, in order of addition, whatever
// the calls add or remove meanwhile. Entries added during a raising wait for the next one; an
// entry removed during a raising is still called by it (it was there when the raising began) but
// by no raising that begins later. Removed entries leave the storage only once no raising is
// under way, so no walk sees the list shift under it. Raising allocates nothing; each call gets a
// copy of its entry, so entries should be cheap to copy (a pointer pair, a shared pointer).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace Platform {

template <class T>
class CallbackList {
public:
    void Add(T value) {
        m_entries.push_back({std::move(value), ++m_serial, kNever});
        ++m_live;
    }

    // Takes out the latest entry that `match` accepts; false when there is none.
    template <class Match>
    bool RemoveLast(Match&& match) {
        for (size_t i = m_entries.size(); i-- > 0;)
            if (m_entries[i].removed == kNever && match(m_entries[i].value)) {
                Retire(i);
                return true;
            }
        return false;
    }
    // Takes out every entry that `match` accepts.
    template <class Match>
    void RemoveAll(Match&& match) {
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].removed == kNever && match(m_entries[i].value)) Retire(i);
    }
    void Clear() {
        RemoveAll([](const T&) { return true; });
    }
    // The entries not removed.
    int Count() const { return m_live; }

    // Calls `call(entry)` for every entry present now. A failure thrown by a call ends the raising
    // and reaches the caller; the list stays sound.
    template <class Call>
    void Raise(Call&& call) {
        const uint64_t begun = ++m_serial;
        const size_t n = m_entries.size();
        Depth depth(*this);
        for (size_t i = 0; i < n; ++i) {
            const Entry& e = m_entries[i];
            if (e.added >= begun || e.removed < begun) continue;
            T value = e.value;  // a call may add entries, moving the storage
            call(value);
        }
    }

private:
    static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
    struct Entry {
        T value;
        uint64_t added;    // the serial when it was added
        uint64_t removed;  // the serial when it was removed, or kNever
    };
    // Counts the raisings under way; the last one to end sweeps the removed entries out.
    struct Depth {
        explicit Depth(CallbackList& l) : list(l) { ++list.m_depth; }
        ~Depth() {
            if (--list.m_depth == 0) list.Sweep();
        }
        CallbackList& list;
    };

    void Retire(size_t i) {
        m_entries[i].removed = ++m_serial;
        --m_live;
        if (m_depth == 0) Sweep();
    }
    void Sweep() {
        std::erase_if(m_entries, [](const Entry& e) { return e.removed != kNever; });
    }

    std::vector<Entry> m_entries;
    uint64_t m_serial = 0;
    int m_depth = 0;
    int m_live = 0;
};

}  // namespace Platform
