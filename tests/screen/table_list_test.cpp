/*
 * Exercises a scrolling record list drawn into a byte buffer laid out as a text screen, and reads
 * the outcome back from the same bytes. The tests append numbered records to the fixture's table,
 * draw a page with drawTableList, bring in the highlight with enterTableList, then send keys or
 * typed letters. The list context works on the fixture's own screen, table, selection, highlight
 * and endRow, so the effects of a call show in those members and a test can change them between
 * calls. Drawing comes before entering, because the page drawn limits the rows the highlight can
 * take.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "screen/table_list.h"
#include "tracker/table_fixture.h"

namespace snt {
namespace {

// One row is 80 cells of two bytes, the character at the even offset and its attribute at the odd
// one.
constexpr std::uint16_t rowBytes = 160;
// The background sits in bits 4 to 6: 3 here, against 7 in the usual highlight 0x70, so an
// untouched window does not clash with the highlight.
constexpr std::uint8_t windowAttribute = 0x3B;
// The colour a row takes once the highlight has left it. It differs from the window's colour, so a
// row visited earlier can be told from one never highlighted.
constexpr std::uint8_t fieldAttribute = 0x1E;

// A list of tracker list lines (58 bytes, 10 rows) at column 10 of row 5 on a text screen of
// dots in the window's colour. Every record reads as its letter, six digits of its number and a
// tail, so a row tells which record it shows.
class TableListTest : public test::TableTest {
protected:
    // Byte offset 5 * 160 + 20 = 820, the character byte of the first list cell.
    static constexpr std::uint16_t firstCell = 5 * rowBytes + 10 * 2;

    TableListTest() {
        paintScreen();
        tables.createTable(table);
    }

    // The dots mark cells the list has not written: a drawn row holds record text or spaces, so a
    // dot that survives beside the list shows that drawing kept to its width.
    void paintScreen() {
        for (std::size_t i = 0; i < screen.size(); i += 2) {
            screen[i] = '.';
            screen[i + 1] = windowAttribute;
        }
    }
    // A fresh start for the next case of a table: an empty table, the window as drawn, no
    // selection.
    void startAgain() {
        // The objects are reset in place because the list context keeps working on them. The
        // highlight needs its own reset, since the list can turn it bright and then leaves it so.
        // The context's pickMode is not touched here; a test that changes it between cases has to
        // set it itself.
        tables.freeTable(table);
        tables.createTable(table);
        paintScreen();
        selection = TableListSelection{};
        highlight = 0x70;
        tables.cursorMoved = false;
    }

    // Number 7 with letter R gives "R000007 tracker list line", padded with spaces to the record
    // size. Six digits hold numbers up to 999999, and shown() relies on them standing at positions
    // 1 to 6.
    static std::string recordText(char letter, std::uint32_t number) {
        char text[32];
        std::snprintf(text, sizeof text, "%c%06u tracker list line", letter, number);
        std::string padded(text);
        padded.resize(test::trackerListEntrySize, ' ');
        return padded;
    }
    void fill(std::uint32_t count) {
        // Numbering starts at 1 to agree with the table's own record numbers, so the number read
        // from a row can be compared with recordNumberAt.
        for (std::uint32_t n = 1; n <= count; ++n)
            tables.appendText(table, recordText('R', n));
    }
    // One record per letter, numbered from 1.
    void fillLetters(const std::string& letters) {
        for (std::size_t i = 0; i < letters.size(); ++i)
            tables.appendText(table, recordText(letters[i], static_cast<std::uint32_t>(i + 1)));
    }

    // Byte offset of a list row, the same form in which the list functions return the cursor row.
    // The result may lie beyond the 4000 screen bytes when the list starts near the bottom, so
    // only rows on the screen may be passed on to the helpers that read cells.
    std::uint16_t rowAt(std::uint32_t row) const {
        return static_cast<std::uint16_t>(list.firstCellOffset + row * rowBytes);
    }
    std::string rowText(std::uint32_t row) const {
        std::string text;
        for (std::size_t i = 0; i < table.recordSize; ++i)
            text += static_cast<char>(screen[rowAt(row) + i * 2]);
        return text;
    }
    // The record number each row shows, 0 for a blank row.
    std::vector<std::uint32_t> shown() const {
        // Spaces over the whole width count as a blank row. Otherwise the digits after the letter
        // are converted, and a row still holding the dots of paintScreen makes stoul throw, so a
        // row that was not drawn fails the test instead of passing as blank.
        std::vector<std::uint32_t> numbers;
        for (std::uint32_t row = 0; row < table.rowsPerPage; ++row) {
            std::string text = rowText(row);
            numbers.push_back(text == std::string(text.size(), ' ')
                                  ? 0
                                  : static_cast<std::uint32_t>(std::stoul(text.substr(1, 6))));
        }
        return numbers;
    }
    // The page from record `top`, blank rows after the last of `count` records.
    std::vector<std::uint32_t> page(std::uint32_t top, std::uint32_t count) const {
        // The expected counterpart of shown(): page(20, 25) gives 20 to 25 followed by four zeros.
        std::vector<std::uint32_t> numbers;
        for (std::uint32_t row = 0; row < table.rowsPerPage; ++row)
            numbers.push_back(top + row <= count ? top + row : 0);
        return numbers;
    }
    bool rowHasAttribute(std::uint32_t row, std::uint8_t attribute) const {
        for (std::size_t i = 0; i < list.length; ++i)
            if (screen[rowAt(row) + i * 2 + 1] != attribute) return false;
        return true;
    }
    // The rows painted in the highlight over their whole length.
    std::vector<std::uint32_t> highlightedRows() const {
        // Compares with the current highlight value, which the list itself may have changed. A row
        // painted only in part is left out, so a highlight of the wrong length shows up as a
        // missing row.
        std::vector<std::uint32_t> rows;
        for (std::uint32_t row = 0; row < table.rowsPerPage; ++row)
            if (rowHasAttribute(row, highlight)) rows.push_back(row);
        return rows;
    }
    // Positions in the table are turned into record numbers from 1 so that they can be compared
    // with what the rows show. A cursor past the last of 25 records reads as 26.
    std::uint32_t topNumber() const { return table.recordNumberAt(table.topRecord); }
    std::uint32_t cursorNumber() const { return table.recordNumberAt(table.cursor); }

    // Drawing fills the rows and sets the page; entering then places the highlight on one of them.
    // Tests that look at the state in between call the two functions separately.
    void show() {
        drawTableList(list);
        enterTableList(list);
    }
    void press(ListKey key, int times = 1) {
        for (int i = 0; i < times; ++i)
            tableListKey(list, key);
    }

    // 25 rows of 160 bytes.
    std::vector<std::uint8_t> screen = std::vector<std::uint8_t>(4000);
    TableListSelection selection;
    std::uint8_t highlight = 0x70;
    std::uint16_t highlightedRow = 0;
    // Offset of the row showing the table's last record, or empty while that record lies below the
    // page.
    std::optional<std::uint16_t> endRow;
    RecordTable table{test::trackerListEntrySize, 10};
    // Members are initialised in the order of their declaration, so the context has to stay after
    // the objects it is built from; table.recordSize, for one, is already read here.
    TableListContext list{screen,    tables,           table,          selection,
                          firstCell, table.recordSize, fieldAttribute, highlight,
                          false,     highlightedRow,   endRow};
};

// With 25 records on ten rows the last full page starts at 25 - 10 + 1 = 16. Paging down therefore
// goes 1, 11, 16 and stops, and paging up goes 16, 6, 1 and stops, while the highlight stays on
// row 2 throughout.
TEST_F(TableListTest, PagingDownAndUpThroughTwentyFiveRecords) {
    fill(25);
    show();
    EXPECT_EQ(shown(), page(1, 25));
    press(ListKey::LineDown, 2);

    struct Step {
        ListKey key;
        std::uint32_t top;
    };
    const Step steps[] = {{ListKey::PageDown, 11}, {ListKey::PageDown, 16}, {ListKey::PageDown, 16},
                          {ListKey::PageUp, 6},    {ListKey::PageUp, 1},    {ListKey::PageUp, 1}};
    for (const Step& step : steps) {
        std::vector<std::uint8_t> before = screen;
        std::uint32_t topBefore = topNumber();
        EXPECT_EQ(tableListKey(list, step.key), rowAt(2));
        SCOPED_TRACE(step.top);
        EXPECT_EQ(shown(), page(step.top, 25));
        EXPECT_EQ(topNumber(), step.top);
        EXPECT_EQ(highlightedRows(), std::vector<std::uint32_t>{2});
        EXPECT_EQ(table.lastRowVideoOffset, rowAt(9));
        // At either end the key has nowhere to go, and the screen must come out byte for byte the
        // same, highlight included.
        if (step.top == topBefore) {
            EXPECT_EQ(screen, before);
        }
        // A full page leaves the cursor on the record after it, at the end after the last page.
        EXPECT_EQ(cursorNumber(), step.top + 10);
        EXPECT_EQ(endRow, step.top == 16 ? std::optional<std::uint16_t>(rowAt(9)) : std::nullopt);
    }
}

// A table shorter than the page: row limits follow the last record, not the last row, so the
// highlight cannot go below row 3.
TEST_F(TableListTest, FourRecordsOnTenRows) {
    fill(4);
    selection.highlightRowIndex = 7; // left from a longer list: the highlight takes the last record
    show();
    EXPECT_EQ(shown(), page(1, 4));
    EXPECT_EQ(highlightedRows(), std::vector<std::uint32_t>{3});
    // The blank rows are spaces over the record's width and nothing beyond it.
    for (std::uint32_t row = 4; row < 10; ++row)
        EXPECT_EQ(screen[rowAt(row) + test::trackerListEntrySize * 2], '.') << row;
    EXPECT_EQ(table.lastRowVideoOffset, rowAt(3));
    EXPECT_EQ(endRow, rowAt(3));

    press(ListKey::Home);
    EXPECT_EQ(highlightedRows(), std::vector<std::uint32_t>{0});
    press(ListKey::LineDown, 3);
    std::vector<std::uint8_t> atRecordFour = screen;
    // On the last record of a single page these keys have nothing to move to. Page up does not
    // jump to the first row either; that is left to Home.
    for (ListKey key : {ListKey::LineDown, ListKey::PageDown, ListKey::PageUp}) {
        EXPECT_EQ(tableListKey(list, key), rowAt(3));
        EXPECT_EQ(screen, atRecordFour);
    }
    press(ListKey::Home);
    EXPECT_EQ(tableListKey(list, ListKey::End), rowAt(3));
    EXPECT_EQ(shown(), page(1, 4));
    EXPECT_EQ(highlightedRows(), std::vector<std::uint32_t>{3});
}

// In twelve K records followed by eighteen M records the first M is number 13. It lies past the
// first page, so the page is drawn to end with it: top 13 - 9 = 4, row 9. In KMKKM the match is
// number 2, which the first page already shows, so top stays 1 and the row is 1.
TEST_F(TableListTest, TypeAheadGoesToTheFirstMatchOrNowhere) {
    const std::string kThenM = std::string(12, 'K') + std::string(18, 'M');
    struct Case {
        const char* name;
        std::string letters;
        bool sorted;
        char typed;
        std::uint32_t top; // 0: nothing happens
        std::uint32_t row;
    };
    const Case cases[] = {
        {"match past the first page ends the page", kThenM, false, 'M', 4, 9},
        {"lower case matches upper case", kThenM, false, 'm', 4, 9},
        {"match on the first page keeps its row", "KMKKM", false, 'M', 1, 1},
        {"sorted: the first greater record", kThenM, true, 'L', 4, 9},
        {"unsorted: no equal record", kThenM, false, 'L', 0, 0},
        {"sorted: a digit stops at the first record", kThenM, true, '1', 1, 0},
        {"unsorted: a digit matches nothing", kThenM, false, '1', 0, 0},
        {"sorted: nothing greater", kThenM, true, 'N', 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAgain();
        fillLetters(c.letters);
        // The letters are already in ascending order, so sorting moves no record and page() still
        // applies. What changes is the rule of the search: a sorted table accepts the first
        // greater record where no equal one exists.
        if (c.sorted) tables.sortTable(table);
        highlight = 0x70;
        show();
        // Starting from the end, with records 21 to 30 on the page, a hit on 13 shows that the
        // search runs from the first record and not from the highlighted one.
        press(ListKey::End);
        const std::uint32_t count = table.recordCount;
        // The row the highlight stands on before the search: row 4 for the five records of KMKKM,
        // row 9 for thirty.
        const std::uint32_t endRowIndex = count < 10 ? count - 1 : 9;
        std::vector<std::uint8_t> before = screen;

        std::uint16_t cursorRow = tableListTypeAhead(list, static_cast<std::uint8_t>(c.typed));
        if (c.top == 0) {
            EXPECT_EQ(screen, before);
            EXPECT_EQ(cursorRow, rowAt(endRowIndex));
            continue;
        }
        EXPECT_EQ(cursorRow, rowAt(c.row));
        EXPECT_EQ(shown(), page(c.top, count));
        EXPECT_EQ(highlightedRows(), std::vector<std::uint32_t>{c.row});
        // When the match lands on the row highlighted before, no row was left behind and there is
        // no field colour to look for.
        if (c.row != endRowIndex) {
            EXPECT_TRUE(rowHasAttribute(endRowIndex, fieldAttribute));
        }
        EXPECT_EQ(selection.highlightRowIndex, c.row);
    }
}

// Moving up from row 0 steps the page back by one record and keeps the highlight where it is. The
// page 6 to 15 is drawn in full, which leaves the cursor on 16.
TEST_F(TableListTest, LineUpFromTheFirstRowDrawsThePageFromTheRecordBefore) {
    fill(25);
    ASSERT_TRUE(tables.seekRecord(table, 7));
    show();
    EXPECT_EQ(shown(), page(7, 25));

    EXPECT_EQ(tableListKey(list, ListKey::LineUp), rowAt(0));
    EXPECT_EQ(shown(), page(6, 25));
    EXPECT_EQ(highlightedRows(), std::vector<std::uint32_t>{0});
    EXPECT_EQ(rowText(0), recordText('R', 6));
    EXPECT_EQ(cursorNumber(), 16u);

    // Away from the first row only the highlight moves.
    press(ListKey::LineDown);
    std::vector<std::uint8_t> before = screen;
    press(ListKey::LineUp);
    EXPECT_EQ(shown(), page(6, 25));
    EXPECT_EQ(highlightedRows(), std::vector<std::uint32_t>{0});
    EXPECT_TRUE(rowHasAttribute(1, fieldAttribute));

    // Five steps take the top from 6 to 1; the next one finds no record before it and must change
    // nothing.
    press(ListKey::LineUp, 5);
    EXPECT_EQ(shown(), page(1, 25));
    before = screen;
    press(ListKey::LineUp);
    EXPECT_EQ(screen, before);
}

// Moving down from the last row shifts characters only. The attributes belong to the screen rows,
// so the highlight stays on row 9 without being painted again elsewhere.
TEST_F(TableListTest, LineDownOnTheLastRowScrollsTheCharactersUp) {
    fill(25);
    // Every row of the list area in a colour of its own, which scrolling leaves in place.
    for (std::uint32_t row = 0; row < 10; ++row)
        for (std::size_t i = 0; i < test::trackerListEntrySize; ++i)
            screen[rowAt(row) + i * 2 + 1] = static_cast<std::uint8_t>(0x20 + row);
    // Setting the index puts the highlight straight onto the last row. Getting there by keys would
    // repaint the rows passed in the field colour and lose their own colours.
    selection.highlightRowIndex = 9;
    show();
    std::vector<std::uint8_t> before = screen;

    EXPECT_EQ(tableListKey(list, ListKey::LineDown), rowAt(9));
    EXPECT_EQ(shown(), page(2, 25));
    EXPECT_EQ(topNumber(), 2u);
    EXPECT_EQ(cursorNumber(), 12u);
    EXPECT_EQ(endRow, std::nullopt);
    for (std::size_t i = 1; i < screen.size(); i += 2)
        EXPECT_EQ(screen[i], before[i]) << "attribute " << i;
    for (std::uint32_t row = 0; row < 10; ++row)
        EXPECT_EQ(screen[rowAt(row) + test::trackerListEntrySize * 2], '.') << row;

    // The top is 2 here, so fourteen more steps reach 16, the last full page, where endRow is set
    // and the cursor passes to 26.
    press(ListKey::LineDown, 14);
    EXPECT_EQ(shown(), page(16, 25));
    EXPECT_EQ(endRow, rowAt(9));
    EXPECT_EQ(cursorNumber(), 26u);
    before = screen;
    press(ListKey::LineDown);
    EXPECT_EQ(screen, before);
    EXPECT_EQ(topNumber(), 16u);
}

// The order in which drawTableList picks the first record: a cursor moved by seekRecord wins, also
// in pick mode; then pick mode keeps topRecord; otherwise the page goes back to record 1. Seeking
// 26 in a table of 25 succeeds and stands for the position after the last record, from which the
// drawing falls back to 25.
TEST_F(TableListTest, WhereThePageStarts) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> seek; // seekRecord before the drawing
        bool pickMode;
        std::uint32_t top;
        std::uint32_t cursorAfter;
    };
    // Each case draws after the list was paged down to 11-20.
    const Case cases[] = {
        {"a moved cursor", 12, false, 12, 22},
        {"a moved cursor, also in pick mode", 3, true, 3, 13},
        {"a moved cursor near the end: a short page", 20, false, 20, 26},
        {"a moved cursor at the end: the last record", 26, false, 25, 26},
        {"pick mode: topRecord", std::nullopt, true, 11, 21},
        {"otherwise the first record", std::nullopt, false, 1, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAgain();
        fill(25);
        // startAgain leaves pickMode alone, so the value of the case before would still apply
        // here.
        list.pickMode = false;
        show();
        // Away from the first page, keeping topRecord and returning to record 1 give different
        // results.
        press(ListKey::PageDown);
        ASSERT_EQ(topNumber(), 11u);
        if (c.seek) {
            ASSERT_TRUE(tables.seekRecord(table, *c.seek));
        }
        list.pickMode = c.pickMode;
        drawTableList(list);
        // Drawing uses up the flag; a second drawing would no longer follow the seek.
        EXPECT_FALSE(tables.cursorMoved);
        EXPECT_EQ(shown(), page(c.top, 25));
        EXPECT_EQ(topNumber(), c.top);
        EXPECT_EQ(cursorNumber(), c.cursorAfter);
        EXPECT_EQ(table.firstRowVideoOffset, firstCell);
        // Index of the last row that holds a record: top 20 gives 25 - 20 = 5, top 12 is held to
        // 9. Only when top plus this index reaches 25 does endRow get a value.
        const std::uint32_t last = std::min(25u - c.top, 9u);
        EXPECT_EQ(table.lastRowVideoOffset, rowAt(last));
        EXPECT_EQ(endRow,
                  c.top + last == 25 ? std::optional<std::uint16_t>(rowAt(last)) : std::nullopt);
    }
}

// The record number comes from the page's first record plus the highlighted row, 11 + 2 = 13, and
// the text holds the characters of that row without their attributes.
TEST_F(TableListTest, StoreSelectionGivesTheRowsTextAndRecordNumber) {
    fill(25);
    ASSERT_TRUE(tables.seekRecord(table, 11));
    show();
    press(ListKey::LineDown, 2);
    std::vector<std::uint8_t> result(test::trackerListEntrySize, 0);
    storeTableSelection(list, result);
    EXPECT_EQ(selection.selectedRecordNumber, 13u);
    EXPECT_EQ(selection.highlightRowIndex, 2u);
    EXPECT_EQ(test::textOf(result), recordText('R', 13));
    EXPECT_EQ(highlightedRows(), std::vector<std::uint32_t>{2}); // the highlight stays

    // After scrolling, the number follows the page.
    press(ListKey::LineDown, 9);
    storeTableSelection(list, result);
    EXPECT_EQ(selection.selectedRecordNumber, 22u);
    EXPECT_EQ(test::textOf(result), recordText('R', 22));

    // Set by hand first, so that the reset has something to clear.
    selection.pickReturnRowSet = true;
    resetListSelection(selection);
    EXPECT_EQ(selection.highlightRowIndex, 0u);
    EXPECT_FALSE(selection.pickReturnRowSet);
    EXPECT_EQ(selection.selectedRecordNumber, 0u);
}

// Ending a pick takes the highlight off the row but keeps its offset and record number, 11 + 4 =
// 15. The next drawing and entering in pick mode must show the same page with the highlight on the
// same row, and this has to work repeatedly.
TEST_F(TableListTest, PickModeBringsTheHighlightBackOnTheFifthRow) {
    fill(25);
    show();
    press(ListKey::PageDown);
    press(ListKey::LineDown, 4);
    list.pickMode = true;

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        endTableListPick(list);
        EXPECT_TRUE(highlightedRows().empty());
        EXPECT_TRUE(rowHasAttribute(4, fieldAttribute));
        EXPECT_TRUE(selection.pickReturnRowSet);
        EXPECT_EQ(selection.pickReturnRow, rowAt(4));
        EXPECT_EQ(selection.selectedRecordNumber, 15u);

        if (round == 1) {
            // The caller asks a question in between, with the list's state put aside.
            bool pickInPlace = true;
            tables.saveTableState(table, selection, pickInPlace);
            EXPECT_EQ(selection.highlightRowIndex, 0u);
            // Moves the page as another use of the table would. The page from 11 expected below
            // appears only if restoreTableState puts topRecord back.
            table.topRecord = *table.cursorAtRecord(1);
            tables.restoreTableState(table, selection, pickInPlace);
            EXPECT_TRUE(pickInPlace);
        }
        // Shown again in pick mode: the same page, drawn afresh.
        for (std::uint32_t row = 0; row < 10; ++row)
            screen[rowAt(row)] = '?';
        drawTableList(list);
        // The row index is 0 after the drawing, so enterTableList has to find row 4 through the
        // row stored when the pick ended. It then sets the index again.
        EXPECT_EQ(selection.highlightRowIndex, 0u);
        EXPECT_EQ(enterTableList(list), rowAt(4));
        EXPECT_EQ(shown(), page(11, 25));
        EXPECT_EQ(highlightedRows(), std::vector<std::uint32_t>{4});
        EXPECT_EQ(selection.highlightRowIndex, 4u);
        // No type-ahead in pick mode.
        std::vector<std::uint8_t> before = screen;
        tableListTypeAhead(list, 'R');
        EXPECT_EQ(screen, before);
    }

    // With the row index cleared, the pick return row brings the highlight back, once.
    endTableListPick(list);
    selection.highlightRowIndex = 0;
    // Row 6 was not highlighted before, so landing there shows that the stored offset decides.
    // Drawing clears the flag, and the offset serves only once.
    selection.pickReturnRow = rowAt(6);
    drawTableList(list);
    EXPECT_FALSE(selection.pickReturnRowSet);
    EXPECT_EQ(enterTableList(list), rowAt(6));
}

// Without records each call must return the highlighted row's offset and leave the screen alone,
// even though the earlier table had been paged down.
TEST_F(TableListTest, AnEmptyTableShowsNothingAndActsOnNoKey) {
    // A table that once showed a later page, freed and built again without records.
    fill(25);
    show();
    press(ListKey::PageDown);
    tables.freeTable(table);
    tables.createTable(table);
    for (std::uint32_t row = 0; row < 10; ++row)
        for (std::size_t i = 0; i < test::trackerListEntrySize; ++i)
            screen[rowAt(row) + i * 2] = ' ';
    for (std::size_t i = 1; i < screen.size(); i += 2)
        screen[i] = windowAttribute;
    // The list area is blank and in the window's colour at this point, so a highlight painted by
    // mistake would show in the comparisons as much as a stray character would.
    const std::vector<std::uint8_t> blank = screen;

    selection.highlightRowIndex = 3;
    tables.cursorMoved = true;
    drawTableList(list);
    EXPECT_FALSE(tables.cursorMoved);
    EXPECT_EQ(enterTableList(list), rowAt(3));
    for (ListKey key : {ListKey::LineUp, ListKey::LineDown, ListKey::PageUp, ListKey::PageDown,
                        ListKey::Home, ListKey::End})
        EXPECT_EQ(tableListKey(list, key), rowAt(3));
    EXPECT_EQ(tableListTypeAhead(list, 'R'), rowAt(3));
    EXPECT_EQ(screen, blank);

    std::vector<std::uint8_t> result(test::trackerListEntrySize, 0);
    storeTableSelection(list, result);
    EXPECT_EQ(test::textOf(result), std::string(test::trackerListEntrySize, ' '));
    // Row 3 counted from record 1 gives 4 although no such record exists, so the number alone does
    // not tell that a record was chosen.
    EXPECT_EQ(selection.selectedRecordNumber, 4u);
    endTableListPick(list);
    EXPECT_EQ(selection.selectedRecordNumber, 4u);
    EXPECT_EQ(screen, blank);
}

TEST_F(TableListTest, HighlightTurnsBrightOnARowWithTheHighlightsBackground) {
    struct Case {
        std::uint8_t rowAttribute;
        std::uint8_t highlight;
    };
    // 0x71 and 0x7E share background 7 with the highlight 0x70, which would hide it, so it becomes
    // 0x0F. 0x07 has the 7 in its foreground only and does not count.
    const Case cases[] = {{0x3B, 0x70}, {0x07, 0x70}, {0x71, 0x0F}, {0x7E, 0x0F}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rowAttribute);
        startAgain();
        fill(3);
        for (std::size_t i = 1; i < screen.size(); i += 2)
            screen[i] = c.rowAttribute;
        // Gives row 1 another background than row 0 in the last two cases, for the step down
        // further on.
        screen[rowAt(1) + 1] = windowAttribute; // only the first cell counts
        highlight = 0x70;
        show();
        EXPECT_EQ(highlight, c.highlight);
        EXPECT_TRUE(rowHasAttribute(0, c.highlight));
        // Once bright it stays so, also on a row of another background.
        press(ListKey::LineDown);
        EXPECT_EQ(highlight, c.highlight);
        EXPECT_TRUE(rowHasAttribute(1, c.highlight));
        EXPECT_TRUE(rowHasAttribute(0, fieldAttribute));
    }
}

// Follows the colours through a series of moves: the current row has the highlight, rows it has
// left have the field colour, and the others keep their original attributes.
TEST_F(TableListTest, OnlyTheHighlightedRowsChangeColour) {
    fillLetters(std::string(12, 'K') + std::string(18, 'M'));
    // Every cell its own colour, none with the highlight's background.
    for (std::size_t cell = 0; cell < 2000; ++cell)
        screen[cell * 2 + 1] = static_cast<std::uint8_t>(((cell % 5) << 4) | (cell % 16));
    const std::vector<std::uint8_t> original = screen;
    auto inList = [&](std::size_t offset) {
        for (std::uint32_t row = 0; row < 10; ++row)
            if (offset >= rowAt(row) && offset < rowAt(row) + list.length * 2u) return true;
        return false;
    };

    std::set<std::uint32_t> everHighlighted;
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        // Back from byte offset to row: (1300 - 820) / 160 = 3.
        const std::uint32_t current = (highlightedRow - firstCell) / rowBytes;
        everHighlighted.insert(current);
        for (std::uint32_t row = 0; row < 10; ++row) {
            // Zero stands for a row not yet touched. It cannot be mistaken for a colour to expect,
            // because neither the highlight nor the field colour is zero.
            std::uint8_t expected = 0;
            if (row == current)
                expected = highlight;
            else if (everHighlighted.count(row))
                expected = fieldAttribute;
            for (std::size_t i = 0; i < list.length; ++i) {
                std::size_t at = rowAt(row) + i * 2 + 1;
                EXPECT_EQ(screen[at], expected ? expected : original[at]) << row << " " << i;
            }
        }
        for (std::size_t offset = 0; offset < screen.size(); ++offset)
            if (!inList(offset)) {
                EXPECT_EQ(screen[offset], original[offset]) << offset;
            }
    };

    show();
    check("enter");
    struct Step {
        const char* name;
        ListKey key;
        int times;
    };
    // The twelve steps down from row 0 are nine to the last row and three that scroll; the eleven
    // up are nine to the first row and two that scroll. Both kinds of movement are thus covered in
    // each direction.
    const Step steps[] = {{"line down", ListKey::LineDown, 3},
                          {"page down", ListKey::PageDown, 1},
                          {"end", ListKey::End, 1},
                          {"page up", ListKey::PageUp, 2},
                          {"home", ListKey::Home, 1},
                          {"scroll", ListKey::LineDown, 12},
                          {"line up", ListKey::LineUp, 11}};
    for (const Step& step : steps)
        for (int i = 0; i < step.times; ++i) {
            // One key at a time, since check() learns of a highlighted row only by being called
            // while the highlight is there. Rows passed between two checks would be expected in
            // their original colours.
            press(step.key);
            check(step.name);
        }
    tableListTypeAhead(list, 'M');
    check("type-ahead");
    EXPECT_EQ(highlight, 0x70);
}

// Rows 0 to 4 of the list fall on the screen; row 5 would begin at 3200 + 800 = 4000, just past
// the buffer. Paging and record numbers still work with ten rows, but characters exist only for
// the first five, which is why shown() cannot be used here.
TEST_F(TableListTest, RowsBelowTheScreenAreNeverWritten) {
    fill(25);
    list.firstCellOffset = 20 * rowBytes; // rows 20 to 29 of a 25-row screen
    show();
    for (std::uint32_t row = 0; row < 5; ++row)
        EXPECT_EQ(rowText(row), recordText('R', row + 1));

    EXPECT_EQ(tableListKey(list, ListKey::End), rowAt(9));
    EXPECT_EQ(rowText(0), recordText('R', 16));
    std::vector<std::uint8_t> result(test::trackerListEntrySize, 0);
    storeTableSelection(list, result);
    EXPECT_EQ(selection.selectedRecordNumber, 25u);
    // The highlighted row has no cells on the screen to copy, so the text is all spaces while the
    // number is still worked out as 16 + 9 = 25.
    EXPECT_EQ(test::textOf(result), std::string(test::trackerListEntrySize, ' '));
    // Nine steps reach row 0 and three more move the top from 16 to 13.
    press(ListKey::LineUp, 12);
    EXPECT_EQ(rowText(0), recordText('R', 13));
    press(ListKey::Home);
    press(ListKey::LineDown, 11);
    EXPECT_EQ(rowText(0), recordText('R', 3));
    endTableListPick(list);
    // After Home, nine steps down reach row 9 and two scroll the top to 3, so the number is 3 + 9
    // = 12.
    EXPECT_EQ(selection.selectedRecordNumber, 12u);
}

// Every move reaches its records directly: the answers at the far end of a large table, and
// pages across block boundaries (80 lines a block).
TEST_F(TableListTest, ATableOfTwoHundredThousandRecords) {
    constexpr std::uint32_t count = 200000;
    fill(count);
    show();
    std::vector<std::uint8_t> result(test::trackerListEntrySize, 0);

    EXPECT_EQ(tableListKey(list, ListKey::End), rowAt(9));
    EXPECT_EQ(shown(), page(count - 9, count));
    storeTableSelection(list, result);
    EXPECT_EQ(selection.selectedRecordNumber, count);
    EXPECT_EQ(test::textOf(result), recordText('R', count));

    press(ListKey::PageUp);
    EXPECT_EQ(shown(), page(count - 19, count));
    // Nine steps bring the highlight to the first row and the tenth moves the page back by one,
    // from count - 19 to count - 20.
    press(ListKey::LineUp, 10);
    EXPECT_EQ(shown(), page(count - 20, count));
    storeTableSelection(list, result);
    EXPECT_EQ(selection.selectedRecordNumber, count - 20);
    EXPECT_EQ(test::textOf(result), recordText('R', count - 20));

    // Blocks of 80 end at records 80, 160 and 240, so the page from 155 to 164 takes lines from
    // the second and the third block.
    ASSERT_TRUE(tables.seekRecord(table, 155));
    show();
    EXPECT_EQ(shown(), page(155, count));
    press(ListKey::LineUp);
    EXPECT_EQ(shown(), page(154, count));
    press(ListKey::PageUp);
    EXPECT_EQ(shown(), page(144, count));
    press(ListKey::LineDown, 9);
    press(ListKey::LineDown, 8); // scrolls across into the third block
    EXPECT_EQ(shown(), page(152, count));
    // The highlight keeps its last row, so the record stored next is 162 + 9 = 171.
    press(ListKey::PageDown);
    EXPECT_EQ(shown(), page(162, count));
    storeTableSelection(list, result);
    EXPECT_EQ(selection.selectedRecordNumber, 171u);
    EXPECT_EQ(test::textOf(result), recordText('R', 171));
}

} // namespace
} // namespace snt
