#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "screen/screen_engine.h"
#include "screen_compiler/screen_compiler.h"
#include "shell/platform/terminal_output.h"
#include "shell/program.h"
#include "support/scripted_keyboard.h"

namespace snt {
namespace {

// A BIOS key word has the scan code in the high byte and the character in the low one: 1C and 0D
// for Enter.
constexpr std::uint16_t enterKey = 0x1C0D;
constexpr std::uint16_t escapeKey = 0x011B;

class ScreenEngineTest : public ::testing::Test {
protected:
    // A derived fixture can pass another environment to get another display; without one the tests
    // run on VGA.
    explicit ScreenEngineTest(std::vector<std::string> environment = {"SNT_VIDEO=vga"})
        : program(settingsOf(std::move(environment))), keyboard(program.bios) {
        // Something to restore: every cell its own character and colour.
        auto memory = program.bios.textMemory();
        // The 2000 cells are 80 x 25. Attributes run from 0 to 126, so bit 7 is clear in each cell
        // at the start, and a cell that is restored wrongly is likely to differ in its character,
        // its colour or both.
        for (std::size_t i = 0; i < 2000; ++i) {
            memory[i * 2] = static_cast<std::uint8_t>('A' + i % 26);
            memory[i * 2 + 1] = static_cast<std::uint8_t>(i % 127);
        }
    }

    // Static because it runs while the first member is still being built. It uses EXPECT and not
    // ASSERT since it returns a value, and ASSERT works just in functions returning void.
    static MachineSettings settingsOf(std::vector<std::string> environment) {
        MachineSettingsResult result = readMachineSettings(environment, "/");
        EXPECT_EQ(result.error, "");
        return std::move(result.settings);
    }

    // Returns a copy, so drawing after the call doesn't change a picture taken before it.
    std::array<std::uint8_t, 4000> screenNow() {
        std::array<std::uint8_t, 4000> copy{};
        std::memcpy(copy.data(), program.bios.textMemory().data(), copy.size());
        return copy;
    }
    // A cell is two bytes, the character first and then the attribute, in rows of 80. Column 78 of
    // row 1 is at (80 + 78) * 2 = 316. The position is not checked, so callers must stay within 80
    // x 25.
    std::uint8_t character(int column, int row) {
        return program.bios.textMemory()[(row * 80 + column) * 2];
    }
    std::uint8_t attribute(int column, int row) {
        return program.bios.textMemory()[(row * 80 + column) * 2 + 1];
    }
    // Adds to the end of the script for the waits to come. Keys that should already be in the
    // buffer when a call starts go through typeAhead instead.
    void press(std::initializer_list<std::uint16_t> keys) {
        for (std::uint16_t key : keys)
            keyboard.keys().add(key);
    }

