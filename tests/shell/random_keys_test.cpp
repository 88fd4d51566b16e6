// Thousands of keys at random through the whole interactive program: menu, help and information
// pages, the configuration dialog with its checks and notices. Whatever the order, the program
// neither crashes nor corrupts memory (the sanitizer build), keeps the text memory's cursor on the
// screen, and still leaves through the exit question.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "config/configuration_fixture.h"
#include "shell/startup.h"
#include "support/temp_tree.h"

namespace snt {
namespace {

// Random keys until `count` are given, then keys that leave until the program has left.
class RandomKeys final : public KeySource {
public:
    RandomKeys(Bios& bios, unsigned seed, int count) : bios_(bios), rng_(seed), left_(count) {}
    bool collect(Keyboard& keyboard, bool wait) override {
        if (!wait || !keyboard.empty()) return !keyboard.empty();
        ++given;
        const CursorState cursor = bios_.readCursor();
        if (cursor.row >= 25 || cursor.column >= 80) ++cursorOffScreen;
        std::uint16_t word = next();
        // Escape on the exit question leaves, as Y does: Enter instead, until the end.
        if (left_ > 0 && word == 0x011B &&
            bios_.screen().text().find("Leave Zuzorezud?") != std::string::npos)
            word = 0x1C0D;
        keyboard.push(DecodedKey{word, 0});
        return true;
    }
    int given = 0;
    int cursorOffScreen = 0;
    int leaving = 0;

private:
    std::uint16_t next() {
        if (left_ > 0) {
            --left_;
            static constexpr std::uint16_t keys[] = {
                0x1C0D, 0x011B, 0x0F09, 0x0F00, 0x4700, 0x4F00, 0x4B00, 0x4D00, 0x4800,
                0x5000, 0x4900, 0x5100, 0x5200, 0x5300, 0x0E08, 0x1C0A, 0x0C1F, 0x3B00,
                0x3920, 0x2B5C, 0x273A, 0x092A, 0x1E00, 0x7500, 0x7700, 0x8400, 0x7600};
            const unsigned pick = rng_() % 48;
            if (pick < std::size(keys)) return keys[pick];
            // Menu letters, answers and digits, but no Y: it would end the run early.
            static constexpr char typed[] = "ACDEFHXNaexn0123456789";
            return test::typed(typed[rng_() % (sizeof typed - 1)]);
        }
        ++leaving;
        if (leaving > 400) {
            ADD_FAILURE() << "the program does not leave:\n" << bios_.screen().text();
            std::_Exit(1);
        }
        // Backspace takes a message down (or clears a bad answer), Escape leaves a form, Escape
        // on the exit question leaves the program, as Y does.
        static constexpr std::uint16_t leave[] = {0x0E08, 0x011B, 0x011B, 0x1559};
        return leave[leaving % 4];
    }

    Bios& bios_;
    std::mt19937 rng_;
    int left_;
};

TEST(RandomKeys, TheInteractiveProgramSurvivesAnyOrderOfKeysAndStillLeaves) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        test::TempTree tree;
        tree.writeFile("SNT.CFG", test::workingConfigurationFile());
        test::ConfiguredProgram program(tree, {"SNT_PATH="});
        RandomKeys keys(program->bios, seed, 3000);
        program->bios.useKeySource(keys);
        EXPECT_EQ(runProgram(*program), 0) << "seed " << seed;
        EXPECT_EQ(keys.cursorOffScreen, 0) << "seed " << seed;
        EXPECT_GE(keys.given, 3000) << "seed " << seed;
    }
}

} // namespace
} // namespace snt
