#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "shell/platform/bios.h"
#include "shell/platform/dos.h"
#include "shell/platform/machine_settings.h"
#include "tracker/stop_signal.h"

namespace snt {
namespace {

constexpr std::uint16_t escapeKey = 0x011B, letterA = 0x1E61;

// Keys typed while the program works, and how often it looked for one without waiting.
class CountedLooks final : public KeySource {
public:
    bool collect(Keyboard& keyboard, bool wait) override {
        if (!wait) ++looks;
        if (typed) keyboard.push(DecodedKey{*typed, 0});
        typed.reset();
        return !keyboard.empty();
    }
    std::optional<std::uint16_t> typed;
    int looks = 0;
};

// A stop signal needs the BIOS keyboard alone.
class StopSignalTest : public ::testing::Test {
protected:
    StopSignalTest()
        : settings(readMachineSettings({}, "/").settings), dos(settings), bios(settings, dos) {
        bios.useKeySource(keys);
    }
    void type(std::uint16_t word) { keys.typed = word; }

    MachineSettings settings;
    Dos dos;
    Bios bios;
    CountedLooks keys;
};

// Escape waiting when the work begins is seen at its first check point, whichever kind, at any
// rate; the key stays where it is. Another key stops nothing.
TEST_F(StopSignalTest, AKeyWaitingIsLookedAtFirstAndOnlyEscapeStops) {
    struct Case {
        std::uint16_t key;
        std::chrono::nanoseconds interval;
        bool atStart;
        bool stops;
    };
    const Case cases[] = {
        {escapeKey, StopSignal::usualInterval, false, true},
        {escapeKey, StopSignal::usualInterval, true, true},
        {escapeKey, std::chrono::nanoseconds(0), false, true},
        {letterA, StopSignal::usualInterval, false, false},
        {letterA, std::chrono::nanoseconds(0), true, false},
    };
    for (const Case& c : cases) {
        bios.discardWaitingKeys();
        type(c.key);
        StopSignal stop(bios, c.interval);
        EXPECT_EQ(c.atStart ? stop.checkAtStart() : stop.check(), c.stops) << c.key;
        EXPECT_EQ(stop.seen(), c.stops);
        EXPECT_EQ(bios.peekKey(), std::optional<std::uint16_t>(c.key));
    }
}

// Once seen it stays seen, the key taken or not, and without another look; reset forgets it, and
// the next check looks at once.
TEST_F(StopSignalTest, SeenStaysSeenUntilReset) {
    StopSignal stop(bios);
    EXPECT_FALSE(stop.check());
    type(escapeKey);
    stop.reset();
    EXPECT_TRUE(stop.check());
    bios.discardWaitingKeys();
    const int looks = keys.looks;
    EXPECT_TRUE(stop.check());
    EXPECT_TRUE(stop.checkAtStart());
    EXPECT_EQ(keys.looks, looks);
    stop.reset();
    EXPECT_FALSE(stop.seen());
    EXPECT_FALSE(stop.check());
    EXPECT_EQ(keys.looks, looks + 1);
}

// At the usual rate the clock is read every 64th check point inside a step, so however fast the
// machine, a thousand check points look at the keyboard at most 16 times; at the start of a step
// the clock is read at once. With the interval 0 every check point looks.
TEST_F(StopSignalTest, TheUsualRateLooksAtMostEverySixtyFourthCheckPoint) {
    StopSignal usual(bios);
    for (int i = 0; i < 1000; ++i)
        usual.check();
    EXPECT_GE(keys.looks, 1);
    EXPECT_LE(keys.looks, 1 + 1000 / 64);
    keys.looks = 0;
    StopSignal everyTime(bios, std::chrono::nanoseconds(0));
    for (int i = 0; i < 500; ++i) {
        everyTime.check();
        everyTime.checkAtStart();
    }
    EXPECT_EQ(keys.looks, 1000);
}

} // namespace
} // namespace snt