    // Must stay the first member: the keyboard and the engine reference below are both initialized
    // from it, and members are built in the order they are declared.
    Program program;
    test::ScriptedKeyboard keyboard;
    ScreenEngine& engine = program.screen;
};

// Whatever key ends the wait, the window goes away; the return value tells whether that key was
// Escape.
TEST_F(ScreenEngineTest, RecordWithoutFieldsWaitsForExactlyOneKey) {
    const auto before = screenNow();
    struct Case {
        std::uint16_t key;
        bool cancelled;
    };
    for (Case c : {Case{escapeKey, true}, Case{enterKey, false}, Case{0x1E61, false},
                   Case{0xFFFF, false} /* Alt alone */}) {
        // The second key is there to be left over. If the engine took two keys, none would remain.
        press({c.key, 0x3062});
        EXPECT_EQ(engine.showScreen(Screen::FilesRangeNotice), c.cancelled) << std::hex << c.key;
        EXPECT_EQ(engine.lastKey(), c.key);
        EXPECT_EQ(keyboard.keys().remaining(), 1u); // one key, not two
        // Empties the script, or the leftover key would be the first one read in the next round.
        keyboard.keys() = ScriptedKeys{};
        EXPECT_EQ(screenNow(), before); // taken down again
    }
    EXPECT_EQ(engine.savedAreas(), 0u);
}

// The return value shows which key was used: the Escape typed ahead would have made the call
// return true.
TEST_F(ScreenEngineTest, KeysTypedAheadAreDiscardedBeforeTheWait) {
    keyboard.keys().typeAhead(escapeKey); // typed while the program was busy
    press({enterKey});
    EXPECT_FALSE(engine.showScreen(Screen::FilesRangeNotice));
    EXPECT_EQ(engine.lastKey(), enterKey);
}

TEST_F(ScreenEngineTest, NoWaitWithoutStaysUpDrawsAndTakesDownInOneCall) {
    const auto before = screenNow();
    EXPECT_FALSE(engine.showScreen(Screen::FilesRangeNotice, {.noWait = true}));
    EXPECT_EQ(screenNow(), before);
    press({enterKey});
    engine.showScreen(Screen::FilesRangeNotice); // the option was that call's: this one waits
    EXPECT_EQ(keyboard.keys().remaining(), 0u);
}

TEST_F(ScreenEngineTest, StaysUpRecordShownAgainComesDownAndRestoresScreenAndPalette) {
    const auto before = screenNow();
    std::array<std::uint8_t, 256 * 3> dacBefore{}, dacAfter{};
    program.bios.readDacBlock(0, 256, dacBefore.data());

    EXPECT_FALSE(engine.showScreen(Screen::ColourBackground, {.noWait = true}));
    EXPECT_NE(screenNow(), before);
    EXPECT_EQ(engine.windowsInDisplayList(), 1u);
    // The record's palette is in the colour registers: colour 1 (register 1) is 0, 5, 29.
    std::uint8_t blue[3];
    program.bios.readDacBlock(1, 1, blue);
    EXPECT_EQ(blue[1], 5);
    EXPECT_EQ(blue[2], 29);
    std::uint8_t colour6[3];
    program.bios.readDacBlock(0x14, 1, colour6);
    EXPECT_EQ(colour6[0], 33); // colour 6 goes to register 14h too

    EXPECT_TRUE(engine.showScreen(Screen::ColourBackground)); // taken down: cancelled
    EXPECT_EQ(screenNow(), before);
    program.bios.readDacBlock(0, 256, dacAfter.data());
    EXPECT_EQ(dacAfter, dacBefore);
    EXPECT_EQ(engine.windowsInDisplayList(), 0u);
    EXPECT_EQ(engine.savedAreas(), 0u);
    EXPECT_EQ(engine.screenIdsStacked(), 0u);
}

// Options are each call's own, also those of a call that only takes a StaysUp window down.
TEST_F(ScreenEngineTest, NoWaitOfACallThatOnlyTakesAWindowDownEndsWithIt) {
    engine.showScreen(Screen::SortingNotice, {.noWait = true}); // StaysUp: drawn and left up
    engine.showScreen(Screen::SortingNotice, {.noWait = true}); // only takes it down
    press({enterKey});
    engine.showScreen(Screen::FilesRangeNotice);
    EXPECT_EQ(keyboard.keys().remaining(), 0u); // it waited for its key
}

TEST_F(ScreenEngineTest, DisplayOnlyWindowIsRefreshedInPlaceThenTakenDown) {
    std::array<std::uint8_t, 32 + 2> path{};
    std::array<std::uint8_t, 6 + 4> count{};
    std::memset(path.data(), ' ', 32);
    program.variables.bind(BoundVariable::ScanProgressPath, path);
    program.variables.bind(BoundVariable::ScanDirectoryCount, count);
    const auto before = screenNow();
    ScreenRecord progress = screenRecord(Screen::ScanProgress);
    const int fieldColumn = progress.column() + progress.fields()[1].column;
    const int fieldRow = progress.row() + progress.fields()[1].row;

    count[0] = 7;
    engine.showScreen(Screen::ScanProgress);
    EXPECT_EQ(character(fieldColumn, fieldRow), '7');
    EXPECT_EQ(engine.savedAreas(), 1u);
    EXPECT_TRUE(engine.displayOnlyUp());

    count[0] = 42;
    engine.showScreen(Screen::ScanProgress); // in place: nothing more saved
    EXPECT_EQ(character(fieldColumn, fieldRow), '4');
    EXPECT_EQ(character(fieldColumn + 1, fieldRow), '2');
    EXPECT_EQ(engine.savedAreas(), 1u);
    EXPECT_EQ(count[0], 42); // an output number comes back unchanged

    engine.showScreen(Screen::ScanProgress, {.takeDownDisplayOnly = true});
    EXPECT_EQ(screenNow(), before);
    EXPECT_EQ(engine.savedAreas(), 0u);
    EXPECT_FALSE(engine.displayOnlyUp());

    // Not up and shown with takeDownDisplayOnly: saved, drawn and taken down in the one call.
    engine.showScreen(Screen::ScanProgress, {.takeDownDisplayOnly = true});
    EXPECT_EQ(screenNow(), before);
    EXPECT_EQ(engine.savedAreas(), 0u);
}

TEST_F(ScreenEngineTest, ShadowAtTheRightEdgeIsSavedAndRestored) {
    // A window 78 cells wide at column 0 of row 0, with a shadow.
    screen_compiler::CompileResult compiled = screen_compiler::compileScreenSources(
        {{"wide.scr", "screen 00999 Wide\nat 0,0  size 78x1  flags Shadow StaysUp\ncolour 2F\n"
                      "picture\n" +
                          std::string(78, 'w') + "\nend\n"}});
    ASSERT_TRUE(compiled.ok()) << compiled.errors.front().describe();
    const ScreenRecord wide(compiled.screens.front().bytes);
    const auto before = screenNow();
    engine.showScreen(wide, {.noWait = true});
    EXPECT_EQ(attribute(78, 1), 0x08);
    EXPECT_EQ(attribute(79, 1), 0x08);
    EXPECT_EQ(attribute(2, 1), 0x08);
    EXPECT_NE(attribute(1, 1), 0x08);
    EXPECT_EQ(character(78, 1), before[(80 + 78) * 2]); // only the colour changes
    engine.showScreen(wide);
    EXPECT_EQ(screenNow(), before);
}

TEST_F(ScreenEngineTest, ShadowBelowRowTwentyFourIsNotDrawn) {
    // The viewer's bottom-line message: row 24, 45 x 1, with a shadow.
    const auto before = screenNow();
    ScreenRecord bottom = screenRecord(Screen::ViewerStartFailed);
    ASSERT_EQ(bottom.row(), 24);
    engine.showScreen(bottom, {.drawAndLeaveUp = true});
    // The shadow's columns on row 24 are not shaded: its rows would be 25.
    const int right = bottom.column() + bottom.width();
    EXPECT_EQ(attribute(right, 24), before[(24 * 80 + right) * 2 + 1]);
    engine.showScreen(bottom, {.takeDownAfterRedraw = true});
    EXPECT_EQ(screenNow(), before);
}

TEST_F(ScreenEngineTest, CursorRelativeWindowGoesOneRightAndOneAboveTheFieldCursor) {
    engine.setFieldCursor({30, 10});
    const auto before = screenNow();
    ScreenRecord message = screenRecord(Screen::RequiredFieldBlank);
    engine.saveEngineState();
    engine.showScreen(message, {.drawAndLeaveUp = true});
    // Its first row is row 9, from column 31: the window's border is there.
    EXPECT_NE(character(31, 9), before[(9 * 80 + 31) * 2]);
    EXPECT_EQ(character(30, 9), before[(9 * 80 + 30) * 2]);
    EXPECT_EQ(character(31, 8), before[(8 * 80 + 31) * 2]);
    engine.restoreEngineState();
    EXPECT_EQ(engine.fieldCursor(), (ScreenCell{30, 10}));
}

TEST_F(ScreenEngineTest, ACursorRelativeWindowThatWouldNotFitMovesUntilItDoes) {
    // The message box: 22 x 3 with a shadow, one right of and one above the cursor.
    ScreenRecord message = screenRecord(Screen::RequiredFieldBlank);
    ASSERT_EQ(message.width(), 22);
    struct Case {
        ScreenCell cursor;
        ScreenCell corner; // where the window's top left corner goes
    };
    for (const Case& c : {Case{{60, 10}, {56, 9}}, Case{{79, 24}, {56, 21}}, Case{{5, 0}, {6, 0}},
                          Case{{40, 23}, {41, 21}}, Case{{30, 10}, {31, 9}}}) {
        SCOPED_TRACE(std::to_string(c.cursor.column) + "," + std::to_string(c.cursor.row));
        const auto before = screenNow();
        engine.setFieldCursor(c.cursor);
        engine.saveEngineState();
        engine.showScreen(message, {.drawAndLeaveUp = true});
        EXPECT_EQ(character(c.corner.column, c.corner.row), 0xDA); // the frame's corner
        EXPECT_EQ(character(c.corner.column + 21, c.corner.row), 0xBF);
        EXPECT_EQ(character(c.corner.column + 21, c.corner.row + 2), 0xD9);
        // Nothing of it on a row of its own beyond those three and the shadow's.
        for (int row = 0; row < 25; ++row) {
            if (row >= c.corner.row && row <= c.corner.row + 3) continue;
            for (int column = 0; column < 80; ++column)
                ASSERT_EQ(character(column, row), before[(row * 80 + column) * 2])
                    << column << "," << row;
        }
        engine.showScreen(message, {.takeDownAfterRedraw = true});
        engine.restoreEngineState();
        EXPECT_EQ(screenNow(), before);
    }
}

// A start field is the call's own, used or not: the next form starts where its own call says.
TEST_F(ScreenEngineTest, AStartFieldGivenToACallThatRunsNoFormEndsWithIt) {
    engine.showScreen(Screen::FilesRangeNotice, {.noWait = true, .startField = 3});
    press({0x2D78 /* x */, escapeKey});
    EXPECT_TRUE(engine.showScreen(Screen::ChangesDialog));
    EXPECT_EQ(program.driveChanges.scanDirectory[0], 'x'); // the first field took the key
    EXPECT_NE(program.driveChanges.reportFile[0], 'x');
}

TEST_F(ScreenEngineTest, NestedDisplayBetweenSaveAndRestoreLeavesNoTrace) {
    engine.showScreen(Screen::SortingNotice, {.noWait = true}); // up, in the display list
    const std::size_t listed = engine.windowsInDisplayList(), saved = engine.savedAreas();
    engine.saveEngineState();
    engine.showScreen(Screen::ReportTitle, {.noWait = true});
    engine.restoreEngineState();
    EXPECT_EQ(engine.windowsInDisplayList(), listed);
    EXPECT_EQ(engine.savedAreas(), saved);
}

TEST_F(ScreenEngineTest, BlinkingIsOffFromTheFirstCallAndOnAgainOnlyWhenAsked) {
    EXPECT_TRUE(program.bios.screen().blink()); // as the PC starts
    engine.showScreen(Screen::FilesRangeNotice, {.noWait = true});
    EXPECT_FALSE(program.bios.screen().blink());
    program.bios.setBlink(true); // as an outside program may leave it
    engine.showScreen(Screen::FilesRangeNotice, {.noWait = true});
    EXPECT_TRUE(program.bios.screen().blink());
    engine.showScreen(Screen::FilesRangeNotice, {.noWait = true, .reapplyBrightBackground = true});
    EXPECT_FALSE(program.bios.screen().blink());
    program.bios.setBlink(true);
    engine.showScreen(Screen::FilesRangeNotice, {.noWait = true}); // not asked again
    EXPECT_TRUE(program.bios.screen().blink());
}

TEST_F(ScreenEngineTest, WaitKeyAfterFormTakesOneMoreKeyAndEscapeThereCancels) {
    std::array<std::uint8_t, 3> answer{'N', 0, 1};
    program.variables.bind(BoundVariable::ExitAnswer, answer);
    press({enterKey, escapeKey});
    EXPECT_TRUE(engine.showScreen(Screen::ExitQuestion, {.waitKeyAfterForm = true}));
    EXPECT_EQ(engine.lastKey(), escapeKey);
    EXPECT_EQ(keyboard.keys().remaining(), 0u);
    press({enterKey, escapeKey});
    EXPECT_FALSE(engine.showScreen(Screen::ExitQuestion)); // no wait after this call's form
    EXPECT_EQ(keyboard.keys().remaining(), 1u);
}

TEST_F(ScreenEngineTest, PickInPlaceRedrawsOverTheWindowThatIsUpAndLeavesItUp) {
    const auto before = screenNow();
    engine.showScreen(Screen::EraseList, {.drawAndLeaveUp = true});
    EXPECT_EQ(engine.savedAreas(), 1u);
    press({enterKey});
    engine.showScreen(Screen::EraseList, {.pickInPlace = true});
    EXPECT_EQ(engine.savedAreas(), 1u); // nothing saved again, still up
    engine.showScreen(Screen::EraseList, {.takeDownAfterRedraw = true});
    EXPECT_EQ(engine.savedAreas(), 0u);
    EXPECT_EQ(screenNow(), before);
}

// Hands out one key at each wait, noting the cursor's shape and the rows the windows use then.
class WatchingKeys final : public KeySource {
public:
    WatchingKeys(Bios& bios, std::initializer_list<std::uint16_t> words)
        : bios_(bios), words_(words) {}
    bool collect(Keyboard& keyboard, bool wait) override {
        if (wait && keyboard.empty() && next_ < words_.size()) {
            shapes.push_back(bios_.readCursor().shape);
            rows.push_back(bios_.screen().windowRows());
            keyboard.push(DecodedKey{words_[next_++], 0});
        }
        return !keyboard.empty();
    }
    std::vector<std::uint16_t> shapes;
    std::vector<std::uint32_t> rows;

private:
    // Held by reference, so the Bios must outlive this source.
    Bios& bios_;
    std::vector<std::uint16_t> words_;
    std::size_t next_ = 0;
};

TEST_F(ScreenEngineTest, TheCursorIsHiddenWhileAWindowWithoutFieldsWaits) {
    WatchingKeys keys(program.bios, {enterKey, 0x1E79 /* y */});
    program.bios.useKeySource(keys);
    engine.showScreen(Screen::HelpPage1);
    EXPECT_EQ(program.bios.readCursor().shape, normalCursorShape);
    engine.showScreen(Screen::ExitQuestion); // a field takes input: the cursor shows
    ASSERT_EQ(keys.shapes.size(), 2u);
    EXPECT_EQ(keys.shapes[0], hiddenCursorShape);
    EXPECT_EQ(keys.shapes[1], normalCursorShape);
}

std::uint32_t rowsFromTo(int first, int last) {
    std::uint32_t rows = 0;
    for (int r = first; r <= last; ++r)
        rows |= 1u << r;
    return rows;
}

TEST_F(ScreenEngineTest, TheBiosKnowsTheRowsTheWindowsUseAndTheBackgroundIsNoneOfThem) {
    constexpr std::uint16_t infoLineKey = 0x0C1F;
    WatchingKeys keys(program.bios, {infoLineKey, infoLineKey, escapeKey, enterKey});
    program.bios.useKeySource(keys);
    engine.showScreen(Screen::ColourBackground, {.noWait = true});
    EXPECT_EQ(program.bios.screen().windowRows(), 0u);
    engine.showScreen(Screen::MessageLine); // row 0, left up
    EXPECT_EQ(program.bios.screen().windowRows(), 1u);
    // The dialog covers rows 3 to 23 (its shadow falls on row 24, which it does not use); the
    // info line, while it is on, row 24.
    engine.showScreen(Screen::ChangesDialog);
    const std::uint32_t dialog = 1u | rowsFromTo(3, 23);
    EXPECT_EQ(keys.rows, (std::vector<std::uint32_t>{dialog, dialog | 1u << 24, dialog}));
    EXPECT_EQ(program.bios.screen().windowRows(), 1u);
    engine.showScreen(Screen::MessageLine, {.takeDownDisplayOnly = true});
    EXPECT_EQ(program.bios.screen().windowRows(), 0u);
    // A page as large as the screen that waits for its key is a window like any other.
    engine.showScreen(Screen::HelpPage1);
    ASSERT_EQ(keys.rows.size(), 4u);
    EXPECT_EQ(keys.rows[3], rowsFromTo(0, 24));
    EXPECT_EQ(program.bios.screen().windowRows(), 0u);
}

class MonochromeScreenEngineTest : public ScreenEngineTest {
protected:
    MonochromeScreenEngineTest() : ScreenEngineTest({"SNT_VIDEO=mono"}) {}
};

TEST_F(MonochromeScreenEngineTest, BrightBackgroundsAreMappedAndTheMonochromeBackgroundIsShown) {
    engine.showScreen(Screen::MonochromeBackground, {.noWait = true});
    ASSERT_TRUE(engine.monochrome());
    EXPECT_EQ(engine.mapAttribute(0x8F), 0x0F);
    EXPECT_EQ(engine.mapAttribute(0xB0), 0x3C);
    EXPECT_EQ(engine.mapAttribute(0x1B), 0x1B);
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column)
            ASSERT_LT(attribute(column, row), 0x80) << column << "," << row;
}

TEST_F(MonochromeScreenEngineTest, TextUnderAShadowStaysVisible) {
    engine.showScreen(Screen::MonochromeBackground, {.noWait = true});
    ScreenRecord box = screenRecord(Screen::ExitQuestion);
    ASSERT_TRUE(box.has(ScreenFlag::Shadow));
    engine.showScreen(box, {.drawAndLeaveUp = true});
    const int right = box.column() + box.width(), bottom = box.row() + box.height();
    for (const auto& [column, row] : {std::pair{right, box.row() + 1}, std::pair{right + 1, bottom},
                                      std::pair{box.column() + 2, bottom}}) {
        const CellLook look =
            cellLook(attribute(column, row), program.bios.screen(), ColourMode::Ansi16);
        EXPECT_NE(look.foreground, look.background) << column << "," << row;
    }
}

} // namespace
} // namespace snt
