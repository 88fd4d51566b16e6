/*
 * Tests the emulated PC BIOS: video mode, text memory, cursor, colour registers, keyboard, floppy
 * drives and printer ports. Environment strings go through readMachineSettings, and the settings
 * with the Dos built from them make the Bios under test. Most tests get this chain from Machine,
 * which also attaches a scripted keyboard; those that need no keyboard, or their own drives, build
 * it by hand. Text memory is a live view, so what a test writes there is what screen() reports.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "shell/platform/bios.h"
#include "support/dos_fixture.h"
#include "support/scripted_keyboard.h"
#include "support/temp_tree.h"

namespace snt {
namespace {

// C: is the tree; nothing else is mapped.
MachineSettings settingsOf(const test::TempTree& tree, std::vector<std::string> environment) {
    environment.push_back("SNT_DRIVES=C=" + tree.root());
    MachineSettingsResult result = readMachineSettings(environment, tree.root());
    EXPECT_EQ(result.error, "");
    return result.settings;
}

// The members are built in the order they are declared, and each needs those before it: the
// settings name the tree's path, the Dos takes the settings, the Bios takes both, and the keyboard
// attaches to the Bios. Reordering them would use an object before it exists.
struct Machine {
    explicit Machine(std::vector<std::string> environment = {},
                     std::initializer_list<std::uint16_t> keys = {})
        : settings(settingsOf(tree, std::move(environment))), dos(settings), bios_(settings, dos),
          keyboard(bios_, keys) {}
    Bios& bios() { return bios_; }

    test::TempTree tree;
    MachineSettings settings;
    Dos dos;
    Bios bios_;
    test::ScriptedKeyboard keyboard;
};

TEST(Bios, VideoModeAndDisplayFollowTheSettings) {
    struct Case {
        std::vector<std::string> environment;
        std::uint8_t mode, display;
    };
    // SNT_VIDEO wins over COLORTERM: color with truecolor gives 0x04, not the 0x08 that truecolor
    // gives alone. COLORTERM counts only as truecolor or 24bit, so yes changes nothing.
    const Case cases[] = {
        {{}, 0x03, 0x04},
        {{"COLORTERM=truecolor"}, 0x03, 0x08},
        {{"COLORTERM=24bit"}, 0x03, 0x08},
        {{"COLORTERM=yes"}, 0x03, 0x04},
        {{"SNT_VIDEO=color", "COLORTERM=truecolor"}, 0x03, 0x04},
        {{"SNT_VIDEO=vga"}, 0x03, 0x08},
        {{"SNT_VIDEO=mono", "COLORTERM=truecolor"}, 0x07, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.environment));
        Machine machine(c.environment);
        EXPECT_EQ(machine.bios().videoMode(), c.mode);
        EXPECT_EQ(machine.bios().activePage(), 0);
        DisplayCombination display = machine.bios().displayCombination();
        // A PC BIOS that knows this call returns its function number, 1Ah, in AL; programs test
        // that before they use the codes.
        EXPECT_EQ(display.al, 0x1A);
        EXPECT_EQ(display.active, c.display);
    }
}

TEST(Bios, TextMemoryStartsBlankAndIsTheScreen) {
    Machine machine;
    auto memory = machine.bios().textMemory();
    // 80 columns by 25 rows, two bytes a cell.
    ASSERT_EQ(memory.size(), 4000u);
    for (std::size_t i = 0; i < memory.size(); i += 2) {
        ASSERT_EQ(memory[i], 0x20);
        ASSERT_EQ(memory[i + 1], 0x07);
    }
    // cellOffset takes the column first: (24 * 80 + 79) * 2 = 3998, the last cell of the screen.
    memory[cellOffset(79, 24)] = 'Z';
    memory[cellOffset(79, 24) + 1] = 0x1F;
    memory[cellOffset(2, 1)] = 0xC9; // a box corner
    EXPECT_EQ(memory[3998], 'Z');    // 160 bytes a row, character then attribute
    EXPECT_EQ(machine.bios().screen().attribute(79, 24), 0x1F);
    // text() leaves out blank rows, here row 0 and rows 2 to 23, and the blanks at the end of a
    // row; bytes of the PC character set come out as UTF-8.
    EXPECT_EQ(machine.bios().screen().text(), "  \u2554\n" + std::string(79, ' ') + "Z\n");
}

TEST(Bios, CursorPositionShapeAndBlink) {
    Machine machine;
    Bios& bios = machine.bios();
    CursorState start = bios.readCursor();
    EXPECT_EQ(start.row, 0);
    EXPECT_EQ(start.column, 0);
    EXPECT_EQ(start.shape, 0x0607);
    // Row first, then column, the other way round from cellOffset.
    bios.setCursorPosition(24, 0);
    bios.setCursorShape(0x0207);
    CursorState now = bios.readCursor();
    EXPECT_EQ(now.row, 24);
    EXPECT_EQ(now.column, 0);
    EXPECT_EQ(now.shape, 0x0207);
    EXPECT_EQ(bios.screen().cursorLook(), CursorLook::Block);
    bios.setCursorShape(0x0607);
    EXPECT_EQ(bios.screen().cursorLook(), CursorLook::Underline);
    EXPECT_TRUE(bios.screen().blink()); // as the PC starts
    bios.setBlink(false);
    EXPECT_FALSE(bios.screen().blink());
}

TEST(Bios, DacRegistersHoldTheStandardTextColoursAndTakeNewOnes) {
    Machine machine({"SNT_VIDEO=vga"});
    Bios& bios = machine.bios();
    std::uint8_t rgb[64 * 3];
    bios.readDacBlock(0, 64, rgb);
    // Picks out one register's red, green and blue, each 0 to 63. A text colour's number is not
    // its register: colours 8 to 15 sit at 0x38 to 0x3F, so yellow, 14, is at 0x38 + 6 = 0x3E, and
    // brown, 6, is at 0x14.
    auto reg = [&](int r) { return std::vector<int>{rgb[r * 3], rgb[r * 3 + 1], rgb[r * 3 + 2]}; };
    EXPECT_EQ(reg(0x00), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(reg(0x01), (std::vector<int>{0, 0, 42}));   // blue
    EXPECT_EQ(reg(0x14), (std::vector<int>{42, 21, 0}));  // brown, colour 6
    EXPECT_EQ(reg(0x07), (std::vector<int>{42, 42, 42})); // light grey
    EXPECT_EQ(reg(0x38), (std::vector<int>{21, 21, 21})); // dark grey, colour 8
    EXPECT_EQ(reg(0x3E), (std::vector<int>{63, 63, 21})); // yellow, colour 14
    EXPECT_EQ(reg(0x3F), (std::vector<int>{63, 63, 63})); // white

    // The swap the screen engine does: keep eight registers, load others, put them back.
    std::uint8_t kept[8 * 3];
    bios.readDacBlock(0, 8, kept);
    std::uint8_t mine[8 * 3];
    // The values run from 0 to 46, within the six bits of a colour component, so they must read
    // back unchanged.
    for (int i = 0; i < 24; ++i)
        mine[i] = static_cast<std::uint8_t>(i * 2);
    bios.setDacBlock(0, 8, mine);
    std::uint8_t back[8 * 3];
    bios.readDacBlock(0, 8, back);
    EXPECT_TRUE(std::equal(mine, mine + 24, back));
    bios.setDacBlock(0, 8, kept);
    bios.readDacBlock(0, 8, back);
    EXPECT_TRUE(std::equal(kept, kept + 24, back));

    // A block that runs past register 255 stops there.
    std::uint8_t tail[10 * 3];
    std::fill(std::begin(tail), std::end(tail), 0x3F);
    bios.setDacBlock(250, 10, tail);
    // Zeroed so that bytes the read leaves alone can be told apart. Registers 250 to 255 are six,
    // or 18 bytes: index 17 is the last one filled and index 18 must still be 0.
    std::uint8_t readBack[10 * 3] = {};
    bios.readDacBlock(250, 10, readBack);
    EXPECT_EQ(readBack[6 * 3 - 1], 0x3F);
    EXPECT_EQ(readBack[6 * 3], 0); // nothing read past the last register
}

TEST(Bios, KeysFromTheScriptWithLookAheadAndShiftFlags) {
    Machine machine;
    Bios& bios = machine.bios();
    // A key typed ahead is waiting at once, where peekKey and shiftFlags see it; a key given with
    // add is handed over only when the program waits in readKey.
    machine.keyboard.keys().typeAhead(0x1E00, shift_flag::alt);
    machine.keyboard.keys().add(0x011B);
    EXPECT_EQ(bios.peekKey(), 0x1E00);
    EXPECT_EQ(bios.peekKey(), 0x1E00); // the key stays
    EXPECT_EQ(bios.shiftFlags(), shift_flag::alt);
    EXPECT_EQ(bios.readKey(), 0x1E00);
    EXPECT_EQ(bios.readKey(), 0x011B);
    EXPECT_EQ(bios.shiftFlags(), 0);
    EXPECT_EQ(bios.peekKey(), std::nullopt); // used up: nothing waiting
}

TEST(Bios, DiscardingDropsWhatWasTypedAheadButNotWhatComesLater) {
    Machine machine;
    Bios& bios = machine.bios();
    machine.keyboard.keys().typeAhead(0x1E61);
    machine.keyboard.keys().typeAhead(0x3062);
    machine.keyboard.keys().add(0x011B);
    bios.discardWaitingKeys();
    // The added key is not waiting yet, so discarding could not touch it and the next readKey
    // still gets it.
    EXPECT_EQ(bios.peekKey(), std::nullopt);
    EXPECT_EQ(bios.readKey(), 0x011B);
}

TEST(Bios, AKeyWaitTheScriptCannotAnswerFailsTheTestWithTheScreen) {
    Machine machine;
    machine.bios().textMemory()[0] = 'Q';
    // The macro expects exactly one failure, with the screen in its text. If the wait ended with
    // another key, the check inside would add a second failure and the test would fail.
    EXPECT_NONFATAL_FAILURE(
        {
            std::uint16_t key = machine.bios().readKey();
            EXPECT_EQ(key, 0x011B); // the wait ends with Escape
        },
        "the screen:\nQ\n");
    EXPECT_EQ(machine.keyboard.starvedWaits(), 1);
}

TEST(BiosDeathTest, AKeyWaitWithNoKeyboardWritesTheScreenToStandardErrorAndStops) {
    // In this style the child runs the test again from its start instead of going on from a fork,
    // so everything above the death statement is executed in the child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No temporary tree: the child that dies would leave its copy behind.
    MachineSettings settings = readMachineSettings({"SNT_DRIVES=C=/"}, "/").settings;
    Dos dos(settings);
    Bios bios(settings, dos); // no terminal opened, no key source: no key can ever come
    auto memory = bios.textMemory();
    std::string title = "Leave the program? Y/N";
    for (std::size_t i = 0; i < title.size(); ++i)
        memory[cellOffset(20 + static_cast<int>(i), 10)] = static_cast<std::uint8_t>(title[i]);
    // Only row 10 has text and blank rows are left out, so the output begins with the 20 blanks
    // before the title.
    EXPECT_EXIT(bios.readKey(), testing::ExitedWithCode(2), "^ {20}Leave the program\\? Y/N\n$");
}

TEST(Bios, TheDisplayIsTheSettingsElseNoColourElseWhatTheTerminalCanShow) {
    struct Case {
        std::vector<std::string> environment;
        ColourMode mode;
        VideoKind kind;
    };
    const Case cases[] = {
        {{}, ColourMode::Ansi16, VideoKind::Color},
        {{}, ColourMode::Indexed256, VideoKind::Vga},
        {{}, ColourMode::TrueColour, VideoKind::Vga},
        {{}, ColourMode::Console, VideoKind::Vga}, // through the console's palette
        {{"NO_COLOR=1"}, ColourMode::TrueColour, VideoKind::Mono},
        {{"NO_COLOR="}, ColourMode::TrueColour, VideoKind::Vga}, // set but empty: not asked
        {{"NO_COLOR=1", "SNT_VIDEO=vga"}, ColourMode::Ansi16, VideoKind::Vga},
        {{"SNT_VIDEO=color"}, ColourMode::TrueColour, VideoKind::Color},
        {{"SNT_VIDEO=mono"}, ColourMode::TrueColour, VideoKind::Mono},
    };
    for (const Case& c : cases) {
        // Several cases have no environment, so the mode number is needed to tell them apart.
        SCOPED_TRACE(testing::Message() << (c.environment.empty() ? "" : c.environment[0])
                                        << " mode " << static_cast<int>(c.mode));
        MachineSettingsResult result = readMachineSettings(c.environment, "/");
        ASSERT_EQ(result.error, "");
        EXPECT_EQ(videoKindOf(result.settings, c.mode), c.kind);
    }
}

TEST(Bios, FloppyDrivesAreThereExactlyWhenMapped) {
    struct Case {
        std::string drives; // besides C:
        bool a, b;
    };
    // The % stands for the root of the tree, which is known only when the test runs. The last case
    // maps B: without :removable, and it counts as a floppy drive all the same.
    const Case cases[] = {{"", false, false},
                          {";A=%:removable", true, false},
                          {";B=%:removable", false, true},
                          {";A=%:removable;B=%", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drives);
        test::TempTree tree;
        std::string drives = c.drives;
        for (std::size_t at; (at = drives.find('%')) != std::string::npos;)
            drives.replace(at, 1, tree.root());
        MachineSettingsResult result =
            readMachineSettings({"SNT_DRIVES=C=" + tree.root() + drives}, tree.root());
        ASSERT_EQ(result.error, "");
        Dos dos(result.settings);
        Bios bios(result.settings, dos);
        DiskParameters a = bios.diskParameters(0), b = bios.diskParameters(1);
        EXPECT_EQ(a.maxCylinder != 0, c.a);
        EXPECT_EQ(b.maxCylinder != 0, c.b);
        EXPECT_EQ(bios.diskParameters(2).maxCylinder, 0); // C: is no floppy drive
        EXPECT_EQ(bios.diskParameters(0x80).maxCylinder, 0);
        // The count covers both drives even when drive 0 was asked for and is absent: with only B:
        // mapped it is 1.
        EXPECT_EQ(a.driveCount, c.a + c.b);
        if (c.a) {
            // The geometry of a 1.44 MB disk. Cylinders and heads count from 0, so 80 * 2 * 18
            // sectors of 512 bytes make 1,474,560 bytes.
            EXPECT_EQ(a.maxCylinder, 79);
            EXPECT_EQ(a.sectors, 18);
            EXPECT_EQ(a.maxHead, 1);
        }
    }
}

TEST(Bios, PrinterPortsGoToTheirTargetsAndAJobEndsAtAKeyRead) {
    test::TempTree tree;
    Machine machine(
        {"SNT_LPT1=" + tree.path("lpt1.prn"), "SNT_LPT2=|sort -o " + tree.path("lpt2.prn")},
        {0x1C0D});
    Bios& bios = machine.bios();
    // 0x90 is the printer status for not busy (0x80) and selected (0x10); 0x00 below means that no
    // printer is connected.
    for (char c : std::string("one\n"))
        EXPECT_EQ(bios.printCharacter(0, static_cast<std::uint8_t>(c)), 0x90);
    for (char c : std::string("b\na\n"))
        EXPECT_EQ(bios.printCharacter(1, static_cast<std::uint8_t>(c)), 0x90);
    EXPECT_EQ(bios.printCharacter(2, 'x'), 0x00); // there is no LPT3
    // The command prints when its input ends.
    EXPECT_EQ(tree.exists("lpt2.prn") ? tree.readFile("lpt2.prn") : "", "");
    // sort writes nothing before its input ends, so the sorted file also proves that the key read
    // closed the pipe and waited.
    bios.readKey(); // which waits for the command to print
    EXPECT_EQ(tree.readFile("lpt1.prn"), "one\n");
    ASSERT_TRUE(tree.exists("lpt2.prn"));
    EXPECT_EQ(tree.readFile("lpt2.prn"), "a\nb\n");
    // Ended by the program, a job tells its status.
    EXPECT_EQ(bios.printCharacter(0, 'x'), 0x90);
    EXPECT_EQ(bios.endPrintJob(0), 0x90);
    // The character after the key read began a new job, which adds to the file and does not
    // replace it.
    EXPECT_EQ(tree.readFile("lpt1.prn"), "one\nx");
    EXPECT_EQ(bios.endPrintJob(2), 0x00);

    Machine unconnected;
    EXPECT_EQ(unconnected.bios().printCharacter(0, 'x'), 0x00);
    EXPECT_EQ(unconnected.bios().printCharacter(1, 'x'), 0x00);
}

TEST(Bios, TermDumbMeansNoTerminalAndNoKeyboard) {
    test::TempTree tree;
    MachineSettings settings = settingsOf(tree, {"TERM=dumb"});
    Dos dos(settings);
    Bios bios(settings, dos);
    EXPECT_FALSE(bios.openTerminal());
    EXPECT_FALSE(bios.hasTerminal());
    EXPECT_FALSE(bios.hasKeyboard());
    // Only peekKey can be tried here, since readKey without a keyboard ends the process.
    EXPECT_EQ(bios.peekKey(), std::nullopt); // looking is fine: nothing is waiting
    ScriptedKeys keys{0x011B};
    bios.useKeySource(keys);
    // A key source counts as a keyboard even though no terminal is open.
    EXPECT_TRUE(bios.hasKeyboard());
}

} // namespace
} // namespace snt
