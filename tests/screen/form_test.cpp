#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "screen/field_validation.h"
#include "screen/field_values.h"
#include "screen/table_list.h"
#include "screen_compiler/screen_compiler.h"
#include "shell/program.h"
#include "support/scripted_keyboard.h"

namespace snt {
namespace {

namespace keys {
constexpr std::uint16_t tab = 0x0F09, shiftTab = 0x0F00, enter = 0x1C0D, escape = 0x011B,
                        ctrlEnter = 0x1C0A, backspace = 0x0E08, del = 0x5300, ins = 0x5200,
                        home = 0x4700, end = 0x4F00, left = 0x4B00, right = 0x4D00, up = 0x4800,
                        down = 0x5000, keypad2 = 0x5032, ctrlUnderscore = 0x0C1F;
} // namespace keys

std::uint16_t typed(char c) {
    return static_cast<std::uint16_t>(0x1E00 | static_cast<std::uint8_t>(c));
}

// A FieldText: the characters, the terminator byte, the length byte.
template <std::size_t N> struct Text {
    std::array<std::uint8_t, N + 2> bytes{};
    Text(const std::string& initial = "") {
        bytes.fill(' ');
        bytes[N] = 0;
        bytes[N + 1] = N;
        std::memcpy(bytes.data(), initial.data(), std::min(initial.size(), N));
    }
    std::string chars() const { return std::string(bytes.begin(), bytes.begin() + N); }
    // Up to the zero byte the checks leave behind.
    std::string trimmed() const { return std::string(reinterpret_cast<const char*>(bytes.data())); }
};

class FormTest : public ::testing::Test {
protected:
    FormTest() : program(settings()), keyboard(program.bios) {
        program.variables.bind(BoundVariable::CreateScanDirectory, scanDirectory.bytes);
        program.variables.bind(BoundVariable::CreatePcName, pcName.bytes);
        program.variables.bind(BoundVariable::CreateTrackerName, trackerName.bytes);
        program.variables.bind(BoundVariable::ExitAnswer, exitAnswer.bytes);
        program.variables.bind(BoundVariable::MainMenuChoice, menuChoice);
    }
    static MachineSettings settings() {
        return readMachineSettings({"SNT_VIDEO=color"}, "/").settings;
    }
    void press(std::initializer_list<std::uint16_t> words) {
        for (std::uint16_t word : words)
            keyboard.keys().add(word);
    }
    void pressText(const std::string& text) {
        for (char c : text)
            keyboard.keys().add(typed(c));
    }
    // Shows the Create Tracker File dialog (text entries of 33, 8 and 9 cells, the last Required).
    bool createDialog(DisplayOptions options = {}) {
        return engine.showScreen(Screen::CreateDialog, options);
    }
    std::string screenText(Screen screen) {
        ScreenRecord record = screenRecord(screen);
        std::string text;
        auto memory = program.bios.textMemory();
        for (int row = record.row(); row < record.row() + record.height(); ++row)
            for (int column = record.column(); column < record.column() + record.width(); ++column)
                text.push_back(static_cast<char>(memory[(row * 80 + column) * 2]));
        return text;
    }

