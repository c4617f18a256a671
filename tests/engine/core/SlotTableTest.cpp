// The generational slot table: handles that outlive their occupant read as absent, slots are
// reused latest-freed first, and erasing a slot that holds nothing is caught where checks are on.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Assert.h"
#include "engine/core/SlotTable.h"

using namespace Platform;

TEST(SlotTableTest, AHandleReadsAsAbsentOnceItsOccupantIsErasedAndItsSlotRefilled) {
    SlotTable<std::string> table;
    const Id a = table.Insert("a");
    const Id b = table.Insert("b");
    ASSERT_NE(table.Find(a), nullptr);
    EXPECT_EQ(*table.Find(b), "b");

    EXPECT_EQ(table.Erase(a), "a");
    EXPECT_EQ(table.Find(a), nullptr);
    // The latest freed slot is taken first, by an occupant of a generation of its own.
    const Id c = table.Insert("c");
    EXPECT_EQ(c.index, a.index);
    EXPECT_NE(c.generation, a.generation);
    EXPECT_EQ(table.Find(a), nullptr);
    EXPECT_EQ(*table.Find(c), "c");
    EXPECT_EQ(table.SlotCount(), 2u);
}

TEST(SlotTableTest, TheNullHandleAndHandlesPastTheTableNameNothing) {
    SlotTable<int> table;
    const Id one = table.Insert(1);
    EXPECT_EQ(table.Find(Id{}), nullptr);
    EXPECT_EQ(table.Find(Id{one.index + 5, one.generation}), nullptr);
    // A handle from another table never reaches this one's occupant: generations are process-wide.
    SlotTable<int> other;
    const Id foreign = other.Insert(2);
    EXPECT_EQ(foreign.index, one.index);
    EXPECT_EQ(table.Find(foreign), nullptr);
}

TEST(SlotTableTest, AWalkByIndexSeesOccupiedSlotsAndTheirHandles) {
    SlotTable<int> table;
    const Id a = table.Insert(10);
    const Id b = table.Insert(20);
    table.Erase(a);
    ASSERT_EQ(table.SlotCount(), 2u);
    EXPECT_FALSE(table.Occupied(0));
    EXPECT_TRUE(table.Occupied(1));
    EXPECT_EQ(table.At(1), 20);
    EXPECT_EQ(table.IdAt(1), b);
}

TEST(SlotTableDeathTest, ErasingASlotThatHoldsNothingIsABug) {
    if (!SG_ASSERTS_ON) GTEST_SKIP() << "SG_ASSERT is compiled out in this build";
    SlotTable<int> table;
    const Id a = table.Insert(1);
    table.Erase(a);
    EXPECT_DEATH(table.Erase(a), "SlotTable::Erase");
    EXPECT_DEATH(table.Erase(Id{7, 1}), "SlotTable::Erase");
}
