#pragma once
// A generational slot table: values in reusable slots, each named by a handle (`Id`: the slot
// index + 1 and the occupant's generation). Scene objects, components, sequences and tweens live
// in these. A handle whose occupant has been erased reads as absent: every occupant of every table
// gets a generation of its own, from one process-wide counter, so a handle kept from an earlier
// occupant, table or engine never reaches a later occupant of the same slot.
//
// Erasing frees the slot at once; the latest freed slot is reused first. Freeing allocates nothing
// (the free list keeps room for every slot), so a table may be erased from during a frame's pass.
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/Assert.h"
#include "engine/core/Handle.h"

namespace Platform {

// The next generation of the process: never 0 (the null handle's).
inline uint32_t NextGeneration() {
    static uint32_t generation = 0;
    return ++generation == 0 ? ++generation : generation;
}

template <class T>
class SlotTable {
public:
    // Puts `value` in a free slot and returns its handle.
    Id Insert(T value) {
        uint32_t slot;
        if (!m_free.empty()) {
            slot = m_free.back();
            m_free.pop_back();
        } else {
            slot = static_cast<uint32_t>(m_slots.size());
            m_slots.emplace_back();
            if (m_free.capacity() < m_slots.capacity()) m_free.reserve(m_slots.capacity());
        }
        Slot& s = m_slots[slot];
        s.value = std::move(value);
        s.generation = NextGeneration();
        s.used = true;
        return {slot + 1, s.generation};
    }

    // The occupant the handle names; null for the null handle or one whose occupant is gone.
    T* Find(Id id) { return const_cast<T*>(std::as_const(*this).Find(id)); }
    const T* Find(Id id) const {
        if (id.index == 0 || id.index > m_slots.size()) return nullptr;
        const Slot& s = m_slots[id.index - 1];
        return s.used && s.generation == id.generation ? &s.value : nullptr;
    }

    // Frees the handle's slot (which must hold the handle's occupant: anything else is a bug of the
    // caller, checked by SG_ASSERT) and hands its occupant back, so that the caller ends it with the
    // slot already free: handles to it read as absent meanwhile.
    T Erase(Id id) {
        SG_ASSERT(Find(id) != nullptr, "SlotTable::Erase of a slot that does not hold the handle's occupant");
        Slot& s = m_slots[id.index - 1];
        s.used = false;
        T value = std::move(s.value);
        s.value = T();
        m_free.push_back(id.index - 1);
        return value;
    }

    // Walking every slot by index, for passes over the whole table. Slots are never taken away, so
    // a walk up to a count read at its start stays in bounds whatever it inserts or erases.
    uint32_t SlotCount() const { return static_cast<uint32_t>(m_slots.size()); }
    bool Occupied(uint32_t slot) const { return m_slots[slot].used; }
    T& At(uint32_t slot) { return m_slots[slot].value; }
    const T& At(uint32_t slot) const { return m_slots[slot].value; }
    // The handle of the slot's present occupant.
    Id IdAt(uint32_t slot) const { return {slot + 1, m_slots[slot].generation}; }

    void Reserve(size_t slots) {
        m_slots.reserve(slots);
        m_free.reserve(slots);
    }

private:
    struct Slot {
        T value{};
        uint32_t generation = 0;
        bool used = false;
    };
    std::vector<Slot> m_slots;
    std::vector<uint32_t> m_free;
};

}  // namespace Platform
