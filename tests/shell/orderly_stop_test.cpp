/*
 * Tests how whole runs of the program start and end: the notice that stops it, the command tail,
 * and the state of the screen afterwards. Each test builds a Program whose C: drive is a temporary
 * tree with a working SNT.CFG, scripts any keys the run will ask for, sets the command tail if it
 * needs one, and then calls runProgram or orderlyStop. Stops that exit the process run in the
 * child of EXPECT_EXIT, so the parent sees their effects only through the exit code and the files
 * in the tree.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "config/configuration_fixture.h"
#include "screen/orderly_stop.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "support/scripted_keyboard.h"
#include "support/temp_tree.h"

namespace snt {
namespace {

Program makeProgram(const test::TempTree& tree) {
    tree.writeFile("SNT.CFG", test::workingConfigurationFile());
    MachineSettingsResult settings =
        readMachineSettings({"SNT_DRIVES=C=" + tree.root()}, tree.root());
    return Program(std::move(settings.settings));
}

TEST(OrderlyStop, EndsWithItsCodeAfterGivingTheTerminalBack) {
    test::TempTree tree;
    Program program = makeProgram(tree);
    test::ScriptedKeyboard keys(program.bios, {0x1C0D}); // the key the notice waits for
    std::string mark = tree.path("restored");
    // The action runs in the child, where a changed variable would be lost to the parent, so it
    // leaves a file as its mark.
    program.dos.addExitAction([mark] { std::ofstream(mark) << "terminal back"; });
    EXPECT_EXIT(orderlyStop(program.screen, program.dos, stop_notice::reportIncomplete, 8),
                ::testing::ExitedWithCode(8), "");
    EXPECT_EQ(tree.readFile("restored"), "terminal back");
}

TEST(Startup, FilesValueOutOfRangeStopsWithCodeZeroOtherTailsReturn) {
    test::TempTree tree;
    {
        Program program = makeProgram(tree);
        test::ScriptedKeyboard keys(program.bios, {0x1C0D});
        program.dos.setCommandTail({"/scan", "/files:365"});
        EXPECT_EXIT(runProgram(program), ::testing::ExitedWithCode(0), "");
    }
    Program program = makeProgram(tree);
    // No keys are scripted here, so the unattended scan has to finish without waiting for one.
    program.dos.setCommandTail({"/SCAN", "/QUIET", "/FILES:3"});
    EXPECT_EQ(runProgram(program), 0);
    EXPECT_EQ(program.flags.quietMode, 1);
    EXPECT_EQ(program.commandLine.keepCount, 3);
    // Every end through the last step leaves the cursor in column 0 of row 24.
    EXPECT_EQ(program.bios.readCursor().row, 24);
    EXPECT_EQ(program.bios.readCursor().column, 0);
}

// /QUIET belongs to the unattended scan: without /SCAN the scans of the commands show their
// windows as always.
TEST(Startup, QuietHidesTheScanWindowsOnlyOfTheUnattendedScan) {
    struct Case {
        std::vector<std::string> tail;
        std::uint8_t quietMode;
    };
    // Run together as one word, /SCAN/QUIET does not turn quiet mode on.
    for (const Case& c : {Case{{"/QUIET"}, 0}, Case{{"/QUIET", "/FILES:3"}, 0},
                          Case{{"/SCAN/QUIET"}, 0}, Case{{"/SCAN", "/QUIET"}, 1}}) {
        test::TempTree tree;
        Program program = makeProgram(tree);
        test::ScriptedKeyboard keys(program.bios, {0x011B, 0x011B}); // the menu, the question
        program.dos.setCommandTail(c.tail);
        EXPECT_EQ(runProgram(program), 0);
        EXPECT_EQ(program.flags.quietMode, c.quietMode) << c.tail.front();
    }
}

TEST(Startup, InteractiveRunPutsUpTheBackgroundAndTakesItDownAtTheEnd) {
    test::TempTree tree;
    Program program = makeProgram(tree);
    test::ScriptedKeyboard keys(program.bios, {0x011B, 0x011B}); // the menu, then the exit question
    auto memory = program.bios.textMemory();
    // As 7 and 256 share no factor, the pattern takes all 256 byte values before it repeats, so
    // cells left unrestored show up.
    for (std::size_t i = 0; i < memory.size(); ++i)
        memory[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> before(memory.begin(), memory.end());
    EXPECT_EQ(runProgram(program), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(memory.begin(), memory.end()), before);
    EXPECT_EQ(program.screen.windowsInDisplayList(), 0u);
    EXPECT_EQ(program.bios.readCursor().row, 24);
}

} // namespace
} // namespace snt
