/*
 * Checks the binary screen records of the program against a hand-written table of expected values
 * and against the rules of their format. Several tests walk screenTable(), wrap an entry's bytes
 * in a ScreenRecord and follow its lists: attribute runs, text runs, fields, and from a field its
 * options and items. Helpers first turn a record into something easy to compare, such as paint
 * counts per cell, rows of characters or copied options. windowText relies on text runs that stay
 * inside their window, which the invariants test checks on its own. The last two tests leave the
 * table: one reads a truncated record, the other binds memory to BoundVariables.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "screen/bound_variable.h"
#include "screen/screen_record.h"
#include "snt_version.h"

namespace snt {
namespace {

// Short names keep the rows of the table below readable. These five are bits of a screen's flag
// byte, compared with screenFlags(), and may be combined with |.
constexpr std::uint8_t S = 0x01; // Shadow
constexpr std::uint8_t U = 0x02; // StaysUp
constexpr std::uint8_t C = 0x08; // CursorRelative
constexpr std::uint8_t B = 0x40; // BlinkWhileShown
constexpr std::uint8_t P = 0x80; // CustomPalette

// Bits of a field's flag byte, compared with fieldFlags. They are a separate set from the screen
// bits, though values overlap: N equals U (0x02) and O equals C (0x08), so a letter from the wrong
// set compiles and is noticed only as a wrong expectation.
constexpr std::uint8_t N = 0x02; // Numeric
constexpr std::uint8_t O = 0x08; // HasOptions
constexpr std::uint8_t R = 0x20; // Required
constexpr std::uint8_t RO = R | O;

// What the table states about one field. Position, bindings and options are left to the other
// tests.
struct ExpectedField {
    FieldKind kind;
    int length;
    std::uint8_t flags;
};

// One row of the table. The rows are aggregates, so the order of the members here is the order of
// the values in each row. The screen is the key and not the id, because ids repeat: 00338 stands
// in five rows.
struct ExpectedScreen {
    Screen screen;
    const char* id;
    int column, row, width, height;
    std::uint8_t flags;
    std::vector<ExpectedField> fields;
};

constexpr FieldKind Text = FieldKind::TextEntry;
constexpr FieldKind Out = FieldKind::OutputText;
constexpr FieldKind Choice = FieldKind::ChoiceList;
constexpr FieldKind Table = FieldKind::TableList;

// The table of the program's screens: id, position, size, flags and the fields in table order.
const std::vector<ExpectedScreen>& expectedScreens() {
    // Built on the first call and then shared, so callers may hold the reference. For the five C
    // screens the row is written 0xFF, which as an int is 255: row() has to hand back the unsigned
    // byte, and a signed -1 would not compare equal.
    static const std::vector<ExpectedScreen> table = {
        {Screen::ColourBackground, "00301", 0, 0, 80, 25, U | P, {}},
        {Screen::MonochromeBackground, "00195", 0, 0, 80, 25, U | B | P, {}},
        {Screen::MainMenu, "00300", 18, 2, 42, 22, S, {{Choice, 34, 0}}},
        {Screen::ExitQuestion, "00302", 22, 10, 36, 5, S, {{Text, 1, RO}}},
        {Screen::NoticeLine, "00317", 1, 0, 78, 1, S | U, {{Out, 77, 0}}},
        {Screen::MessageLine, "00312", 1, 0, 78, 1, 0, {{Out, 78, 0}}},
        {Screen::CriticalError, "00082", 16, 11, 47, 8, S, {{Out, 45, 0}, {Choice, 45, 0}}},
        {Screen::HelpPage1, "00342", 0, 0, 80, 25, 0, {}},
        {Screen::HelpPage2, "00343", 0, 0, 80, 25, 0, {}},
        {Screen::HelpPage3, "00344", 0, 0, 80, 25, 0, {}},
        {Screen::HelpPage4, "00345", 0, 0, 80, 25, 0, {}},
        {Screen::HelpPage5, "00346", 0, 0, 80, 25, 0, {}},
        {Screen::InformationPage1, "00359", 0, 0, 80, 25, S, {}},
        {Screen::InformationPage2, "00360", 0, 0, 80, 25, 0, {}},
        {Screen::FilesRangeNotice, "00340", 15, 15, 48, 4, S, {}},
        {Screen::InfoLine, "00033", 0, 24, 80, 1, 0, {{Out, 2, 0}, {Out, 2, 0}, {Out, 5, 0}}},
        {Screen::RequiredFieldBlank, "00049", 0x01, 0xFF, 22, 3, S | C, {}},
        {Screen::NotANumber, "00004", 0x01, 0xFF, 19, 3, S | C, {}},
        {Screen::NumberTooLarge, "00005", 0x01, 0xFF, 23, 3, S | C, {}},
        {Screen::NumberBelowMinimum, "00050", 0x01, 0xFF, 22, 3, S | C, {}},
        {Screen::ValueNotAllowed, "00060", 0x01, 0xFF, 22, 3, S | C, {}},
        {Screen::MemoryError, "00041", 23, 13, 47, 4, S, {}},
        {Screen::TrackerBufferRefused, "00081", 23, 9, 44, 4, S, {}},
        {Screen::TableAlreadyOpen, "00042", 23, 13, 47, 4, S, {}},
        {Screen::TableNotReleased, "00043", 23, 13, 47, 4, S, {}},
        {Screen::TableNotOpen, "00046", 23, 13, 47, 4, S, {}},
        {Screen::ScanProgress, "00304", 21, 2, 36, 21, S, {{Out, 32, 0}, {Out, 6, N}}},
        {Screen::CreateDialog,
         "00303",
         16,
         7,
         50,
         17,
         S,
         {{Text, 33, 0}, {Text, 8, 0}, {Text, 9, R}}},
        {Screen::ReplaceTrackerQuestion, "00320", 21, 14, 40, 4, S, {{Out, 8, 0}, {Text, 1, O}}},
        {Screen::DirectoryList, "00305", 0, 0, 80, 25, 0, {{Table, 80, 0}}},
        {Screen::SortingNotice, "00307", 22, 15, 33, 3, S | U, {}},
        {Screen::CreateDirectoryQuestion, "00319", 7, 14, 65, 5, S, {{Out, 62, 0}, {Text, 1, O}}},
        {Screen::EraseList, "00334", 10, 8, 60, 14, S, {{Table, 58, 0}}},
        {Screen::EraseConfirm, "00335", 16, 17, 45, 5, S, {{Out, 12, 0}, {Text, 1, RO}}},
        {Screen::ChangesDialog,
         "00321",
         13,
         3,
         55,
         21,
         S,
         {{Text, 38, 0},
          {Text, 8, 0},
          {Text, 38, 0},
          {Text, 1, RO},
          {Text, 1, RO},
          {Text, 1, RO},
          {Text, 9, 0}}},
        {Screen::ChangesPick, "00323", 10, 8, 60, 14, S, {{Table, 58, 0}}},
        {Screen::SecondPick, "00333", 10, 8, 60, 14, S, {{Table, 58, 0}}},
        {Screen::ChangesScanning, "00324", 0, 7, 17, 5, S | U, {{Out, 13, 0}, {Text, 13, 0}}},
        {Screen::ReportNotCreated, "00315", 18, 10, 47, 4, S, {}},
        {Screen::ReplaceReportQuestion, "00322", 17, 14, 47, 5, S, {{Out, 45, 0}, {Text, 1, O}}},
        {Screen::ReportProgress,
         "00309",
         22,
         13,
         36,
         9,
         S,
         {{Out, 19, 0}, {Out, 6, N | O}, {Out, 14, 0}, {Out, 14, 0}}},
        {Screen::ReportTitle, "00310", 0, 0, 80, 1, U, {}},
        {Screen::ReportWriteFailed, "00331", 18, 10, 47, 4, S, {}},
        {Screen::PrinterChoice, "00335", 16, 11, 45, 8, S, {{Choice, 41, 0}}},
        {Screen::PrintFileNotOpened, "00338", 11, 15, 48, 3, S, {}},
        {Screen::PrinterError, "00338", 11, 15, 48, 3, S, {}},
        {Screen::PrintFileNotRead, "00338", 11, 15, 48, 3, S, {}},
        {Screen::Lpt1NotConnected, "00338", 11, 15, 58, 5, S, {}},
        {Screen::Lpt2NotConnected, "00338", 11, 15, 58, 5, S, {}},
        {Screen::PrintingNotice, "00186", 11, 15, 48, 3, S | U, {}},
        {Screen::ViewerFound, "00325", 26, 10, 28, 5, S, {}},
        {Screen::ViewerStartCode, "00326", 3, 15, 74, 6, S, {{Out, 5, N}}},
        {Screen::ViewerNotFound, "00329", 3, 17, 73, 3, S, {{Out, 13, 0}}},
        {Screen::ViewerCover, "00135", 0, 0, 80, 25, U, {}},
        {Screen::ViewerStartFailed, "00139", 33, 24, 45, 1, S, {}},
        {Screen::ConfigDialog,
         "00313",
         1,
         1,
         78,
         23,
         U,
         {{Text, 35, R},
          {Text, 35, R},
          {Text, 8, 0},
          {Text, 12, 0},
          {Text, 35, O},
          {Text, 35, 0},
          {Text, 1, RO},
          {Text, 2, RO},
          {Text, 1, RO},
          {Text, 1, RO},
          {Text, 1, RO},
          {Text, 1, RO}}},
        {Screen::ViewerMissing, "00314", 18, 4, 42, 5, S, {}},
        {Screen::DirectoryMissing, "00315", 18, 10, 42, 3, S, {}},
        {Screen::DirectoryUnreadable, "00315", 18, 10, 46, 4, S, {}},
        {Screen::HostPathInField, "00315", 18, 10, 46, 5, S, {}},
        {Screen::HostPathTooLong, "00315", 18, 10, 46, 5, S, {}},
        {Screen::HostPathOnNoDrive, "00315", 18, 10, 46, 5, S, {}},
        {Screen::DriveListBad, "00316", 18, 10, 46, 3, S, {}},
        {Screen::PageLengthBad, "00316", 18, 10, 46, 3, S, {}},
        {Screen::ConfigLengthWrong, "00318", 18, 10, 46, 4, S, {}},
    };
    return table;
}

TEST(ScreenRecords, EveryRecordMatchesTheTableOfScreens) {
    // Both tables must have screenCount entries. Together with the check for duplicates below,
    // this shows that the expectations name screenCount different screens, so a screen added to
    // the program needs a row here too.
    ASSERT_EQ(expectedScreens().size(), screenCount);
    ASSERT_EQ(screenTable().size(), screenCount);
    std::set<Screen> seen;
    for (const ExpectedScreen& expected : expectedScreens()) {
        SCOPED_TRACE(std::string(screenName(expected.screen)) + " " + expected.id);
        // insert() returns false in its second part when the screen was already there, so a row
        // copied without changing its enumerator fails here.
        EXPECT_TRUE(seen.insert(expected.screen).second);
        const ScreenRecord record = screenRecord(expected.screen);
        // A failed ASSERT leaves the whole test, not just this round of the loop, so the rows
        // after the first such failure stay unchecked until it is mended. The EXPECT lines below
        // report and go on.
        ASSERT_FALSE(record.bytes().empty());
        EXPECT_EQ(record.screenId(), expected.id);
        EXPECT_EQ(record.column(), expected.column);
        EXPECT_EQ(record.row(), expected.row);
        EXPECT_EQ(record.width(), expected.width);
        EXPECT_EQ(record.height(), expected.height);
        EXPECT_EQ(record.screenFlags(), expected.flags);
        const auto fields = record.fields();
        // The loop indexes expected.fields with the index of the record's own fields, so the two
        // sizes have to agree before it starts.
        ASSERT_EQ(fields.size(), expected.fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            SCOPED_TRACE("field " + std::to_string(i + 1));
            EXPECT_EQ(fields[i].kind(), expected.fields[i].kind);
            EXPECT_EQ(fields[i].length, expected.fields[i].length);
            EXPECT_EQ(fields[i].fieldFlags, expected.fields[i].flags);
        }
    }
}

// The cells of a window as the attribute runs paint them, counting how often each is painted.
// A run continues at column 0 of the next screen row, which is the window's next row only in a
// full-width window; in a narrower one a run that leaves its row leaves the window.
std::vector<int> paintCounts(const ScreenRecord& record, std::vector<std::uint8_t>& colours,
                             bool& leftWindow) {
    const int width = record.width();
    const int height = record.height();
    // One counter per cell, row after row: the cell at column c of row r has index r * width + c.
    // Callers use the same formula to look up colours.
    std::vector<int> counts(static_cast<std::size_t>(width * height), 0);
    colours.assign(counts.size(), 0);
    leftWindow = false;
    for (const AttributeRun& run : record.attributeRuns()) {
        int column = run.column;
        int row = run.row;
        // A run of no cells paints nothing and would go unnoticed in the counts, so it is reported
        // through the same flag as a run that leaves the window.
        if (run.count == 0) leftWindow = true;
        for (int k = 0; k < run.count; ++k) {
            // The limit is tested before a cell is painted, not after, so a run that ends exactly
            // at the right edge is fine. In a window 42 wide a run of 2 from column 40 paints 40
            // and 41 and ends; a run of 3 sets leftWindow. In an 80-wide window a run of 20 from
            // column 70 paints 70 to 79, then 0 to 9 of the next row.
            if (column >= width) {
                if (width != 80) {
                    leftWindow = true;
                    break;
                }
                column = 0;
                ++row;
            }
            // Tested after the wrap, which may just have moved the run below the last row. It also
            // catches a run that starts there, and keeps the index below inside counts.
            if (row >= height) {
                leftWindow = true;
                break;
            }
            const auto at = static_cast<std::size_t>(row * width + column);
            ++counts[at];
            // A later run overwrites the colour of an earlier one, so colours can be relied on
            // only where the count is 1.
            colours[at] = run.attribute;
            ++column;
        }
    }
    return counts;
}

TEST(ScreenRecords, EveryRecordKeepsTheInvariantsOfTheFormat) {
    for (const ScreenTableEntry& entry : screenTable()) {
        SCOPED_TRACE(std::string(entry.name));
        const ScreenRecord record(entry.bytes);
        // The stored bytes of each record have to start on a 16-byte boundary.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(entry.bytes.data()) % 16, 0u);

        // Header: the long form exactly for the two backgrounds.
        const bool background = entry.screen == Screen::ColourBackground ||
                                entry.screen == Screen::MonochromeBackground;
        EXPECT_EQ(record.hasLongHeader(), background);
        // With the short header the geometry stands at offset 8, with the long one four bytes
        // later.
        EXPECT_EQ(record.geometryOffset(), background ? 0x000C : 0x0008);
        EXPECT_EQ(record.attributeRunsOffset(), background ? 0x0047 : 0x0013);
        // The palette fills the gap before the attribute runs: 0x0017 plus 16 colours of 3 bytes
        // is 23 + 48 = 71, or 0x0047. Eight runs are the fewest that can cover the screen, since
        // seven of 255 paint 1,785 cells and leave 215.
        if (background) {
            EXPECT_EQ(record.wordAt(8), 0x0000);
            EXPECT_EQ(record.paletteOffset(), 0x0017);
            EXPECT_EQ(record.attributeRuns().size(), 8u); // 2,000 cells, at most 255 a run
        }
        // The parts follow one another in this order, and no two may share an offset. The check of
        // the string pool further down uses the field table as the pool's upper limit and so
        // depends on it.
        EXPECT_LT(record.attributeRunsOffset(), record.textRunsOffset());
        EXPECT_LT(record.textRunsOffset(), record.fieldTableOffset());
        EXPECT_LT(record.fieldTableOffset(), record.bytes().size());

        // The attribute runs cover each cell of the window once.
        ASSERT_TRUE(record.attributeRuns().terminated());
        std::vector<std::uint8_t> colours;
        bool leftWindow = false;
        const std::vector<int> counts = paintCounts(record, colours, leftWindow);
        EXPECT_FALSE(leftWindow);
        for (std::size_t at = 0; at < counts.size(); ++at) {
            // A count of 0 is a gap and 2 or more an overlap. Stopping at the first bad cell keeps
            // one misplaced run from giving hundreds of messages. The message names the cell as
            // column, row.
            ASSERT_EQ(counts[at], 1)
                << "cell " << at % record.width() << "," << at / record.width();
        }

        // Text runs: inside the window, the attribute of their first cell, strings ended by 00h
        // inside the string pool.
        const auto textRuns = record.textRuns();
        ASSERT_TRUE(textRuns.terminated());
        // The offset of the entry after the last run is where the list's end mark stands. The mark
        // takes two bytes, and the strings may begin right behind it.
        const std::size_t poolStart = textRuns.offsetOf(textRuns.size()) + 2;
        for (const TextRun& run : textRuns) {
            // Column and row index colours in the next check, so these two have to stop the test
            // when they fail.
            ASSERT_LT(run.column, record.width());
            ASSERT_LT(run.row, record.height());
            EXPECT_EQ(run.attribute,
                      colours[static_cast<std::size_t>(run.row * record.width() + run.column)]);
            const auto stored = record.storedString(run.stringOffset);
            ASSERT_TRUE(stored.has_value());
            EXPECT_GE(run.stringOffset, poolStart);
            // Strictly less, because the 00h that ends the string needs a byte of its own before
            // the field table.
            EXPECT_LT(run.stringOffset + stored->size(), record.fieldTableOffset());
            // A text run may not pass the right edge even in a full-width window, where an
            // attribute run may go on in the next row.
            EXPECT_LE(run.column + stored->size(), static_cast<std::size_t>(record.width()));
        }

        // Fields: at most 20, lists among the first ten, inside the window, their lists ended.
        const auto fields = record.fields();
        ASSERT_TRUE(fields.terminated());
        EXPECT_LE(fields.size(), 20u);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const FieldDescriptor field = fields[i];
            if (field.isList()) {
                // The list limit is on the position in the field table, counted from 0, so a list
                // may be the tenth field at the latest.
                EXPECT_LT(i, 10u);
            }
            EXPECT_LE(field.column + field.length, record.width());
            EXPECT_LT(field.row, record.height());
            // The flag and the reference say the same thing twice and must agree, so changing a
            // field's options means changing both.
            EXPECT_EQ(field.has(FieldFlag::HasOptions), field.optionListRef != 0);
            if (field.optionListRef != 0) {
                EXPECT_TRUE(record.options(field).terminated());
                EXPECT_FALSE(record.options(field).empty());
            }
            if (field.kind() == FieldKind::ChoiceList) {
                const ItemList items = record.items(field);
                EXPECT_TRUE(items.terminated());
                // A choice list takes one row per item, starting at the field's row. The seven
                // items of the main menu thus need seven rows from there to the bottom of its
                // window.
                EXPECT_LE(field.row + items.size(), record.height());
            } else if (!field.isList()) {
                // Entry and output fields use only dataRef. A result reference belongs to the two
                // kinds of list, and 0 means that there is none.
                EXPECT_EQ(field.resultRef, 0);
            }
        }
    }
}

// The characters of a window as its text runs and its choice lists' items put them, in CP437;
// 0 where nothing is written, 1 where an entry or output field shows its text, 2 where a field or
// list as wide as the window's inside but two cells or less shows it (its width leaves no margin).
std::vector<std::vector<std::uint8_t>> windowCells(const ScreenRecord& record) {
    std::vector<std::vector<std::uint8_t>> cells(
        record.height(), std::vector<std::uint8_t>(record.width(), std::uint8_t{0}));
    // Characters outside the window are dropped, so a misplaced run cannot write beyond the
    // vectors. The invariants test is the one that reports it.
    auto put = [&](std::size_t row, std::size_t column, std::uint8_t character) {
        if (row < cells.size() && column < cells[row].size()) cells[row][column] = character;
    };
    for (const TextRun& run : record.textRuns()) {
        const std::string text = record.text(run);
        for (std::size_t i = 0; i < text.size(); ++i)
            put(run.row, run.column + i, static_cast<std::uint8_t>(text[i]));
    }
    // Fields are laid over the text runs, so where both touch a cell the field decides what the
    // margin check sees.
    for (const FieldDescriptor& field : record.fields()) {
        if (field.kind() == FieldKind::TableList) continue; // its lines carry their own margins
        // Worked through: ChangesScanning has 13 + 3 = 16 in a window 17 wide, so its fields are
        // marked 1 and must keep a margin. CreateDirectoryQuestion has 62 + 3 = 65 in a window 65
        // wide, so its output field is marked 2 and is let off.
        const bool fillsTheInside = field.length + 3 >= record.width();
        if (field.kind() == FieldKind::ChoiceList) {
            // The items are fixed, so their real characters are used and their padding blanks
            // count as margin. The text of an entry or output field is not known here, so its
            // whole length is marked as written.
            const ItemList items = record.items(field);
            for (std::size_t k = 0; k < items.size(); ++k)
                for (std::size_t i = 0; i < items[k].size(); ++i)
                    put(field.row + k, field.column + i,
                        fillsTheInside ? 2 : static_cast<std::uint8_t>(items[k][i]));
            continue;
        }
        for (std::size_t i = 0; i < field.length; ++i)
            put(field.row, field.column + i, fillsTheInside ? 2 : 1);
    }
    return cells;
}

// Text beside a window's side reads as running into the frame: one blank cell at least between
// them, for the fields too, which may show text up to their end.
TEST(ScreenRecords, NoTextOrFieldTouchesTheSidesOfItsFrame) {
    constexpr std::uint8_t doubleSide = 0xBA, singleSide = 0xB3; // ║ and │
    auto isSide = [&](std::uint8_t c) { return c == doubleSide || c == singleSide; };
    // Blank, or a line or corner of the frame.
    auto isClear = [](std::uint8_t c) {
        // The mark 1 is missing from this list on purpose of the check: a field that may show text
        // right beside the side has to fail. The marks 0 and 2 pass.
        return c == 0 || c == 2 || c == ' ' || (c >= 0xB3 && c <= 0xDA);
    };
    for (const ScreenTableEntry& entry : screenTable()) {
        const ScreenRecord record(entry.bytes);
        const auto cells = windowCells(record);
        for (std::size_t row = 0; row < cells.size(); ++row) {
            const std::vector<std::uint8_t>& line = cells[row];
            // With fewer than three cells there is nothing between the sides, and line[1] could
            // itself be a side.
            if (line.size() < 3) continue;
            SCOPED_TRACE(std::string(entry.name) + " row " + std::to_string(row));
            // The sides are looked at separately and row by row. Rows that begin with a corner or
            // a horizontal line, and windows without a frame, are thereby passed over.
            if (isSide(line.front())) {
                EXPECT_TRUE(isClear(line[1])) << "on the left";
            }
            if (isSide(line.back())) {
                EXPECT_TRUE(isClear(line[line.size() - 2])) << "on the right";
            }
        }
    }
}

TEST(ScreenRecords, FieldsAreBoundToVariablesOfTheirLength) {
    for (const ScreenTableEntry& entry : screenTable()) {
        const ScreenRecord record(entry.bytes);
        for (const FieldDescriptor& field : record.fields()) {
            SCOPED_TRACE(std::string(entry.name) + " field at " + std::to_string(field.column) +
                         "," + std::to_string(field.row));
            const BoundVariable shown = field.boundVariable();
            const BoundVariable result = field.resultVariable();
            switch (field.kind()) {
            case FieldKind::TextEntry:
            case FieldKind::OutputText: {
                // The assertion comes before boundVariableInfo's result is dereferenced: a
                // reference that names no variable ends the test here. The other two cases keep
                // the same order.
                ASSERT_NE(shown, BoundVariable::None);
                const auto& info = *boundVariableInfo(field.dataRef);
                EXPECT_EQ(info.length, field.length);
                // The Numeric flag and the layout of the variable have to go together, since the
                // two layouts differ in size for the same field length.
                EXPECT_EQ(info.layout, field.has(FieldFlag::Numeric) ? VariableLayout::FieldNumber
                                                                     : VariableLayout::FieldText);
                break;
            }
            case FieldKind::ChoiceList:
                // A choice list takes its lines from the record itself, so only the variable for
                // its result matters.
                ASSERT_NE(result, BoundVariable::None);
                EXPECT_EQ(boundVariableInfo(field.resultRef)->layout, VariableLayout::ChoiceResult);
                EXPECT_EQ(boundVariableInfo(field.resultRef)->length, field.length);
                break;
            case FieldKind::TableList:
                // A table list needs both: dataRef for the table it shows and resultRef for the
                // line chosen, which must be as long as the field.
                ASSERT_NE(shown, BoundVariable::None);
                EXPECT_EQ(boundVariableInfo(field.dataRef)->layout, VariableLayout::RecordTable);
                ASSERT_NE(result, BoundVariable::None);
                EXPECT_EQ(boundVariableInfo(field.resultRef)->length, field.length);
                break;
            }
        }
    }
    // A few bindings the commands rely on by name.
    EXPECT_EQ(screenRecord(Screen::MessageLine).fields()[0].boundVariable(),
              BoundVariable::MessageText);
    EXPECT_EQ(screenRecord(Screen::NoticeLine).fields()[0].boundVariable(),
              BoundVariable::NoticeText);
    EXPECT_EQ(screenRecord(Screen::MainMenu).fields()[0].resultVariable(),
              BoundVariable::MainMenuChoice);
    EXPECT_EQ(screenRecord(Screen::EraseList).fields()[0].boundVariable(),
              BoundVariable::EraseTrackerList);
    // Index 7 is the eighth field, the only one of this dialog that is two characters long.
    // Inserting a field before it moves this index and those in the options test.
    EXPECT_EQ(screenRecord(Screen::ConfigDialog).fields()[7].boundVariable(),
              BoundVariable::DialogPageLength);
}

std::vector<std::string> itemTexts(Screen screen) {
    const ScreenRecord record = screenRecord(screen);
    // The list is taken to be the last field, as in CriticalError, where an output field comes
    // first. A caller must name a screen that has fields, since size() - 1 has no meaning for
    // none.
    const FieldDescriptor list = record.fields()[record.fields().size() - 1];
    std::vector<std::string> texts;
    const ItemList items = record.items(list);
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string text(items[i]);
        // Checked before the padding is cut off, because the length is lost afterwards. It is an
        // EXPECT since gtest allows ASSERT only in functions that return void.
        EXPECT_EQ(text.size(), list.length);
        // For an item of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // text becomes empty.
        text.erase(text.find_last_not_of(' ') + 1);
        texts.push_back(text);
    }
    return texts;
}

TEST(ScreenRecords, ChoiceListsHoldTheQuotedItemsPaddedToTheirLength) {
    EXPECT_EQ(itemTexts(Screen::MainMenu),
              (std::vector<std::string>{"X -> Exit", "C -> Create Tracker File",
                                        "D -> Determine Drive Changes",
                                        "E -> Erase Zuzorezud Files", "F -> Configure Zuzorezud",
                                        "H -> How To Use Zuzorezud", "A -> Advertisements"}));
    EXPECT_EQ(itemTexts(Screen::CriticalError),
              (std::vector<std::string>{"Retry", "Cancel - Return to Program"}));
    EXPECT_EQ(itemTexts(Screen::PrinterChoice),
              (std::vector<std::string>{"No Printing - Continue", "1 -> Print on LPT1",
                                        "2 -> Print on LPT2"}));
}

// One option, as code and data, for the table below.
struct ExpectedOption {
    OptionCode code;
    std::vector<std::uint8_t> data;
};

// The field index counts from 0 and must be below the number of the screen's fields. The data
// bytes are copied into vectors so that whole lists can be compared with ==.
std::vector<ExpectedOption> optionsOf(Screen screen, std::size_t fieldIndex) {
    const ScreenRecord record = screenRecord(screen);
    std::vector<ExpectedOption> found;
    for (const FieldOption& option : record.options(record.fields()[fieldIndex])) {
        found.push_back({option.optionCode(), {option.data.begin(), option.data.end()}});
    }
    return found;
}

// Stands in the namespace of its type so that std::vector's own == can find it by
// argument-dependent lookup.
bool operator==(const ExpectedOption& a, const ExpectedOption& b) {
    return a.code == b.code && a.data == b.data;
}

TEST(ScreenRecords, FieldOptionsAreTheOnesTheCommandsNeed) {
    // Data bytes are written out as stored. Each text ends with a 0 byte, so {'N', 0, 'Y', 0}
    // holds two texts, "N" and "Y". Numbers are words with the low byte first: {99, 0} is 99 + 0 *
    // 256.
    const ExpectedOption initialN{OptionCode::InitialValue, {'N', 0}};
    const ExpectedOption startsNAllowsY{OptionCode::InitialAndAllowed, {'N', 0, 'Y', 0}};
    const ExpectedOption allowedYN{OptionCode::AllowedValues, {'Y', 0, 'N', 0}};
    const ExpectedOption caseBlind{OptionCode::CaseBlind, {0}};
    const ExpectedOption commas{OptionCode::ThousandsCommas, {0}};
    const ExpectedOption min1{OptionCode::MinValue, {1, 0}};
    const ExpectedOption max99{OptionCode::MaxValue, {99, 0}};

    struct Case {
        Screen screen;
        std::size_t field;
        std::vector<ExpectedOption> options;
    };
    // One row for each field that has O in expectedScreens(). Nothing compares the two tables, so
    // a field newly given options needs a row here by hand. The order inside a row counts too:
    // field 11 of ConfigDialog has its two options the other way round from field 10.
    const std::vector<Case> cases = {
        {Screen::ExitQuestion, 0, {startsNAllowsY, caseBlind}},
        {Screen::EraseConfirm, 1, {startsNAllowsY, caseBlind}},
        {Screen::ReplaceTrackerQuestion, 1, {initialN}},
        {Screen::CreateDirectoryQuestion, 1, {initialN}},
        {Screen::ReplaceReportQuestion, 1, {initialN}},
        {Screen::ChangesDialog, 3, {caseBlind, allowedYN}},
        {Screen::ChangesDialog, 4, {caseBlind, allowedYN}},
        {Screen::ChangesDialog, 5, {caseBlind, allowedYN}},
        {Screen::ReportProgress, 1, {commas}},
        {Screen::ConfigDialog, 4, {caseBlind}},
        {Screen::ConfigDialog, 6, {caseBlind, allowedYN}},
        {Screen::ConfigDialog, 7, {min1, max99}},
        {Screen::ConfigDialog, 8, {caseBlind, allowedYN}},
        {Screen::ConfigDialog, 9, {caseBlind, allowedYN}},
        {Screen::ConfigDialog, 10, {caseBlind, allowedYN}},
        {Screen::ConfigDialog, 11, {allowedYN, caseBlind}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(screenName(c.screen)) + " field " + std::to_string(c.field + 1));
        EXPECT_EQ(optionsOf(c.screen, c.field), c.options);
    }

    const ScreenRecord config = screenRecord(Screen::ConfigDialog);
    const OptionList pageLength = config.options(config.fields()[7]);
    EXPECT_EQ(pageLength[0].value(), 1);
    EXPECT_EQ(pageLength[1].value(), 99);
    // This field stores CaseBlind first, which is why the allowed texts are read from index 1.
    const OptionList answers = config.options(config.fields()[6]);
    EXPECT_EQ(answers[1].texts(), (std::vector<std::string_view>{"Y", "N"}));
    EXPECT_TRUE(answers.contains(OptionCode::CaseBlind));
    EXPECT_FALSE(answers.contains(OptionCode::InitialValue));
}

TEST(ScreenRecords, BothBackgroundsCarryThePalette) {
    // Sixteen colours of three levels each, with levels from 0 to 63 and not 0 to 255.
    const Palette expected{{{0, 0, 0},
                            {0, 5, 29},
                            {0, 35, 0},
                            {21, 42, 42},
                            {42, 0, 0},
                            {42, 0, 42},
                            {33, 16, 0},
                            {42, 42, 42},
                            {21, 21, 21},
                            {21, 21, 63},
                            {21, 63, 21},
                            {21, 48, 63},
                            {63, 21, 21},
                            {63, 21, 63},
                            {56, 48, 1},
                            {63, 63, 63}}};
    EXPECT_EQ(screenRecord(Screen::ColourBackground).palette(), expected);
    EXPECT_EQ(screenRecord(Screen::MonochromeBackground).palette(), expected);
    // A record without the P flag has no palette, and palette() says so with an empty optional
    // instead of a default set.
    EXPECT_FALSE(screenRecord(Screen::MainMenu).palette().has_value());
}

// The characters the text runs write, row by row, as a window shows them before its fields.
std::vector<std::string> windowText(const ScreenRecord& record) {
    std::vector<std::string> rows(record.height(), std::string(record.width(), ' '));
    for (const TextRun& run : record.textRuns()) {
        const std::string text = record.text(run);
        // Replaces as many characters as it writes, so the row keeps its width and columns stay
        // valid for substr. That holds only for a run inside the window; here nothing is clipped
        // as it is in windowCells.
        rows[run.row].replace(run.column, text.size(), text);
    }
    return rows;
}

// Searches one row at a time and compares case exactly. Words broken over two rows are not found,
// nor are the items of a choice list, which windowText does not write. Both matter for the checks
// that expect false.
bool windowSays(Screen screen, const std::string& words) {
    for (const std::string& row : windowText(screenRecord(screen))) {
        if (row.find(words) != std::string::npos) return true;
    }
    return false;
}

TEST(ScreenRecords, TextsAreStoredComplementedAndLeaveTheFieldsBlank) {
    const ScreenRecord exit = screenRecord(Screen::ExitQuestion);
    const TextRun first = exit.textRuns()[0];
    const auto stored = exit.storedString(first.stringOffset);
    ASSERT_TRUE(stored.has_value());
    ASSERT_FALSE(stored->empty());
    // The stored byte is 0x36, the complement of 0xC9. The ~ works on an int and sets the higher
    // bits as well, so the cast back to a byte is needed before comparing.
    EXPECT_EQ(static_cast<std::uint8_t>(~(*stored)[0]), 0xC9); // the double-line corner
    EXPECT_EQ(windowText(exit)[0].front(), '\xC9');

    for (const ScreenTableEntry& entry : screenTable()) {
        const ScreenRecord record(entry.bytes);
        const std::vector<std::string> rows = windowText(record);
        for (const FieldDescriptor& field : record.fields()) {
            // A choice list covers a row for each item, so the area behind the main menu's list is
            // 7 rows of 34 cells. For the other kinds the field's own row is looked at.
            const std::size_t rowsCovered =
                field.kind() == FieldKind::ChoiceList ? record.items(field).size() : 1;
            for (std::size_t r = 0; r < rowsCovered; ++r) {
                // The comparison is with blanks of the full field length, so a field that reached
                // past the row would get a shorter piece and fail as well.
                EXPECT_EQ(rows[field.row + r].substr(field.column, field.length),
                          std::string(field.length, ' '))
                    << entry.name;
            }
        }
    }
}

TEST(ScreenRecords, PagesExplainTheProgramAndTheEmulatedPc) {
    EXPECT_TRUE(windowSays(Screen::HelpPage1, "TRACKER FILE"));
    EXPECT_TRUE(windowSays(Screen::HelpPage1, "REPORT"));
    EXPECT_TRUE(windowSays(Screen::HelpPage5, "SNT_DRIVES"));
    EXPECT_TRUE(windowSays(Screen::HelpPage5, "SNT_PATH"));
    EXPECT_TRUE(windowSays(Screen::HelpPage5, "SNT_LPT1"));
    EXPECT_TRUE(windowSays(Screen::HelpPage5, "SNT /SCAN /REPORT"));
    // The version comes from the build, in every window that names it.
    const std::string version(programVersion);
    EXPECT_TRUE(windowSays(Screen::InformationPage1, "version " + version + " "));
    EXPECT_TRUE(windowSays(Screen::InformationPage2, "MIT licence"));
    EXPECT_TRUE(windowSays(Screen::InformationPage2, "Zuzorezud version " + version + " "));
    EXPECT_TRUE(windowSays(Screen::ReportTitle, "Zuzorezud " + version + " Drive Change Report"));
    EXPECT_TRUE(windowSays(Screen::ColourBackground, " Zuzorezud " + version + " "));
    EXPECT_TRUE(windowSays(Screen::MonochromeBackground, " Zuzorezud " + version + " "));
}

// The help pages are shown from the menu and for /?, after which a key ends the program; and the
// menu, a choice list, moves with Up and Down only.
TEST(ScreenRecords, TheHelpPagesPromiseOnlyWhatHoldsWhereverTheyAreShown) {
    for (Screen page : {Screen::HelpPage1, Screen::HelpPage2, Screen::HelpPage3, Screen::HelpPage4,
                        Screen::HelpPage5})
        EXPECT_FALSE(windowSays(page, "to the menu")) << screenName(page);
    // The list of scanned directories ends Create, but after a save from menu D the viewer and
    // the printer choice come next.
    EXPECT_FALSE(windowSays(Screen::DirectoryList, "to the menu"));
    EXPECT_TRUE(windowSays(Screen::DirectoryList, "Enter or Esc: go on"));
    EXPECT_TRUE(windowSays(Screen::HelpPage2, "In the menu Up and Down move;"));
    EXPECT_FALSE(windowSays(Screen::HelpPage2, "In lists Up, Down, PgUp"));
}

TEST(ScreenRecords, LookupByIdFindsEveryRecordOfTheId) {
    // The id is passed as a number, so "00338" is looked up as 338. Comparing vectors fixes the
    // order of the answer as well, which is the order these screens have in expectedScreens().
    EXPECT_EQ(screensWithId(338),
              (std::vector<Screen>{Screen::PrintFileNotOpened, Screen::PrinterError,
                                   Screen::PrintFileNotRead, Screen::Lpt1NotConnected,
                                   Screen::Lpt2NotConnected}));
    EXPECT_EQ(screensWithId(335),
              (std::vector<Screen>{Screen::EraseConfirm, Screen::PrinterChoice}));
    EXPECT_EQ(screensWithId(315),
              (std::vector<Screen>{Screen::ReportNotCreated, Screen::DirectoryMissing,
                                   Screen::DirectoryUnreadable, Screen::HostPathInField,
                                   Screen::HostPathTooLong, Screen::HostPathOnNoDrive}));
    EXPECT_TRUE(screensWithId(999).empty());

    const auto menu = findScreen(300);
    ASSERT_TRUE(menu.has_value());
    // Compares addresses and not contents: both ways of finding the record must lead to the same
    // stored bytes.
    EXPECT_EQ(menu->bytes().data(), screenRecord(Screen::MainMenu).bytes().data());
    EXPECT_FALSE(findScreen(1).has_value());
    EXPECT_EQ(screenRecord(Screen::MainMenu).screenIdNumber(), 300);
    EXPECT_EQ(screenName(Screen::InfoLine), "InfoLine");
}

TEST(ScreenRecords, DisplayOnlyRecordsAreThoseWithOnlyOutputFields) {
    EXPECT_TRUE(screenRecord(Screen::ScanProgress).isDisplayOnly());
    EXPECT_TRUE(screenRecord(Screen::ReportProgress).isDisplayOnly());
    EXPECT_TRUE(screenRecord(Screen::MessageLine).isDisplayOnly());
    EXPECT_TRUE(screenRecord(Screen::ViewerNotFound).isDisplayOnly());
    // One entry field among output fields is enough to make a record more than display only.
    // HelpPage1 below shows the other limit: a record without fields does not count either.
    EXPECT_FALSE(screenRecord(Screen::ChangesScanning).isDisplayOnly());
    EXPECT_FALSE(screenRecord(Screen::HelpPage1).isDisplayOnly());
    EXPECT_FALSE(screenRecord(Screen::MainMenu).isDisplayOnly());
}

TEST(ScreenRecords, ReadsOutsideARecordEndItsLists) {
    // A truncated record: the header says a field table lies beyond the bytes.
    const std::vector<std::uint8_t> bytes{0x08, 0x00, 0x13, 0x00, 0x20, 0x00, 0x40, 0x00, 0x01,
                                          0x02, 0x03, 0x04, 0x00, 0x00, '0',  '0',  '3'};
    // The 17 bytes hold the short header with offsets 0x13, 0x20 and 0x40, all past the end, then
    // the geometry from offset 8, whose third byte gives the width 3.
    const ScreenRecord record(bytes);
    EXPECT_EQ(record.width(), 3);
    // The id would take five characters from offset 14, but only "003" is there. A partial id
    // counts as none, and its number is 0.
    EXPECT_TRUE(record.screenId().empty());
    EXPECT_EQ(record.screenIdNumber(), 0);
    EXPECT_TRUE(record.attributeRuns().empty());
    EXPECT_FALSE(record.attributeRuns().terminated());
    EXPECT_TRUE(record.fields().empty());
    EXPECT_EQ(record.byteAt(1000), 0);
    // Offset 16 is the last byte, so the word is half outside the record, and such a word reads as
    // 0xFFFF. A byte outside reads as 0.
    EXPECT_EQ(record.wordAt(16), 0xFFFF);
    // The three characters from offset 14 reach the end of the bytes without a 00h, so they do not
    // count as a string.
    EXPECT_FALSE(record.storedString(14).has_value());
}

TEST(BoundVariables, ResolveWhatTheOwnersBound) {
    BoundVariables variables;
    std::array<std::uint8_t, 80> messageText{};
    std::array<std::uint8_t, 10> tooSmall{};
    EXPECT_TRUE(variables.bytes(BoundVariable::MessageText).empty());
    // A variable accepts memory only if it is large enough for its layout: MessageText needs 80
    // bytes and this array has 10. The same size is enough for ScanDirectoryCount below.
    EXPECT_FALSE(variables.bind(BoundVariable::MessageText, tooSmall));
    ASSERT_TRUE(variables.bind(BoundVariable::MessageText, messageText));
    // A FieldText of 78: the characters, the terminator byte and the length byte.
    EXPECT_EQ(variables.bytes(BoundVariable::MessageText).size(), 80u);
    // The number of a variable, the form in which a field's dataRef and resultRef name it, must
    // lead to the same memory as the enumerator.
    EXPECT_EQ(variables.bytes(static_cast<std::uint16_t>(BoundVariable::MessageText)).data(),
              messageText.data());

    std::array<std::uint8_t, 10> count{};
    EXPECT_TRUE(variables.bind(BoundVariable::ScanDirectoryCount, count)); // 2 + 6 + 2
    EXPECT_EQ(variables.bytes(BoundVariable::ScanDirectoryCount).size(), 10u);

    auto* table = reinterpret_cast<RecordTable*>(&count); // only its address is kept
    // Plain memory and tables are bound through separate calls, and each refuses a variable of the
    // other sort. The refusal leaves MessageText without a table, as the nullptr check below
    // shows.
    EXPECT_FALSE(variables.bindTable(BoundVariable::MessageText, table));
    EXPECT_FALSE(variables.bind(BoundVariable::EraseTrackerList, messageText));
    EXPECT_TRUE(variables.bindTable(BoundVariable::EraseTrackerList, table));
    EXPECT_EQ(variables.table(BoundVariable::EraseTrackerList), table);
    EXPECT_EQ(variables.table(BoundVariable::MessageText), nullptr);
    // Numbers that name no variable give an empty range. Among them is 0, which a field stores
    // when it has no reference.
    EXPECT_TRUE(variables.bytes(std::uint16_t{0}).empty());
    EXPECT_TRUE(variables.bytes(std::uint16_t{0xFFFF}).empty());
}

} // namespace
} // namespace snt
