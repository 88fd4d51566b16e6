#include <gtest/gtest.h>

#include "shell/platform/keyboard.h"

namespace snt {
namespace {

TEST(Keyboard, LookAheadLeavesTheKeyAndReadTakesThemInOrder) {
    Keyboard keyboard;
    EXPECT_EQ(keyboard.peek(), std::nullopt);
    EXPECT_EQ(keyboard.pop(), std::nullopt);
    keyboard.push({0x1E61, 0});
    keyboard.push({0x011B, 0});
    EXPECT_EQ(keyboard.peek(), 0x1E61);
    EXPECT_EQ(keyboard.peek(), 0x1E61);
    EXPECT_EQ(keyboard.pop(), 0x1E61);
    EXPECT_EQ(keyboard.peek(), 0x011B);
    EXPECT_EQ(keyboard.pop(), 0x011B);
    EXPECT_TRUE(keyboard.empty());
}

TEST(Keyboard, HoldsFifteenKeysAndKeepsOrderAcrossTheRingsEnd) {
    Keyboard keyboard;
    std::uint16_t next = 1, expected = 1;
    for (int round = 0; round < 3; ++round) {
        while (keyboard.room() > 0)
            EXPECT_TRUE(keyboard.push({next++, 0}));
        EXPECT_EQ(keyboard.size(), 15u);
        EXPECT_FALSE(keyboard.push({0xFFFF, 0})); // a key typed into a full buffer is lost
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(keyboard.pop(), expected++);
    }
    while (!keyboard.empty())
        EXPECT_EQ(keyboard.pop(), expected++);
    EXPECT_EQ(expected, next);
}

TEST(Keyboard, ShiftFlagsAreThoseOfTheLastKeyDecoded) {
    Keyboard keyboard;
    EXPECT_EQ(keyboard.shiftFlags(), 0);
    keyboard.push({0x1E00, shift_flag::alt});
    keyboard.push({0x1E01, shift_flag::ctrl});
    EXPECT_EQ(keyboard.shiftFlags(), shift_flag::ctrl); // not those of the key read next
    keyboard.pop();
    EXPECT_EQ(keyboard.shiftFlags(), shift_flag::ctrl);
}

TEST(ScriptedKeys, PressesOneKeyWhenTheProgramWaitsAtAnEmptyKeyboard) {
    ScriptedKeys script{0x1E61, 0x3062};
    Keyboard keyboard;
    EXPECT_FALSE(script.collect(keyboard, false)); // a look finds nothing typed ahead
    EXPECT_TRUE(script.collect(keyboard, true));
    EXPECT_TRUE(script.collect(keyboard, true));
    EXPECT_EQ(keyboard.size(), 1u); // the next key comes once this one is taken
    EXPECT_EQ(keyboard.pop(), 0x1E61);
    EXPECT_TRUE(script.collect(keyboard, true));
    EXPECT_EQ(keyboard.pop(), 0x3062);
    EXPECT_FALSE(script.collect(keyboard, true)); // used up: no key can come
    EXPECT_EQ(script.remaining(), 0u);
}

} // namespace
} // namespace snt