    Program program;
    test::ScriptedKeyboard keyboard;
    ScreenEngine& engine = program.screen;
    Text<33> scanDirectory;
    Text<8> pcName;
    Text<9> trackerName{"D930504A"};
    Text<1> exitAnswer;
    std::array<std::uint8_t, 34 + 3> menuChoice{};
};

TEST_F(FormTest, TabWrapsShiftTabStopsAtTheFirstAndEnterEndsOnTheLast) {
    press({keys::shiftTab, keys::tab, keys::tab, keys::tab}); // back to the first
    pressText("Q");
    press({keys::escape});
    EXPECT_TRUE(createDialog());
    EXPECT_EQ(scanDirectory.chars().substr(0, 1), "Q");

    press({keys::tab, keys::tab, keys::enter}); // Enter on the last field ends the form
    EXPECT_FALSE(createDialog());
    EXPECT_EQ(keyboard.keys().remaining(), 0u);
}

TEST_F(FormTest, StartFieldAndKeypadKeysAndTypedAheadKeys) {
    keyboard.keys().typeAhead(typed('Z')); // typed before the form: lost
    pressText("X");
    press({keys::keypad2, keys::escape}); // keypad 2 is Down: the next field, here the first
    EXPECT_TRUE(createDialog({.startField = 3}));
    EXPECT_EQ(trackerName.trimmed(), "X930504A"); // checked when Down left it
    EXPECT_EQ(scanDirectory.chars()[0], ' ');
    pressText("Y");
    press({keys::escape});
    EXPECT_TRUE(createDialog()); // the start field was that call's: this form starts on the first
    EXPECT_EQ(scanDirectory.chars()[0], 'Y');
}

TEST_F(FormTest, AFullFieldMovesOnAndACharacterAfterTheEndIsNotStored) {
    // Eight characters fill the PC name; the ninth goes into the tracker name.
    press({keys::tab});
    pressText("ABCDEFGHI");
    press({keys::escape});
    createDialog();
    EXPECT_EQ(pcName.chars(), "ABCDEFGH");
    EXPECT_EQ(trackerName.chars()[0], 'I');

    // Right to the end of the field, then a character: not stored, the form moves on.
    press({keys::tab});
    for (int i = 0; i < 8; ++i)
        press({keys::right});
    pressText("Z");
    pressText("K");
    press({keys::escape});
    createDialog();
    EXPECT_EQ(pcName.chars(), "ABCDEFGH");
    EXPECT_EQ(trackerName.chars()[0], 'K');
}

TEST_F(FormTest, EditingKeysChangeTheVariableAsTheyAreTyped) {
    struct Case {
        const char* what;
        std::string before;
        std::vector<std::uint16_t> keys;
        std::string after;
    };
    const Case cases[] = {
        {"insert at 1 loses the last",
         "ABCDEFGH",
         {keys::right, keys::ins, typed('X')},
         "AXBCDEFG"},
        {"backspace in insert mode keeps the gap",
         "ABCDEFGH",
         {keys::ins, keys::right, keys::right, keys::right, keys::backspace},
         "AB DEFGH"},
        {"del at 1", "ABCDEFGH", {keys::right, keys::del}, "ACDEFGH "},
        {"del at the end changes nothing", "ABCDEFGH", {keys::end, keys::del}, "ABCDEFGH"},
        {"left and backspace at 0 do nothing", "ABC", {keys::left, keys::backspace}, "ABC     "},
        {"end after the last non-blank", "AB", {keys::end, typed('C')}, "ABC     "},
        {"end on a blank field", "", {keys::end, typed('C')}, "C       "},
        {"home", "ABCD", {keys::end, keys::home, typed('Z')}, "ZBCD    "},
        {"overwrite", "ABCD", {keys::right, typed('x')}, "AxCD    "},
    };
    for (const Case& c : cases) {
        pcName = Text<8>(c.before);
        press({keys::tab});
        for (std::uint16_t word : c.keys)
            press({word});
        press({keys::escape});
        EXPECT_TRUE(createDialog()) << c.what;
        EXPECT_EQ(pcName.chars(), c.after) << c.what;
    }
}

TEST_F(FormTest, InsertModeStaysAcrossFieldsButNotIntoTheNextForm) {
    pcName = Text<8>("ABCDEFG");
    trackerName = Text<9>("12345678");
    press({keys::ins, keys::tab});
    pressText("x"); // insert mode in the second field too
    press({keys::escape});
    createDialog();
    EXPECT_EQ(pcName.chars(), "xABCDEFG");
    EXPECT_FALSE(engine.insertMode());
    press({keys::tab});
    pressText("y"); // a new form: overwrite again
    press({keys::escape});
    createDialog();
    EXPECT_EQ(pcName.chars(), "yABCDEFG");
    EXPECT_EQ(program.bios.readCursor().shape, normalCursorShape);
}

TEST_F(FormTest, CtrlEnterChecksFromTheCurrentFieldOnAndComesBackWhenOneFails) {
    // The tracker name is Required and blank: Ctrl+Enter on the PC name shows the message, and
    // the PC name is current again with the cursor where it was.
    trackerName = Text<9>("");
    press({keys::tab, keys::right, keys::right, keys::ctrlEnter, keys::enter /* the message */});
    pressText("Z");
    press({keys::escape});
    EXPECT_TRUE(createDialog());
    // The PC name's own check ran first and trimmed the blank text to a zero byte.
    EXPECT_EQ(pcName.chars(), std::string("\0 Z     ", 8));

    // With every field passing, Ctrl+Enter ends the form, and the first field is not checked.
    trackerName = Text<9>("D1");
    press({keys::tab, keys::ctrlEnter});
    EXPECT_FALSE(createDialog());
    EXPECT_EQ(trackerName.trimmed(), "D1");
}

TEST_F(FormTest, RequiredFieldLeftBlankShowsItsMessageAndKeepsTheField) {
    trackerName = Text<9>("");
    // Enter on the blank field: the message takes the next key, then the field is still current.
    press({keys::enter, keys::escape /* closes the message, not the form */});
    pressText("N");
    press({keys::enter});
    EXPECT_FALSE(createDialog({.startField = 3}));
    EXPECT_EQ(keyboard.keys().remaining(), 0u);
    EXPECT_EQ(trackerName.trimmed(), "N");
    EXPECT_EQ(trackerName.bytes[1], 0); // zero-terminated by the check
}

TEST_F(FormTest, EscapeLeavesWhatWasTypedInTheVariables) {
    pressText("C:\\SNT");
    press({keys::tab});
    pressText("PC1");
    press({keys::escape});
    EXPECT_TRUE(createDialog());
    EXPECT_EQ(scanDirectory.chars().substr(0, 6), "C:\\SNT");
    EXPECT_EQ(pcName.chars(), "PC1     ");
}

TEST_F(FormTest, ExitQuestionTakesYOrNInEitherCaseOnOneKey) {
    press({typed('y')});
    EXPECT_FALSE(engine.showScreen(Screen::ExitQuestion));
    EXPECT_EQ(exitAnswer.bytes[0], 'Y'); // stored in upper case

    // The initial N at every showing; Enter keeps it.
    press({keys::enter});
    engine.showScreen(Screen::ExitQuestion);
    EXPECT_EQ(exitAnswer.bytes[0], 'N');

    // x fails (and is already X), the message takes a key; the full field fails again on every
    // character until the text is changed, so Backspace, then n passes.
    press({typed('x'), keys::enter, typed('q'), keys::enter, keys::backspace, typed('n')});
    EXPECT_FALSE(engine.showScreen(Screen::ExitQuestion));
    EXPECT_EQ(exitAnswer.bytes[0], 'N');
}

TEST_F(FormTest, ChoiceListMovesJumpsByLetterAndStoresTheChosenItem) {
    press({keys::down, keys::down, keys::up, keys::enter});
    EXPECT_FALSE(engine.showScreen(Screen::MainMenu));
    EXPECT_EQ(menuChoice[34 + 2], 1);
    EXPECT_EQ(std::string(menuChoice.begin(), menuChoice.begin() + 24), "C -> Create Tracker File");

    press({typed('e'), keys::enter}); // a letter jumps without accepting; Enter accepts
    engine.showScreen(Screen::MainMenu);
    EXPECT_EQ(menuChoice[34 + 2], 3);

    press({keys::up, keys::enter}); // a new showing starts on the first item; Up stays there
    engine.showScreen(Screen::MainMenu);
    EXPECT_EQ(menuChoice[34 + 2], 0);

    press({typed('h'), keys::escape}); // Escape leaves the result as it was
    EXPECT_TRUE(engine.showScreen(Screen::MainMenu));
    EXPECT_EQ(menuChoice[34 + 2], 0);

    press({typed('d'), keys::ctrlEnter}); // Ctrl+Enter in a list-only form: no store
    EXPECT_FALSE(engine.showScreen(Screen::MainMenu));
    EXPECT_EQ(menuChoice[34 + 2], 0);
}

// Only letters match without regard to case: "@" is not "`", nor "[" "{".
TEST_F(FormTest, TheLetterJumpFoldsTheCaseOfLettersOnly) {
    const std::string rows = std::string(45, '#') + "\n";
    const screen_compiler::CompileResult compiled = screen_compiler::compileScreenSources(
        {{"jump.scr", "screen 00999 Jump\nat 10,5  size 45x4\ncolour 1F\npicture\n" + rows + rows +
                          rows + rows +
                          "end\nfield # ChoiceList result criticalErrorChoice attr 1F\n"
                          "item \"`AAA\"\nitem \"@BBB\"\nitem \"{CCC\"\nitem \"[DDD\"\n"}});
    ASSERT_TRUE(compiled.ok()) << compiled.errors.front().describe();
    const ScreenRecord record(compiled.screens.front().bytes);
    std::array<std::uint8_t, 45 + 3> choice{};
    program.variables.bind(BoundVariable::CriticalErrorChoice, choice);
    for (const auto& [key, item] : {std::pair{'@', 1}, {'[', 3}, {'`', 0}, {'{', 2}}) {
        press({typed(key), keys::enter});
        engine.showScreen(record);
        EXPECT_EQ(choice[45 + 2], item) << key;
    }
}

// Hands out its keys one by one when the program waits, noting row 24 each time.
class RowWatchingKeys final : public KeySource {
public:
    RowWatchingKeys(Bios& bios, std::initializer_list<std::uint16_t> words)
        : bios_(bios), words_(words) {}
    bool collect(Keyboard& keyboard, bool wait) override {
        if (wait && keyboard.empty() && !words_.empty()) {
            auto memory = bios_.textMemory();
            std::string row;
            for (int column = 0; column < 80; ++column)
                row.push_back(static_cast<char>(memory[(24 * 80 + column) * 2]));
            rows.push_back(row);
            std::string colours;
            for (int column = 0; column < 80; ++column)
                colours.push_back(static_cast<char>(memory[(24 * 80 + column) * 2 + 1]));
            attributes.push_back(colours);
            keyboard.push(DecodedKey{words_.front(), 0});
            words_.pop_front();
        }
        return !keyboard.empty();
    }
    std::vector<std::string> rows, attributes;

private:
    Bios& bios_;
    std::deque<std::uint16_t> words_;
};

// Hands out its keys one by one when the program waits, noting the attribute of one cell each
// time.
class CellWatchingKeys final : public KeySource {
public:
    CellWatchingKeys(Bios& bios, std::size_t cell, std::vector<std::uint16_t> words)
        : bios_(bios), cell_(cell), words_(words.begin(), words.end()) {}
    bool collect(Keyboard& keyboard, bool wait) override {
        if (wait && keyboard.empty() && !words_.empty()) {
            attributes.push_back(bios_.textMemory()[cell_ * 2 + 1]);
            keyboard.push(DecodedKey{words_.front(), 0});
            words_.pop_front();
        }
        return !keyboard.empty();
    }
    std::vector<std::uint8_t> attributes;

private:
    Bios& bios_;
    std::size_t cell_;
    std::deque<std::uint16_t> words_;
};

// A list item that is highlighted again while it still shows the highlight (the only field of
// the form left with Tab or Shift+Tab and entered again) has the highlight's background in its
// own first cell: the highlight turns 0Fh. An item reached with Down had the menu's colour.
TEST_F(FormTest, AChoiceItemEnteredAgainWhileHighlightedTakesTheBrightHighlight) {
    const ScreenRecord menu = screenRecord(Screen::MainMenu);
    const FieldDescriptor list = menu.fields()[0];
    const std::size_t firstItem =
        static_cast<std::size_t>(menu.row() + list.row) * 80 + menu.column() + list.column;
    struct Case {
        std::uint16_t move;
        std::size_t item;
        std::uint8_t highlight;
    };
    for (const Case& c :
         {Case{keys::tab, 0, 0x0F}, Case{keys::shiftTab, 0, 0x0F}, Case{keys::down, 1, 0x70}}) {
        CellWatchingKeys watching(program.bios, firstItem + c.item * 80, {c.move, keys::escape});
        program.bios.useKeySource(watching);
        EXPECT_TRUE(engine.showScreen(menu));
        ASSERT_EQ(watching.attributes.size(), 2u);
        EXPECT_EQ(watching.attributes[0], c.item == 0 ? 0x70 : list.attribute);
        EXPECT_EQ(watching.attributes[1], c.highlight) << std::hex << c.move;
        EXPECT_EQ(engine.highlight(), 0x70); // set back when the call ends
    }
}

TEST_F(FormTest, InfoLineShowsCursorAndScreenIdAndGivesRowTwentyFourBack) {
    auto memory = program.bios.textMemory();
    for (int column = 0; column < 80; ++column)
        memory[(24 * 80 + column) * 2] = static_cast<std::uint8_t>('a' + column % 26);
    RowWatchingKeys watching(program.bios,
                             {keys::ctrlUnderscore, keys::tab, keys::ctrlUnderscore, keys::escape});
    program.bios.useKeySource(watching);
    createDialog();
    ASSERT_EQ(watching.rows.size(), 4u);
    const std::string before = watching.rows[0];
    ScreenRecord dialog = screenRecord(Screen::CreateDialog);
    const FieldDescriptor pcNameField = dialog.fields()[1];
    char column[8], row[8];
    std::snprintf(column, sizeof column, "%02d", dialog.column() + pcNameField.column);
    std::snprintf(row, sizeof row, "%02d", dialog.row() + pcNameField.row);
    const std::string& shown = watching.rows[2]; // the read after Tab: the cursor on the PC name
    EXPECT_NE(shown.find(column), std::string::npos) << shown;
    EXPECT_NE(shown.find(row), std::string::npos) << shown;
    EXPECT_NE(shown.find("00303"), std::string::npos) << shown;
    EXPECT_EQ(watching.rows[3], before); // switched off: row 24 as it was
    EXPECT_FALSE(engine.infoLineOn());
}

TEST_F(FormTest, TheInfoLineIsDrawnWholeAlsoWhileAMessageLineIsUp) {
    auto memory = program.bios.textMemory();
    for (int column = 0; column < 80; ++column) {
        memory[(24 * 80 + column) * 2] = '#';
        memory[(24 * 80 + column) * 2 + 1] = 0x1E;
    }
    program.messages.postMessage(" Something went wrong.");
    program.messages.showPendingMessage(); // a display-only window left up
    ASSERT_TRUE(engine.displayOnlyUp());
    RowWatchingKeys watching(program.bios, {keys::ctrlUnderscore, keys::escape});
    program.bios.useKeySource(watching);
    createDialog();
    ASSERT_EQ(watching.rows.size(), 2u);
    const std::string& shown = watching.rows[1];
    EXPECT_EQ(shown.substr(0, 18), " Cursor at column ") << shown;
    EXPECT_NE(shown.find("Screen 00303"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('#'), std::string::npos) << shown;
    EXPECT_EQ(watching.attributes[1], std::string(80, '\x70'));
}

// The info line is a display of its own: it neither waits for a key after its form because the
// form it interrupts does (which drew it again before every read, without end), nor is it drawn
// in pick mode, fields only.
TEST_F(FormTest, TheInfoLineTakesNoDisplayOptionsFromTheFormItInterrupts) {
    RowWatchingKeys watching(program.bios, {keys::ctrlUnderscore, keys::escape, keys::enter});
    program.bios.useKeySource(watching);
    EXPECT_TRUE(createDialog({.waitKeyAfterForm = true}));
    EXPECT_EQ(engine.lastKey(), keys::enter);
    ASSERT_EQ(watching.rows.size(), 3u);
    EXPECT_NE(watching.rows[2].find("Screen 00303"), std::string::npos) << watching.rows[2];

    auto memory = program.bios.textMemory();
    for (int column = 0; column < 80; ++column)
        memory[(24 * 80 + column) * 2] = '#';
    RowWatchingKeys picking(program.bios, {keys::escape});
    program.bios.useKeySource(picking);
    engine.showScreen(Screen::CreateDialog, {.pickInPlace = true});
    ASSERT_EQ(picking.rows.size(), 1u);
    EXPECT_EQ(picking.rows[0].find('#'), std::string::npos) << picking.rows[0];
}

// The checks on their own, on a Numeric text entry of six cells and the page length field.
TEST(FieldChecks, NumbersRequiredAndRanges) {
    FieldDescriptor number;
    number.length = 6;
    number.fieldKind = static_cast<std::uint8_t>(FieldKind::TextEntry);
    number.fieldFlags = static_cast<std::uint8_t>(FieldFlag::Numeric);
    struct Case {
        std::string text;
        std::optional<Screen> failure;
        std::uint16_t stored;
    };
    const Case cases[] = {
        {"+12   ", std::nullopt, 12},      {"-5    ", std::nullopt, 65531},
        {"65535 ", std::nullopt, 65535},   {"65536 ", Screen::NumberTooLarge, 0},
        {"      ", std::nullopt, 0},       {" 12   ", Screen::NotANumber, 0},
        {"1 2   ", Screen::NotANumber, 0}, {"12a   ", Screen::NotANumber, 0},
        {"-     ", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 6 + 4> variable{};
        std::memcpy(variable.data() + 2, c.text.data(), 6);
        EXPECT_EQ(checkField(number, OptionList{}, variable), c.failure) << c.text;
        if (c.failure) continue;
        finishNumber(number, variable);
        EXPECT_EQ(variable[0] | variable[1] << 8, c.stored) << c.text;
    }

    ScreenRecord config = screenRecord(Screen::ConfigDialog);
    const FieldDescriptor pageLength = config.fields()[7];
    ASSERT_EQ(pageLength.length, 2);
    const Case ranges[] = {{"0 ", Screen::NumberBelowMinimum, 0},
                           {"99", std::nullopt, 0},
                           {" 5", Screen::NumberBelowMinimum, 0},
                           {"  ", Screen::RequiredFieldBlank, 0},
                           {"7 ", std::nullopt, 0}};
    for (const Case& c : ranges) {
        Text<2> text(c.text);
        EXPECT_EQ(checkField(pageLength, config.options(pageLength), text.bytes), c.failure)
            << c.text;
    }

    // Required: two spaces then AB passes and ends with a zero byte.
    FieldDescriptor required;
    required.length = 6;
    required.fieldFlags = static_cast<std::uint8_t>(FieldFlag::Required);
    Text<6> spaced("  AB");
    EXPECT_EQ(checkField(required, OptionList{}, spaced.bytes), std::nullopt);
    EXPECT_EQ(spaced.trimmed(), "  AB");
    Text<6> blank;
    EXPECT_EQ(checkField(required, OptionList{}, blank.bytes), Screen::RequiredFieldBlank);
    EXPECT_EQ(blank.bytes[0], 0);
}

TEST(FieldDisplay, NumbersAndScreenOnlyOptions) {
    FieldDescriptor count;
    count.length = 6;
    count.fieldKind = static_cast<std::uint8_t>(FieldKind::OutputText);
    count.fieldFlags = static_cast<std::uint8_t>(FieldFlag::Numeric);
    std::array<std::uint8_t, 6 + 4> variable{};
    for (std::uint16_t value : {0, 7, 1234, 65535}) {
        variable[0] = static_cast<std::uint8_t>(value);
        variable[1] = static_cast<std::uint8_t>(value >> 8);
        std::string shown = prepareField(count, OptionList{}, variable);
        std::string expected = std::to_string(value);
        expected.resize(6, ' ');
        EXPECT_EQ(shown, expected);
    }
    // The report's counter shows thousands commas.
    ScreenRecord progress = screenRecord(Screen::ReportProgress);
    const FieldDescriptor entries = progress.fields()[1];
    struct Case {
        std::uint16_t value;
        const char* shown;
    };
    for (Case c :
         {Case{1234, "1,234 "}, Case{65535, "65,535"}, Case{999, "999   "}, Case{0, "0     "}}) {
        variable[0] = static_cast<std::uint8_t>(c.value);
        variable[1] = static_cast<std::uint8_t>(c.value >> 8);
        EXPECT_EQ(prepareField(entries, progress.options(entries), variable), c.shown);
    }
}

TEST(FieldDisplay, ZeroFillAndRightJustifyChangeOnlyTheScreen) {
    FieldDescriptor field;
    field.length = 4;
    field.fieldKind = static_cast<std::uint8_t>(FieldKind::OutputText);
    field.fieldFlags = static_cast<std::uint8_t>(FieldFlag::HasOptions);
    // Option lists as a record holds them: code word, length byte, data; FFFFh at the end.
    const std::array<std::uint8_t, 6> zeroFill{13, 0, 1, 0, 0xFF, 0xFF};
    const std::array<std::uint8_t, 6> rightJustify{12, 0, 1, 0, 0xFF, 0xFF};
    Text<4> text("12");
    EXPECT_EQ(prepareField(field, OptionList(zeroFill, 0), text.bytes), "1200");
    EXPECT_EQ(prepareField(field, OptionList(rightJustify, 0), text.bytes), "  12");
    EXPECT_EQ(text.chars(), "12  ");
    Text<4> blank;
    EXPECT_EQ(prepareField(field, OptionList(rightJustify, 0), blank.bytes), "    ");
}

TEST_F(FormTest, InitialValueIsShownAtEveryShowingAndStartFieldFiveOnTheConfigurationDialog) {
    Text<8> existing("D930504A");
    Text<1> answer;
    program.variables.bind(BoundVariable::ExistingTrackerName, existing.bytes);
    program.variables.bind(BoundVariable::ReplaceTrackerAnswer, answer.bytes);
    press({typed('Y')});
    engine.showScreen(Screen::ReplaceTrackerQuestion);
    EXPECT_EQ(answer.bytes[0], 'Y');
    press({keys::enter});
    engine.showScreen(Screen::ReplaceTrackerQuestion);
    EXPECT_EQ(answer.bytes[0], 'N'); // the initial N again

    std::array<Text<35>, 4> longFields;
    Text<8> pc;
    Text<12> viewer("LIST.COM");
    std::array<Text<1>, 5> answers;
    Text<2> pageLength("60");
    program.variables.bind(BoundVariable::DialogScanDirectory, longFields[0].bytes);
    program.variables.bind(BoundVariable::DialogReportDirectory, longFields[1].bytes);
    program.variables.bind(BoundVariable::DialogIncludeDrives, longFields[2].bytes);
    program.variables.bind(BoundVariable::DialogExcludeDrives, longFields[3].bytes);
    program.variables.bind(BoundVariable::DialogPcName, pc.bytes);
    program.variables.bind(BoundVariable::DialogViewer, viewer.bytes);
    program.variables.bind(BoundVariable::DialogPageLength, pageLength.bytes);
    const BoundVariable yesNo[] = {BoundVariable::DialogDetailed, BoundVariable::DialogModified,
                                   BoundVariable::DialogNew, BoundVariable::DialogMissing,
                                   BoundVariable::DialogAttributes};
    for (std::size_t i = 0; i < 5; ++i)
        program.variables.bind(yesNo[i], answers[i].bytes);
    pressText("AB");
    press({keys::escape});
    engine.showScreen(Screen::ConfigDialog, {.startField = 5});
    engine.showScreen(Screen::ConfigDialog); // StaysUp: the second showing takes it down
    EXPECT_EQ(longFields[2].chars().substr(0, 2), "AB"); // the fifth field: the drives to include
}

// A table list through the whole engine: the directory list of 80-character lines.
TEST_F(FormTest, TableListGivesTheChosenLineAndItsRecordNumber) {
    RecordTable directories(80, 10);
    program.recordTables.createTable(directories);
    for (int i = 1; i <= 30; ++i) {
        char line[81];
        std::snprintf(line, sizeof line, "C:\\DIR%02d\\", i);
        program.recordTables.appendText(directories, line);
    }
    program.variables.bindTable(BoundVariable::DirectoryTable, &directories);
    Text<80> chosen;
    program.variables.bind(BoundVariable::DirectoryListLine, chosen.bytes);
    resetListSelection(engine.listSelection());

    program.recordTables.seekRecord(directories, 11); // the page starts at record 11
    press({keys::down, keys::down, keys::enter});
    EXPECT_FALSE(engine.showScreen(Screen::DirectoryList));
    EXPECT_EQ(engine.listSelection().selectedRecordNumber, 13u);
    EXPECT_EQ(chosen.chars().substr(0, 9), "C:\\DIR13\\");

    // Ctrl+Enter in a form whose only field is a list keeps what the result held.
    press({keys::down, keys::ctrlEnter});
    EXPECT_FALSE(engine.showScreen(Screen::DirectoryList));
    EXPECT_EQ(engine.listSelection().selectedRecordNumber, 13u);
    program.recordTables.freeTable(directories);
}

TEST_F(FormTest, PickModeEndsOnAnyOtherKeyAndComesBackOnTheSameRow) {
    RecordTable list(58, 9);
    program.recordTables.createTable(list);
    for (int i = 1; i <= 20; ++i) {
        char line[59];
        std::snprintf(line, sizeof line, "D9301%02d .SNT", i);
        program.recordTables.appendText(list, line);
    }
    program.variables.bindTable(BoundVariable::EraseTrackerList, &list);
    Text<58> chosen;
    program.variables.bind(BoundVariable::EraseListLine, chosen.bytes);
    resetListSelection(engine.listSelection());
    program.recordTables.seekRecord(list, 1);

    engine.showScreen(Screen::EraseList, {.drawAndLeaveUp = true});
    for (int pick = 0; pick < 2; ++pick) {
        if (pick == 0) press({keys::down, keys::down, keys::down, keys::down}); // the fifth row
        press({typed('d')}); // a key outside the tables ends the pick
        EXPECT_FALSE(engine.showScreen(Screen::EraseList, {.pickInPlace = true}));
        EXPECT_EQ(engine.lastKey(), typed('d'));
        EXPECT_EQ(engine.listSelection().selectedRecordNumber, 5u) << "pick " << pick;
    }
    engine.showScreen(Screen::EraseList, {.takeDownAfterRedraw = true});
    EXPECT_EQ(engine.savedAreas(), 0u);
    program.recordTables.freeTable(list);
}

} // namespace
} // namespace snt
