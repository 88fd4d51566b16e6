/*
 * Compiles small screen sources held as text and checks either the first error or the record that
 * comes out. One good source is the base: the error cases alter it by text replacement and compare
 * the line and message, while the record test compiles it unchanged and reads the bytes back
 * through ScreenRecord. Two generated one-row sources cover the field limit and value lines, and a
 * source with two screens covers wrapping runs and cursor offsets. The last test looks at the C++
 * text generated from a compiled record. Expected line numbers depend on the exact layout of these
 * sources, so a line added to one of them shifts the expectations.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/screen_record.h"
#include "screen_compiler/screen_compiler.h"

namespace snt::screen_compiler {
namespace {

// The piece may be a UTF-8 character of several bytes, so the count is one of cells rather than
// bytes: 45 times "═" fills 45 cells with 135 bytes. A count of zero gives an empty string.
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

// The error test searches for the file name given here, so the two must agree. No values are
// passed; sources with value lines call compileScreenSources themselves.
CompileResult compile(const std::string& text) {
    return compileScreenSources({{"test.scr", text}});
}

// The fault at the one line the error must name.
struct BadSource {
    // Shown with a failure, to tell which case it was.
    const char* what;
    std::string text;
    // Counted from 1 in the changed text, with the comment line and any inserted or removed line
    // included.
    int line;
    // A fragment that the error's message must contain, not the whole message.
    std::string message;
};

// Changes the first match only, so the searched text must be long enough to hit the intended
// place: "attr 1F" and "colour 1F" both hold "1F". A text that is not found fails the test here,
// and the replace below then throws std::out_of_range, so a case cannot pass unnoticed with an
// unchanged source after goodSource is edited.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

std::string manyFields(int count) {
    std::string text = "screen 00998 ManyFields\nat 0,0  size 80x1\ncolour 07\npicture\n";
    std::string row;
    // Each field needs its own marker, so count must not exceed these 36 characters. The row then
    // takes at most 72 cells, and the padding to 80 below cannot go negative.
    const std::string markers = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
    for (int i = 0; i < count; ++i)
        row += std::string(1, markers[i]) + " ";
    // The ¦ comes after the 80th cell and is not counted in the width; it marks the end of a row
    // that finishes in blanks.
    text += row + std::string(80 - row.size(), ' ') + "\u00A6\nend\n";
    for (int i = 0; i < count; ++i) {
        text += "field " + std::string(1, markers[i]) + " OutputText exitAnswer attr 07\n";
    }
    return text;
}

// Only the first error of each source is compared, so a change that also causes later errors still
// fits a case, provided the expected one comes first.
TEST(ScreenCompiler, BadSourcesFailWithTheScreenIdAndTheLine) {
    // The second field of the good source, from its kind to its last item.
    const std::string choiceList =
        "ChoiceList result criticalErrorChoice attr 1F\nitem \"X\"\nitem \"Y\"";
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
        // Faults of a line as it is read.
        {"a handle not in CamelCase", replaced(goodSource, "TestBox", "testBox"), 2,
         "the handle \"testBox\" is not a CamelCase name"},
        {"an unknown screen flag", replaced(goodSource, "flags Shadow", "flags Shadow Glow"), 3,
         "unknown screen flag \"Glow\""},
        {"a word the placement line does not know",
         replaced(goodSource, "at 10,5  size", "at 10,5 left size"), 3, "unexpected \"left\""},
        {"a size that is no size", replaced(goodSource, "47x5", "47*5"), 3,
         "size takes widthxheight"},
        {"a palette entry out of range",
         replaced(goodSource, "colour 1F\n", "colour 1F\npalette 1,2,64\n"), 5,
         "red,green,blue, each 0-63: \"1,2,64\""},
        {"a colour without its attribute", replaced(goodSource, "colour 1F", "colour 1G"), 4,
         "colour takes a two-digit hexadecimal attribute"},
        {"a word the colour line does not know", replaced(goodSource, "1B frame", "1B ring"), 5,
         "unexpected \"ring\" in a colour line"},
        {"a colour range backwards", replaced(goodSource, "cols 1-3", "cols 3-1"), 6,
         "a bad range after \"cols\""},
        {"a picture row not in UTF-8", replaced(goodSource, "Go?", "G\xFF?"), 9, "not valid UTF-8"},
        {"a second picture", replaced(goodSource, "end\n", "end\npicture\nend\n"), 14,
         "a second picture"},
        {"a picture without its end", replaced(goodSource, "end\n", ""), 7,
         "the picture has no \"end\" line"},
        {"an unclosed quote", replaced(goodSource, "\"Y\" CaseBlind", "\"Y CaseBlind"), 14,
         "a quoted text is not closed"},
        {"an unknown kind of field", replaced(goodSource, "ChoiceList", "PickList"), 15,
         "unknown field kind \"PickList\""},
        {"a marker of two characters", replaced(goodSource, "field #", "field ##"), 15,
         "a field's marker is one character"},
        {"a field colour that is no attribute", replaced(goodSource, "attr 30", "attr 3G"), 14,
         "attr takes a two-digit hexadecimal attribute"},
        {"a word the field line does not know", replaced(goodSource, "CaseBlind", "CaseBlnd"), 14,
         "unexpected \"CaseBlnd\" in a field line"},
        {"a minimum out of range", replaced(goodSource, "CaseBlind", "MinValue 70000"), 14,
         "MinValue takes a number 0-65535"},
        {"an initial value of two texts", replaced(goodSource, "InitialAndAllowed", "InitialValue"),
         14, "InitialValue takes one quoted text"},
        {"an item not under a choice list",
         replaced(goodSource, "CaseBlind\n", "CaseBlind\nitem \"Z\"\n"), 15,
         "an item belongs under a ChoiceList field"},
        {"an item not quoted", replaced(goodSource, "item \"Y\"", "item Y"), 17,
         "an item is one quoted text"},
        // Faults of the window, its fields, colours and characters.
        {"a window too high", replaced(goodSource, "47x5", "47x26"), 3,
         "the size must be 1-80 by 1-25"},
        {"a cursor offset out of range",
         replaced(goodSource, "at 10,5  size 47x5  flags Shadow",
                  "at 200,5  size 47x5  flags CursorRelative"),
         3, "a cursor-relative offset must be -128 to 127"},
        {"a window without its place", replaced(goodSource, "at 10,5  ", ""), 2,
         "the screen needs \"at\" and \"size\""},
        {"a marker two fields share", replaced(goodSource, "field #", "field @"), 15,
         "each field needs a marker of its own"},
        {"a marker not in the picture", replaced(goodSource, "field @", "field %"), 14,
         "the field's marker is not in the picture"},
        {"a text field two rows high",
         replaced(goodSource, choiceList, "OutputText criticalErrorLine attr 1F"), 15,
         "a text field is one row high"},
        {"a colour block outside the window", replaced(goodSource, "cols 1-3", "cols 1-47"), 6,
         "the colour block reaches outside the window"},
        {"a second colour for the rest", replaced(goodSource, "colour 1B frame", "colour 1B"), 5,
         "a second colour line for the rest of the window (line 4 is the first)"},
        {"a character without a CP437 form", replaced(goodSource, "Go?", "Go\u20AC"), 9,
         "the character U+20AC at column 4 has no CP437 form"},
        {"a character whose complement ends a string", replaced(goodSource, "Go?", "Go\u00A0"), 9,
         "character FFh cannot stand in a text"},
        // Faults of the field table: items, variables, options.
        {"an item wider than its list",
         replaced(goodSource, "item \"Y\"", "item \"" + repeat("Y", 46) + "\""), 17,
         "the item is 46 characters, the list 45 wide"},
        {"an item without a CP437 form", replaced(goodSource, "item \"Y\"", "item \"\u20AC\""), 17,
         "the item has a character without a CP437 form"},
        {"a choice list without its result",
         replaced(goodSource, "result criticalErrorChoice ", ""), 15, "the field needs its result"},
        {"a choice list whose result is text",
         replaced(goodSource, "criticalErrorChoice", "criticalErrorLine"), 15,
         "a choice list's result is a choice result variable"},
        {"a list field with options",
         replaced(goodSource, "criticalErrorChoice attr 1F",
                  "criticalErrorChoice attr 1F CaseBlind"),
         15, "a list field has no options"},
        {"a Numeric field bound to text", replaced(goodSource, "Required", "Numeric"), 14,
         "a Numeric field is bound to a number variable"},
        {"a text field with a result",
         replaced(goodSource, "exitAnswer attr", "exitAnswer result exitAnswer attr"), 14,
         "only list fields have a result"},
        {"a field without its colour", replaced(goodSource, "attr 30 ", ""), 14,
         "the field needs its colour (attr)"},
        {"a table list of a text variable",
         replaced(goodSource, choiceList,
                  "TableList table exitAnswer result criticalErrorLine attr 1F"),
         15, "a table list shows a record table"},
        {"a table list whose result is a choice",
         replaced(goodSource, choiceList,
                  "TableList table eraseTrackerList result criticalErrorChoice attr 1F"),
         15, "a table list's result is a text variable"},
        // Faults of the whole record and of the sources together.
        {"a record larger than its offsets reach",
         replaced(goodSource, "CaseBlind", repeat("CaseBlind ", 22000)), 2,
         "the record is larger than 65,535 bytes"},
        {"a handle used twice", goodSource + goodSource, 19,
         "the handle TestBox is already used at test.scr:2"},
    };
    for (const BadSource& bad : cases) {
        // The cases share the assertions below, so without this a failure would not say which
        // source caused it.
        SCOPED_TRACE(bad.what);
        const CompileResult result = compile(bad.text);
        // The error is taken with front(), which needs a list that is not empty, so the test ends
        // here if a faulty source compiles.
        ASSERT_FALSE(result.ok());
        const CompileError& error = result.errors.front();
        EXPECT_EQ(error.line, bad.line) << error.describe();
        // The prefix 009 fits both ids in use, 00999 of the good source and 00998 of manyFields.
        // It also checks that the description carries file, line and screen id in this order.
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
    const CompileResult good = compileScreenSources(
        {{"test.scr", valueSource("value NAME row 0 cols 4-9")}}, {{"NAME", "1.2.3"}});
    ASSERT_TRUE(good.ok()) << good.errors.front().describe();
    const ScreenRecord record(good.screens.front().bytes);
    // The text may be split into several runs and wide blank stretches are not stored, so the runs
    // are joined and only their beginning is compared.
    std::string shown;
    for (const TextRun& run : record.textRuns())
        shown += record.text(run);
    EXPECT_EQ(shown.find("ver 1.2.3"), 0u) << shown; // left-aligned, the rest blank
    // "1.2.3" has five characters for six cells, so this also proves that the sixth underscore was
    // blanked and not left standing.
    EXPECT_EQ(shown.find('_'), std::string::npos) << shown;

    struct Case {
        const char* what;
        std::string line;
        ValueMap values;
        std::string message;
    };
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
        // Faults of the value itself are also reported at the line that uses it, since the value
        // map has no line to name.
        EXPECT_EQ(result.errors.front().line, 4);
        EXPECT_NE(result.errors.front().message.find(c.message), std::string::npos)
            << result.errors.front().message;
    }
}

// The accepted side of the limit; the error cases hold the refused side with 21 fields.
TEST(ScreenCompiler, TwentyFieldsAreAccepted) {
    const CompileResult result = compile(manyFields(20));
    ASSERT_TRUE(result.ok()) << result.errors.front().describe();
    EXPECT_EQ(ScreenRecord(result.screens.front().bytes).fields().size(), 20u);
}

// Follows the record from its header through attribute runs, text runs, fields and items to the
// options. Positions in runs and fields count from the window's corner, not the screen's: the
// window stands at 10,5, yet its first run is at 0,0.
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
    // An attribute run takes four bytes: column, row, attribute and count. The twelve runs
    // expected below put the text runs at 19 + 48 + 2 = 69.
    EXPECT_EQ(record.textRunsOffset(), 0x13 + record.attributeRuns().size() * 4 + 2);

    // The fewest runs, row by row: a narrow window's runs never wrap into the next row.
    std::vector<std::vector<int>> runs;
    // Copied into plain numbers so that one comparison covers the count, the order and the content
    // of the runs.
    for (const AttributeRun& run : record.attributeRuns()) {
        runs.push_back({run.column, run.row, run.attribute, run.count});
    }
    // Row 1 shows how the colour lines combine: the frame has column 0, the 4E block columns 1 to
    // 3, the rest of the window 4 to 45 and the frame again 46, which makes 1 + 3 + 42 + 1 = 47
    // cells. The frame cell ending row 1 and the one starting row 2 have the same colour but stay
    // two runs.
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
    // Record text is CP437, one byte a cell: the corners ╔ and ╗ are C9h and BBh and the line ═ is
    // CDh, so the whole border is 47 bytes.
    const std::string top = "\xC9" + repeat("\xCD", 45) + "\xBB";
    const std::string bottom = "\xC8" + repeat("\xCD", 45) + "\xBC";
    // The single blank before "Go?" stays in its run, while the three blanks after "ab" separate
    // it from the frame. Rows 2 and 3 belong to the list field between their borders, so each
    // gives only two one-character runs.
    EXPECT_EQ(texts, (std::vector<std::string>{top, "\xBA Go?", "ab", "\xBA", "\xBA", "\xBA",
                                               "\xBA", "\xBA", bottom}));
    // Runs 3 to 7 are all the one border character; the first and the last of them must point to
    // the same stored string.
    EXPECT_EQ(textRuns[3].stringOffset, textRuns[7].stringOffset);
    EXPECT_EQ(textRuns[1].column, 0);
    // The run starts on the frame, so it has 1B although its "Go" lies in the 4E block; the cells'
    // real colours come from the attribute runs.
    EXPECT_EQ(textRuns[1].attribute, 0x1B);
    // The @ is cell 6 and 34 blanks follow it in cells 7 to 40, which puts the a in cell 41.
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
    EXPECT_EQ(fields[1].row, 2);
    // The length is the width of one row of the # block, not its 90 cells; the two items supply
    // the two rows.
    EXPECT_EQ(fields[1].length, 45);
    EXPECT_EQ(fields[1].resultVariable(), BoundVariable::CriticalErrorChoice);
    // Zero stands for no option list, as a list field cannot have options.
    EXPECT_EQ(fields[1].optionListRef, 0);
    const ItemList items = record.items(fields[1]);
    ASSERT_EQ(items.size(), 2u);
    // Items are stored padded with blanks to the list's full width, here 1 + 44 = 45.
    EXPECT_EQ(items[1], "Y" + repeat(" ", 44));
    // The item list follows the field table, the option list the item list.
    EXPECT_EQ(fields[1].dataRef, fields.offsetOf(2) + 2);
    EXPECT_EQ(fields[0].optionListRef, items.endOffset());
    // The option list is the last part of the record, so everything from its offset to the end
    // belongs to it and stray bytes at the end would fail the comparison.
    const std::vector<std::uint8_t> optionBytes(record.bytes().begin() + fields[0].optionListRef,
                                                record.bytes().end());
    // The 4 matches the four bytes after it, N and Y each with a closing zero, and the 1 after the
    // 10 matches the single zero that follows. Two FFh bytes close the list.
    EXPECT_EQ(optionBytes,
              (std::vector<std::uint8_t>{9, 0, 4, 'N', 0, 'Y', 0, 10, 0, 1, 0, 0xFF, 0xFF}));
}

TEST(ScreenCompiler, FullWidthRunsWrapAndCursorOffsetsWrapModulo256) {
    // The first window has 4 x 80 = 320 cells of one colour, more than a run can count. The second
    // screen follows in the same file, so the results must come in source order, and its offsets
    // carry signs because its place is relative to the cursor.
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
    // A run's count stops at 255. Cell 255 is row 3, column 15 (3 x 80 + 15), where the second run
    // takes the remaining 65 cells. Runs may pass from row to row here because the window is as
    // wide as the screen.
    EXPECT_EQ(wide.attributeRuns()[0].count, 255);
    EXPECT_EQ(wide.attributeRuns()[1].column, 15);
    EXPECT_EQ(wide.attributeRuns()[1].row, 3);
    EXPECT_EQ(wide.attributeRuns()[1].count, 65);
    const ScreenRecord near(result.screens[1].bytes);
    EXPECT_EQ(near.column(), 0x01);
    // The offset -1 is kept in one byte as 256 - 1 = FFh; a positive offset such as +1 is
    // unchanged.
    EXPECT_EQ(near.row(), 0xFF);
}

// Looks for fragments of the generated text and does not compile it. The array's name is "record"
// followed by the screen's handle, and the table entry must use the same handle for the
// enumerator, the name string and the array.
TEST(ScreenCompiler, GeneratedSourceHoldsEveryRecordAligned) {
    const CompileResult result = compile(goodSource);
    ASSERT_TRUE(result.ok());
    const std::string source = generateRecordSource(result.screens);
    EXPECT_NE(source.find("alignas(16) constexpr std::uint8_t recordTestBox[]"), std::string::npos);
    EXPECT_NE(source.find("{Screen::TestBox, \"TestBox\", recordTestBox}"), std::string::npos);
    EXPECT_NE(source.find("static_assert"), std::string::npos);
}

} // namespace
} // namespace snt::screen_compiler
