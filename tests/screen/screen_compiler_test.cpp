/*
 * Feeds short screen sources, held as strings, to the screen compiler and checks what comes back.
 * The failing cases spoil one thing in a source, or go one past a limit, and compare the line and
 * the wording of the first error. The passing cases read the compiled bytes back through
 * ScreenRecord and compare positions, runs, fields and offsets with what the picture shows. The
 * one source the tests share is constant, so no test depends on another having run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/screen_record.h"
#include "screen_compiler/screen_compiler.h"

namespace snt::screen_compiler {
namespace {

// The count is of pieces, not bytes: a box-drawing character such as ═ takes three bytes in UTF-8,
// so repeat("═", 45) gives 45 cells but 135 bytes. A count of zero gives an empty string.
std::string repeat(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// A question box with a two-item list; the line numbers below count from its first line.
const std::string goodSource = "# a test window\n"
                               "screen 00999 TestBox\n"
                               "at 10,5  size 47x5  flags Shadow\n"
                               "colour 1F\n"
                               "colour 1B frame\n"
                               "colour 4E row 1 cols 1-3\n"
                               "picture\n"
                               "╔" +
                               repeat("═", 45) +
                               "╗\n"
                               "║ Go? @" +
                               repeat(" ", 34) +
                               "ab   ║\n"
                               "║" +
                               repeat("#", 45) +
                               "║\n"
                               "║" +
                               repeat("#", 45) +
                               "║\n"
                               "╚" +
                               repeat("═", 45) +
                               "╝\n"
                               "end\n"
                               "field @ TextEntry exitAnswer attr 30 Required "
                               "InitialAndAllowed \"N\" \"Y\" CaseBlind\n"
                               "field # ChoiceList result criticalErrorChoice attr 1F\n"
                               "item \"X\"\n"
                               "item \"Y\"\n";

// The name test.scr given here is the one the error descriptions are expected to begin with, so
// the two must change together.
CompileResult compile(const std::string& text) {
    return compileScreenSources({{"test.scr", text}});
}

// The fault at the one line the error must name.
struct BadSource {
    // Label for the trace, so that a failure in the loop tells which case it came from.
    const char* what;
    std::string text;
    // Counted from 1 over the whole text, after the replacement: a line inserted or removed by the
    // case shifts the ones below it.
    int line;
    // A part of the message is enough; the check searches for it inside the full wording.
    std::string message;
};

// Changes the first match alone, in a copy, so goodSource stays whole for the next case. A pattern
// that is not found is reported by the EXPECT, and the replace that follows then throws
// std::out_of_range, so a case can't quietly test the unchanged source.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// Makes a one-row window with count output fields of one cell each. Every marker is followed by a
// blank so that neighbouring fields stay separate blocks. There are 36 marker letters, so count
// must not go above 36.
std::string manyFields(int count) {
    std::string text = "screen 00998 ManyFields\nat 0,0  size 80x1\ncolour 07\npicture\n";
    std::string row;
    const std::string markers = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
    for (int i = 0; i < count; ++i)
        row += std::string(1, markers[i]) + " ";
    // Blanks fill the row up to the window's 80 cells: 20 fields take 40 cells and leave 40 blank.
    // The ¦ comes after the last cell and is not counted in the width.
    text += row + std::string(80 - row.size(), ' ') + "\u00A6\nend\n";
    for (int i = 0; i < count; ++i) {
        text += "field " + std::string(1, markers[i]) + " OutputText exitAnswer attr 07\n";
    }
    return text;
}

// The line expected is the one that states the faulty thing, not always the one that was edited: a
// missing picture row is reported at the picture line, 7, and a missing colour at the screen line,
// 2.
TEST(ScreenCompiler, BadSourcesFailWithTheScreenIdAndTheLine) {
    const std::vector<BadSource> cases = {
        {"a picture row one cell short", replaced(goodSource, "ab   \u2551", "ab  \u2551"), 9,
         "picture row 1 is 46 cells wide, the window 47"},
        {"a picture a row short",
         replaced(goodSource, "\u255A" + repeat("\u2550", 45) + "\u255D\n", ""), 7,
         "the picture is 4 rows high, the window 5"},
        {"a cell covered twice", replaced(goodSource, "cols 1-3", "cols 0-3"), 6,
         "column 0, row 1 is covered twice (also by line 5)"},
        {"a cell without colour", replaced(goodSource, "colour 1F\n", ""), 2, "has no colour"},
        {"21 fields", manyFields(21), 27, "at most 20 fields"},
        {"a list field after the tenth",
         replaced(manyFields(11), "field k OutputText exitAnswer attr 07",
                  "field k ChoiceList result exitAnswer attr 07\nitem \"X\""),
         17, "among the first ten"},
        {"a marker used in the text", replaced(goodSource, "Go?", "Go@"), 14, "not one block"},
        {"a variable of another length",
         replaced(goodSource, "TextEntry exitAnswer", "TextEntry messageText"), 14,
         "1 cells long, its variable \"messageText\" 78"},
        {"an unknown variable", replaced(goodSource, "exitAnswer", "exitAnswr"), 14,
         "no program variable"},
        {"items for fewer rows", replaced(goodSource, "item \"Y\"", "item \"Y\"\nitem \"Z\""), 15,
         "marks 2 rows for 3 items"},
        {"a window off the screen", replaced(goodSource, "at 10,5", "at 40,5"), 3, "does not fit"},
        {"a palette without the flag",
         replaced(goodSource, "colour 1F\n", "colour 1F\npalette 1,2,3\n"), 5, "CustomPalette"},
    };
    for (const BadSource& bad : cases) {
        SCOPED_TRACE(bad.what);
        const CompileResult result = compile(bad.text);
        ASSERT_FALSE(result.ok());
        // One fault may lead to further errors, so just the first is compared.
        const CompileError& error = result.errors.front();
        EXPECT_EQ(error.line, bad.line) << error.describe();
        // The prefix "screen 009" fits both ids in use, 00999 and 00998, so one check serves the
        // cases from either source.
        EXPECT_NE(error.describe().find("test.scr:" + std::to_string(bad.line) + ": screen 009"),
                  std::string::npos)
            << error.describe();
        EXPECT_NE(error.message.find(bad.message), std::string::npos) << error.message;
    }
}

// A one-row window whose cells 4-9 take the value of NAME.
std::string valueSource(const std::string& valueLine) {
    return "screen 00997 Valued\nat 0,0  size 12x1\ncolour 07\n" + valueLine +
           "\npicture\nver ______ |\u00A6\nend\n";
}

TEST(ScreenCompiler, ValueLinesPutTheGivenTextIntoTheirCells) {
    // Five characters for six cells, so that the padding of the last cell is tested too.
    const CompileResult good = compileScreenSources(
        {{"test.scr", valueSource("value NAME row 0 cols 4-9")}}, {{"NAME", "1.2.3"}});
    ASSERT_TRUE(good.ok()) << good.errors.front().describe();
    const ScreenRecord record(good.screens.front().bytes);
    // The runs are joined without their positions, which is enough here because the window has one
    // row.
    std::string shown;
    for (const TextRun& run : record.textRuns())
        shown += record.text(run);
    EXPECT_EQ(shown.find("ver 1.2.3"), 0u) << shown; // left-aligned, the rest blank
    // An underscore left over would mean that the cell after the shorter value kept its picture
    // character.
    EXPECT_EQ(shown.find('_'), std::string::npos) << shown;

    struct Case {
        const char* what;
        std::string line;
        ValueMap values;
        std::string message;
    };
    // Each case breaks one rule: the name has no value, seven characters meet six cells, a tab is
    // among them, row 1 lies below a one-row picture, or the columns are left out.
    const Case bad[] = {
        {"no value given", "value NAME row 0 cols 4-9", {}, "no value NAME"},
        {"too long", "value NAME row 0 cols 4-9", {{"NAME", "1.2.3.4"}}, "longer than its 6"},
        {"a control character", "value NAME row 0 cols 4-9", {{"NAME", "a\tb"}}, "printable"},
        {"off the picture", "value NAME row 1 cols 4-9", {{"NAME", "1"}}, "outside the picture"},
        {"a bad line", "value NAME row 0", {{"NAME", "1"}}, "value NAME row R cols C-D"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.what);
        const CompileResult result =
            compileScreenSources({{"test.scr", valueSource(c.line)}}, c.values);
        ASSERT_FALSE(result.ok());
        // Whether the value or the line itself is at fault, the error is placed at the value line.
        EXPECT_EQ(result.errors.front().line, 4);
        EXPECT_NE(result.errors.front().message.find(c.message), std::string::npos)
            << result.errors.front().message;
    }
}

// The accepted side of the limit; the case with 21 fields above is the refused side.
TEST(ScreenCompiler, TwentyFieldsAreAccepted) {
    const CompileResult result = compile(manyFields(20));
    ASSERT_TRUE(result.ok()) << result.errors.front().describe();
    EXPECT_EQ(ScreenRecord(result.screens.front().bytes).fields().size(), 20u);
}

// Checks the layout of a whole record, both through the values read back and through the offsets
// at which its parts begin.
TEST(ScreenCompiler, BuildsTheRecordThePictureShows) {
    const CompileResult result = compile(goodSource);
    ASSERT_TRUE(result.ok()) << result.errors.front().describe();
    ASSERT_EQ(result.screens.size(), 1u);
    EXPECT_EQ(result.screens[0].handle, "TestBox");
    const ScreenRecord record(result.screens[0].bytes);

    EXPECT_EQ(record.screenId(), "00999");
    EXPECT_EQ(record.column(), 10);
    EXPECT_EQ(record.row(), 5);
    EXPECT_EQ(record.screenFlags(), 0x01);
    // The text runs come after the attribute runs, which take four bytes each, and two bytes more.
    // With the 12 runs listed below that is 19 + 48 + 2 = 69.
    EXPECT_EQ(record.textRunsOffset(), 0x13 + record.attributeRuns().size() * 4 + 2);

    // The fewest runs, row by row: a narrow window's runs never wrap into the next row.
    std::vector<std::vector<int>> runs;
    for (const AttributeRun& run : record.attributeRuns()) {
        // Copied into plain integers so that the whole list can be compared at once and a mismatch
        // prints as numbers.
        runs.push_back({run.column, run.row, run.attribute, run.count});
    }
    // The counts of a row add up to the width. In row 1 that is 1 + 3 + 42 + 1 = 47: the frame,
    // the three cells coloured 4E, the rest in 1F, and the frame again.
    EXPECT_EQ(runs, (std::vector<std::vector<int>>{{0, 0, 0x1B, 47},
                                                   {0, 1, 0x1B, 1},
                                                   {1, 1, 0x4E, 3},
                                                   {4, 1, 0x1F, 42},
                                                   {46, 1, 0x1B, 1},
                                                   {0, 2, 0x1B, 1},
                                                   {1, 2, 0x1F, 45},
                                                   {46, 2, 0x1B, 1},
                                                   {0, 3, 0x1B, 1},
                                                   {1, 3, 0x1F, 45},
                                                   {46, 3, 0x1B, 1},
                                                   {0, 4, 0x1B, 47}}));

    // Text runs: stretches of text (one blank inside a stretch keeps it whole), the fields left
    // out, equal strings stored once; each run carries the colour of its first cell.
    const auto textRuns = record.textRuns();
    std::vector<std::string> texts;
    for (const TextRun& run : textRuns)
        texts.push_back(record.text(run));
    // The source is UTF-8, but the record holds one code page 437 byte for each cell, so ═ is
    // expected as CD.
    const std::string top = "\xC9" + repeat("\xCD", 45) + "\xBB";
    const std::string bottom = "\xC8" + repeat("\xCD", 45) + "\xBC";
    // Row 1 gives three runs: the frame with "Go?", then "ab" beyond the long gap, then the right
    // frame. The marker @ and the blank before it are in none of them. Rows 2 and 3 give two frame
    // runs each.
    EXPECT_EQ(texts, (std::vector<std::string>{top, "\xBA Go?", "ab", "\xBA", "\xBA", "\xBA",
                                               "\xBA", "\xBA", bottom}));
    // Runs 3 to 7 are all the single frame character; the first and the last of them must point at
    // the same stored string.
    EXPECT_EQ(textRuns[3].stringOffset, textRuns[7].stringOffset);
    EXPECT_EQ(textRuns[1].column, 0);
    // The run starts on the frame cell, so it has 1B although the cells after it are coloured 4E.
    EXPECT_EQ(textRuns[1].attribute, 0x1B);
    // Seven cells up to and including the marker and 34 blanks come before it.
    EXPECT_EQ(textRuns[2].column, 41);
    EXPECT_EQ(textRuns[2].attribute, 0x1F);

    const auto fields = record.fields();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].column, 6);
    EXPECT_EQ(fields[0].row, 1);
    EXPECT_EQ(fields[0].attribute, 0x30);
    EXPECT_EQ(fields[0].fieldFlags, 0x20 | 0x08);
    EXPECT_EQ(fields[0].boundVariable(), BoundVariable::ExitAnswer);
    EXPECT_EQ(fields[1].kind(), FieldKind::ChoiceList);
    EXPECT_EQ(fields[1].column, 1);
    // The # block covers rows 2 and 3; the field is placed at its first row and has the length of
    // one row.
    EXPECT_EQ(fields[1].row, 2);
    EXPECT_EQ(fields[1].length, 45);
    EXPECT_EQ(fields[1].resultVariable(), BoundVariable::CriticalErrorChoice);
    EXPECT_EQ(fields[1].optionListRef, 0);
    const ItemList items = record.items(fields[1]);
    ASSERT_EQ(items.size(), 2u);
    // Items are padded with blanks to the field's length: one letter and 44 blanks make 45.
    EXPECT_EQ(items[1], "Y" + repeat(" ", 44));
    // The item list follows the field table, the option list the item list.
    EXPECT_EQ(fields[1].dataRef, fields.offsetOf(2) + 2);
    EXPECT_EQ(fields[0].optionListRef, items.endOffset());
    // The option list is the last part of the record, so everything from its offset to the end is
    // compared. A byte too many after it would fail as well.
    const std::vector<std::uint8_t> optionBytes(record.bytes().begin() + fields[0].optionListRef,
                                                record.bytes().end());
    EXPECT_EQ(optionBytes,
              (std::vector<std::uint8_t>{9, 0, 4, 'N', 0, 'Y', 0, 10, 0, 1, 0, 0xFF, 0xFF}));
}

// Tests two values that have to fit into one byte: the count of a long run and a negative cursor
// offset.
TEST(ScreenCompiler, FullWidthRunsWrapAndCursorOffsetsWrapModulo256) {
    const std::string text = "screen 00997 Wide\nat 0,0  size 80x4\ncolour 17\npicture\n" +
                             std::string(80 * 0, ' ') + std::string(80, 'x') + "\n" +
                             std::string(80, 'x') + "\n" + std::string(80, 'x') + "\n" +
                             std::string(80, 'x') +
                             "\nend\n"
                             "screen 00996 Near\nat +1,-1  size 3x1  flags CursorRelative\n"
                             "colour 4F\npicture\nabc\nend\n";
    const CompileResult result = compile(text);
    ASSERT_TRUE(result.ok()) << result.errors.front().describe();
    const ScreenRecord wide(result.screens[0].bytes);
    ASSERT_EQ(wide.attributeRuns().size(), 2u);
    // The 320 cells have one colour, but a run holds 255 at most. Since 255 is 3 * 80 + 15, the
    // second run starts at column 15 of row 3 and takes the remaining 65.
    EXPECT_EQ(wide.attributeRuns()[0].count, 255);
    EXPECT_EQ(wide.attributeRuns()[1].column, 15);
    EXPECT_EQ(wide.attributeRuns()[1].row, 3);
    EXPECT_EQ(wide.attributeRuns()[1].count, 65);
    const ScreenRecord near(result.screens[1].bytes);
    // For a cursor-relative window these bytes are offsets: +1 is stored as 01 and -1 as 256 - 1,
    // FF.
    EXPECT_EQ(near.column(), 0x01);
    EXPECT_EQ(near.row(), 0xFF);
}

TEST(ScreenCompiler, GeneratedSourceHoldsEveryRecordAligned) {
    const CompileResult result = compile(goodSource);
    ASSERT_TRUE(result.ok());
    // The names in the generated text are made from the screen's handle, TestBox. The test looks
    // for fragments and doesn't compile the text.
    const std::string source = generateRecordSource(result.screens);
    EXPECT_NE(source.find("alignas(16) constexpr std::uint8_t recordTestBox[]"), std::string::npos);
    EXPECT_NE(source.find("{Screen::TestBox, \"TestBox\", recordTestBox}"), std::string::npos);
    EXPECT_NE(source.find("static_assert"), std::string::npos);
}

} // namespace
} // namespace snt::screen_compiler
