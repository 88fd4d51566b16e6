/*
 * Tests record tables from creation to release: appending, walking, seeking, searching, saving
 * places and growing by blocks. A table is a chain of blocks, each with a link word, its records
 * and an end marker, and one cursor is shared by reading, searching and appending, so many tests
 * seek before they read. Some tests look at the raw block bytes to fix the layout. The last group
 * misuses tables or runs them out of memory; each such case ends the process, so it runs as a
 * death test with the exit code as its result.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "shell/program.h"
#include "support/scripted_keyboard.h"
#include "tracker/table_fixture.h"

namespace snt {
namespace {

using test::bytesOf;
using test::numberedRecord;
using test::textOf;
using test::wordAt;

class RecordTableTest : public test::TableTest {};

// The expected text of a record that appendNumbered put in: 'R', the number in eight digits, then
// the filling up to the record size.
std::string numbered(std::uint32_t number, std::uint8_t size) {
    return textOf(numberedRecord(number, size));
}

TEST_F(RecordTableTest, EmptyTableReportsNothingToEveryReadOperation) {
    RecordTable table(test::fileEntrySize, 18);
    tables.createTable(table);
    // Offset 2, because the link to the next block takes up bytes 0 and 1.
    const TableCursor first{0, 2};
    std::array<std::uint8_t, test::fileEntrySize> buffer{};
    std::vector<std::uint8_t> key = bytesOf("R");

    EXPECT_TRUE(tables.nextRecord(table).empty());
    EXPECT_FALSE(tables.copyNextRecord(table, buffer));
    EXPECT_TRUE(tables.findNext(table, 0, key).empty());
    // On an empty table even record 1 is refused, although on a filled table the place just behind
    // the last record can be sought.
    for (std::uint32_t n : {0u, 1u, 2u}) {
        EXPECT_FALSE(tables.seekRecord(table, n)) << n;
        EXPECT_EQ(table.cursor, first) << n;
    }
    EXPECT_FALSE(tables.findFirst(table, 0, key));
    EXPECT_EQ(table.cursor, first);
    // Neither the refused seeks nor the search without a match count as moving the cursor.
    EXPECT_FALSE(tables.cursorMoved);

    tables.sortTable(table, SortOrder::Descending);
    // Sorting nothing still marks the table as sorted.
    EXPECT_EQ(table.tableFlags, TableDescriptor::Sorted);
    EXPECT_EQ(table.cursor, first);
    EXPECT_EQ(table.recordCount, 0u);
    // The cursor stands where the first record will go, and that place already has the number 1.
    EXPECT_EQ(table.recordNumberAt(table.cursor), 1u);
    const std::uint8_t* block = table.blocks()[0].bytes;
    // A fresh block has no successor, link 0, and the end marker stands directly where the first
    // record would begin.
    EXPECT_EQ(wordAt(block, 0), 0);
    EXPECT_EQ(wordAt(block, 2), 0xFFFF);
}

// The records of one block, then the first of the next: the raw bytes of both blocks as the
// chain lays them out, and the walk across the boundary.
struct BlockCase {
    const char* name;
    std::uint8_t recordSize;
    // The expected number of records in a block, written out in the cases and not computed, so
    // that a change of the block layout is noticed.
    std::uint32_t perBlock;
};

void PrintTo(const BlockCase& c, std::ostream* out) {
    *out << c.name;
}

// Runs the same boundary test for several record sizes, as each size puts the end of a full block
// at its own offset.
class RecordBlockBoundaryTest : public test::TableTest,
                                public ::testing::WithParamInterface<BlockCase> {};

TEST_P(RecordBlockBoundaryTest, LastRecordOfABlockAndFirstOfTheNext) {
    const BlockCase& c = GetParam();
    RecordTable table(c.recordSize, 10);
    tables.createTable(table);
    ASSERT_EQ(table.recordsPerBlock(), c.perBlock);
    appendNumbered(table, 1, c.perBlock);

    // The place right behind the last record, for example 2 + 195 * 24 = 4682 for file entries and
    // 2 + 58 * 80 = 4642 for directory entries.
    const std::size_t endOfFull = 2 + std::size_t{c.perBlock} * c.recordSize;
    ASSERT_EQ(table.blocks().size(), 1u);
    // The chain is followed through memory by segment and must lead to the same bytes as the
    // table's own list of blocks.
    const std::uint8_t* first = dos->memoryAt(table.firstBlock);
    ASSERT_EQ(first, table.blocks()[0].bytes);
    // The block is full, but no second one has been asked for yet.
    EXPECT_EQ(wordAt(first, 0), 0);
    EXPECT_EQ(wordAt(first, endOfFull), 0xFFFF);
    EXPECT_EQ(textOf({first + endOfFull - c.recordSize, c.recordSize}),
              numbered(c.perBlock, c.recordSize));
    // After filling the block the cursor stays at its end, in block 0; it cannot point into a
    // block that does not exist.
    EXPECT_EQ(table.cursor, (TableCursor{0, static_cast<std::uint16_t>(endOfFull)}));

    // One more record forces the growth.
    appendNumbered(table, c.perBlock + 1, c.perBlock + 1);
    ASSERT_EQ(table.blocks().size(), 2u);
    // The link of the first block names the second by its segment; the second ends the chain.
    const std::uint16_t secondSegment = wordAt(first, 0);
    EXPECT_EQ(secondSegment, table.blocks()[1].segment);
    const std::uint8_t* second = dos->memoryAt(secondSegment);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(wordAt(second, 0), 0);
    EXPECT_EQ(textOf({second + 2, c.recordSize}), numbered(c.perBlock + 1, c.recordSize));
    EXPECT_EQ(wordAt(second, 2 + c.recordSize), 0xFFFF);
    // The first block keeps its end marker after a second one is linked, so a marker ends a block
    // and not necessarily the table.
    EXPECT_EQ(wordAt(first, endOfFull), 0xFFFF);
    EXPECT_EQ(table.recordCount, c.perBlock + 1);

    // Reading crosses into the second block without a gap.
    tables.seekRecord(table, c.perBlock - 1);
    // Starts at the cursor, two records before the boundary, and runs to the end of the table.
    std::vector<std::string> rest = readAll(table);
    EXPECT_EQ(rest, (std::vector<std::string>{numbered(c.perBlock - 1, c.recordSize),
                                              numbered(c.perBlock, c.recordSize),
                                              numbered(c.perBlock + 1, c.recordSize)}));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, RecordBlockBoundaryTest,
    ::testing::Values(BlockCase{"FileEntry", test::fileEntrySize, 195},
                      BlockCase{"DirectoryEntry", test::directoryEntrySize, 58},
                      BlockCase{"TrackerListEntry", test::trackerListEntrySize, 80}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordTableTest, SeekRecordPutsTheCursorOnRecordN) {
    RecordTable table(test::fileEntrySize, 18);
    tables.createTable(table);
    const std::uint32_t count = 400; // three blocks
    // Blocks of 195, 195 and 10 records, so 196 and 391 below are the first records of the second
    // and third block.
    appendNumbered(table, 1, count);

    struct SeekCase {
        std::uint32_t n;
        bool found;
        std::uint32_t handedOut; // 0: nextRecord reports the end
    };
    // Record 0 is taken as record 1, and count + 1 is a valid place: the end, where nothing can be
    // read. The order of the cases matters, because the two refused seeks after it must leave the
    // cursor at that end.
    for (SeekCase c : {SeekCase{0, true, 1}, SeekCase{1, true, 1}, SeekCase{2, true, 2},
                       SeekCase{195, true, 195}, SeekCase{196, true, 196}, SeekCase{391, true, 391},
                       SeekCase{count, true, count}, SeekCase{count + 1, true, 0},
                       SeekCase{count + 2, false, 0}, SeekCase{0xFFFFFFFF, false, 0}}) {
        tables.cursorMoved = false;
        EXPECT_EQ(tables.seekRecord(table, c.n), c.found) << c.n;
        // The flag tells that the seek succeeded, not that the place changed: for record 2 the
        // cursor is already there from reading record 1, and the flag is set all the same.
        EXPECT_EQ(tables.cursorMoved, c.found) << c.n;
        EXPECT_EQ(table.recordNumberAt(table.cursor), c.handedOut ? c.handedOut : count + 1) << c.n;
        std::span<std::uint8_t> record = tables.nextRecord(table);
        if (c.handedOut == 0)
            EXPECT_TRUE(record.empty()) << c.n;
        else
            EXPECT_EQ(textOf(record), numbered(c.handedOut, test::fileEntrySize)) << c.n;
    }
}

TEST_F(RecordTableTest, RecordNumbersAndPlacesAgreeWithTheWalk) {
    RecordTable table(test::directoryEntrySize, 10);
    tables.createTable(table);
    const std::uint32_t count = 3 * 58; // the last block exactly full
    appendNumbered(table, 1, count);
    // With the last block full, the end is still a place in that block, as there is no fourth one.
    EXPECT_EQ(table.cursorAtRecord(count + 1), table.cursor);
    EXPECT_FALSE(table.cursorAtRecord(count + 2));

    tables.seekRecord(table, 1);
    for (std::uint32_t n = 1; n <= count; ++n) {
        // Taken before the read, since nextRecord moves the cursor past the record it hands out.
        TableCursor before = table.cursor;
        EXPECT_EQ(table.recordNumberAt(before), n);
        std::span<std::uint8_t> record = tables.nextRecord(table);
        ASSERT_EQ(textOf(record), numbered(n, test::directoryEntrySize));
        // The place of record n is the record's own bytes.
        std::optional<TableCursor> place = table.cursorAtRecord(n);
        ASSERT_TRUE(place);
        EXPECT_EQ(table.blocks()[place->block].bytes + place->offset, record.data()) << n;
    }
    EXPECT_EQ(table.recordNumberAt(table.cursor), count + 1);
    // A cursor that points nowhere has the number 0, which no record has.
    EXPECT_EQ(table.recordNumberAt(TableCursor{}), 0u);
}

TEST_F(RecordTableTest, AppendTextPadsWithSpacesAndCutsAtTheRecordSize) {
    RecordTable table(test::fileEntrySize, 18);
    tables.createTable(table);
    tables.appendText(table, "ABC");
    // Thirty characters for a record of 24: the text is cut after the X and nothing runs into the
    // next record.
    tables.appendText(table, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
    tables.appendText(table, "");
    // The length is given so that the zero byte and what follows it are really passed in. The text
    // counts only up to the zero, and spaces fill the rest.
    tables.appendText(table, std::string_view("AB\0CD", 5));
    tables.seekRecord(table, 1);
    EXPECT_EQ(readAll(table), (std::vector<std::string>{
                                  "ABC" + std::string(21, ' '),
                                  "ABCDEFGHIJKLMNOPQRSTUVWX",
                                  std::string(24, ' '),
                                  "AB" + std::string(22, ' '),
                              }));
    // Nothing was written past the last record but its end marker.
    EXPECT_EQ(wordAt(table.blocks()[0].bytes, 2 + 4 * 24), 0xFFFF);
}

TEST_F(RecordTableTest, AppendRecordKeepsZeroBytesAndClearsSorted) {
    RecordTable table(4, 1);
    tables.createTable(table);
    // Sorting the empty table is a short way to get the Sorted flag set, so that the append has
    // something to clear.
    tables.sortTable(table);
    ASSERT_TRUE(table.tableFlags & TableDescriptor::Sorted);
    // Unlike appendText, the zero bytes are data here and do not end the record.
    tables.appendRecord(table, std::vector<std::uint8_t>{'A', 0, 0, 'B'});
    EXPECT_EQ(table.tableFlags, 0);
    std::array<std::uint8_t, 4> copy{};
    tables.seekRecord(table, 1);
    tables.cursorMoved = false;
    ASSERT_TRUE(tables.copyNextRecord(table, copy));
    EXPECT_EQ(copy, (std::array<std::uint8_t, 4>{'A', 0, 0, 'B'}));
    EXPECT_FALSE(tables.cursorMoved); // copying does not count as moving the cursor
    EXPECT_FALSE(tables.copyNextRecord(table, copy));
}

TEST_F(RecordTableTest, RecordsHandedOutInPlaceMayBeChanged) {
    RecordTable table(test::fileEntrySize, 18);
    tables.createTable(table);
    appendNumbered(table, 1, 300);
    // Record 250 lies in the second block, which holds records 196 to 390.
    tables.seekRecord(table, 250);
    std::span<std::uint8_t> record = tables.nextRecord(table);
    // The span refers to the table's own bytes, so writing to it changes the record without an
    // append or a write-back. Writing more than the record size would run into the next record.
    std::copy_n("*Deleted*", 9, record.begin());
    tables.seekRecord(table, 250);
    EXPECT_EQ(textOf(tables.nextRecord(table)).substr(0, 9), "*Deleted*");
    EXPECT_EQ(textOf(tables.nextRecord(table)), numbered(251, test::fileEntrySize));
}

TEST_F(RecordTableTest, FindFirstAndFindNextCompareTheKeyAtTheFieldOffset) {
    // Directory positions at bytes 12-13: every tenth entry belongs to directory 7.
    RecordTable table(test::fileEntrySize, 18);
    tables.createTable(table);
    for (std::uint32_t number = 1; number <= 400; ++number) {
        std::vector<std::uint8_t> entry = numberedRecord(number, test::fileEntrySize);
        entry[12] = number % 10 == 3 ? 7 : 1;
        entry[13] = 0;
        tables.appendRecord(table, entry);
    }
    // The position as it is stored, low byte first: 7 is 07 00.
    const std::vector<std::uint8_t> directory7{7, 0};

    // The cursor is far behind the first match, so a result of 3 shows that findFirst searches
    // from the start of the table and not from the cursor.
    tables.seekRecord(table, 100);
    tables.cursorMoved = false;
    ASSERT_EQ(tables.findFirst(table, 12, directory7), 3u);
    EXPECT_TRUE(tables.cursorMoved);
    // The cursor is on the found record: findNext and nextRecord both hand it out next.
    std::vector<std::uint32_t> found;
    for (std::span<std::uint8_t> record = tables.findNext(table, 12, directory7); !record.empty();
         record = tables.findNext(table, 12, directory7))
        found.push_back(static_cast<std::uint32_t>(std::stoul(textOf(record).substr(1, 8))));
    std::vector<std::uint32_t> expected;
    // 3, 13, 23 up to 393: forty matches spread over three blocks.
    for (std::uint32_t number = 3; number <= 400; number += 10)
        expected.push_back(number);
    EXPECT_EQ(found, expected); // across both block boundaries
    // No match from the cursor on: the cursor stays after the last match.
    EXPECT_EQ(table.recordNumberAt(table.cursor), 394u);

    // A key over the name: the 250th record, found in the second block.
    ASSERT_EQ(tables.findFirst(table, 1, bytesOf("00000250")), 250u);
    EXPECT_EQ(textOf(tables.nextRecord(table)).substr(0, 9), "R00000250");

    // A search that must fail: where in the record the key is looked for, and the key.
    struct Miss {
        std::size_t offset;
        std::vector<std::uint8_t> key;
    };
    // The position 9 does not occur; two bytes at offset 23 would reach past the 24-byte record;
    // offset 30 lies outside it altogether. Keys that do not fit must count as not found and must
    // not be compared with the next record's bytes.
    for (const Miss& miss : {Miss{12, {9, 0}}, Miss{23, {' ', ' '}}, Miss{30, {}}}) {
        tables.seekRecord(table, 200);
        EXPECT_FALSE(tables.findFirst(table, miss.offset, miss.key)) << miss.offset;
        // A failed findFirst puts the cursor on the first record, here from record 200, whereas a
        // failed findNext leaves it in place.
        EXPECT_EQ(table.cursor, (TableCursor{0, 2})) << miss.offset;
    }
}

TEST_F(RecordTableTest, CursorSlotsHoldAPlaceForAnyTable) {
    RecordTable directories(test::directoryEntrySize, 10);
    RecordTable files(test::fileEntrySize, 18);
    tables.createTable(directories);
    tables.createTable(files);
    appendNumbered(directories, 1, 60);
    appendNumbered(files, 1, 10);

    // Record 59 is the first one of the second block, so the slot has to keep the block as well as
    // the offset.
    tables.seekRecord(directories, 59);
    // The slots belong to the tables object and not to one table: A and B hold places in two
    // different tables at the same time.
    tables.saveCursor(directories, CursorSlot::A);
    tables.saveCursor(files, CursorSlot::B); // the end of the file table
    tables.seekRecord(directories, 1);
    tables.seekRecord(files, 1);

    tables.restoreCursor(directories, CursorSlot::A);
    EXPECT_EQ(textOf(tables.nextRecord(directories)), numbered(59, test::directoryEntrySize));
    // Appending goes on at a restored end position.
    tables.restoreCursor(files, CursorSlot::B);
    appendNumbered(files, 11, 12);
    tables.seekRecord(files, 10);
    EXPECT_EQ(readAll(files),
              (std::vector<std::string>{numbered(10, 24), numbered(11, 24), numbered(12, 24)}));
    // The slots keep their places until saved again.
    tables.restoreCursor(directories, CursorSlot::A);
    // Slot A is restored a second time, after the read above has moved the cursor on.
    EXPECT_EQ(directories.recordNumberAt(directories.cursor), 59u);
}

TEST_F(RecordTableTest, TableStateComesBackWithTheListSelection) {
    RecordTable list(test::trackerListEntrySize, 9);
    tables.createTable(list);
    appendNumbered(list, 1, 30);
    list.firstRowVideoOffset = 1620;
    list.lastRowVideoOffset = 2900;
    list.topRecord = *list.cursorAtRecord(11);
    // The cursor is deliberately not on the top record, 20 against 11, to show below which of the
    // two comes back.
    tables.seekRecord(list, 20);
    TableListSelection selection{3, true, 2260, 14};
    bool pickInPlace = true;

    // Saving also prepares the selection for a new pick: the highlight goes to row 0 and the
    // in-place mark is cleared, while pickReturnRowSet is left alone. The caller's values are
    // therefore gone until restoreTableState is called.
    tables.saveTableState(list, selection, pickInPlace);
    EXPECT_EQ(selection.highlightRowIndex, 0);
    EXPECT_FALSE(pickInPlace);
    EXPECT_TRUE(selection.pickReturnRowSet);

    // A pick moves everything; the restore brings it back, the cursor on the top of the page.
    selection = TableListSelection{7, false, 0, 29};
    pickInPlace = true;
    list.topRecord = *list.cursorAtRecord(21);
    list.firstRowVideoOffset = 0;
    tables.seekRecord(list, 30);
    tables.restoreTableState(list, selection, pickInPlace);
    EXPECT_EQ(selection.highlightRowIndex, 3);
    EXPECT_TRUE(selection.pickReturnRowSet);
    EXPECT_EQ(selection.pickReturnRow, 2260);
    EXPECT_EQ(selection.selectedRecordNumber, 14u);
    EXPECT_TRUE(pickInPlace);
    EXPECT_EQ(list.firstRowVideoOffset, 1620);
    EXPECT_EQ(list.lastRowVideoOffset, 2900);
    EXPECT_EQ(list.recordNumberAt(list.topRecord), 11u);
    // Record 11, the top of the page, and not record 20, where the cursor stood when the state was
    // saved.
    EXPECT_EQ(list.recordNumberAt(list.cursor), 11u);
    EXPECT_EQ(textOf(tables.nextRecord(list)), numbered(11, test::trackerListEntrySize));

    // Without a top record the saved cursor itself comes back.
    list.topRecord = TableCursor{};
    tables.seekRecord(list, 5);
    tables.saveTableState(list, selection, pickInPlace);
    tables.seekRecord(list, 25);
    tables.restoreTableState(list, selection, pickInPlace);
    EXPECT_EQ(list.recordNumberAt(list.cursor), 5u);
}

TEST_F(RecordTableTest, FreeTableGivesEveryBlockBackAndTheTableCanBeMadeAgain) {
    // Room for exactly two blocks.
    std::unique_ptr<Dos> small = test::makeDos({"SNT_MEMORY=12"}, "/");
    // The handler is called with the number of a message box and ends the process at once, so a
    // refused block anywhere in this test stops the whole run.
    RecordTables smallTables(*small, [](std::uint16_t box) { std::_Exit(box); });
    RecordTable table(test::fileEntrySize, 18);
    // Set before the table exists, to show that creating and freeing it do not touch these fields.
    table.topRecord = TableCursor{0, 50};
    table.firstRowVideoOffset = 160;
    // Each round needs both blocks. If freeTable kept even one of them, the next round would run
    // out of memory.
    for (int round = 0; round < 3; ++round) {
        smallTables.createTable(table);
        // 390 records are exactly two full blocks, 2 * 195.
        for (std::uint32_t number = 1; number <= 390; ++number)
            smallTables.appendRecord(table, numberedRecord(number, test::fileEntrySize));
        ASSERT_EQ(table.blocks().size(), 2u);
        // Appending clears the Sorted flag, so the sort sets it again for the check after freeing.
        smallTables.sortTable(table);
        smallTables.freeTable(table);
        EXPECT_EQ(table.firstBlock, 0);
        EXPECT_TRUE(table.cursor.none());
        EXPECT_EQ(table.recordCount, 0u);
        EXPECT_TRUE(table.blocks().empty());
        // Creating and freeing leave the flags and the view fields alone.
        EXPECT_EQ(table.tableFlags, TableDescriptor::Sorted);
        EXPECT_EQ(table.topRecord, (TableCursor{0, 50}));
        EXPECT_EQ(table.firstRowVideoOffset, 160);
    }
}

// The guard failures, each with its box; a refused block comes from a small memory pool.
struct StopCase {
    const char* name;
    const char* memory; // SNT_MEMORY, KiB
    std::uint8_t recordSize;
    // Does the forbidden or failing step, after whatever it needs first. It is a plain function
    // pointer, so the lambdas in the table cannot capture anything.
    void (*run)(RecordTables&, Dos&, RecordTable&);
    // The number handed to the stop handler. The first test below uses it as the exit code.
    std::uint16_t box;
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

// 41 stands for a block that is refused, 42 for creating a table that already has one, 43 for a
// release that fails or has nothing to release, and 46 for appending without a table. In the first
// case 4 KiB are too little for a block of 195 entries, which needs 2 + 4680 + 2 bytes.
const StopCase stopCases[] = {
    {"CreateRefused", "SNT_MEMORY=4", 24,
     [](RecordTables& t, Dos&, RecordTable& table) { t.createTable(table); }, 41},
    {"GrowthRefused", "SNT_MEMORY=8", 24,
     [](RecordTables& t, Dos&, RecordTable& table) {
         t.createTable(table);
         // The first 195 records fit into the one block that 8 KiB allow; the 196th asks for
         // another.
         for (std::uint32_t number = 1; number <= 196; ++number)
             t.appendText(table, "FILE.DAT");
     },
     41},
    {"CreateTwice", "SNT_MEMORY=", 80,
     [](RecordTables& t, Dos&, RecordTable& table) {
         t.createTable(table);
         t.createTable(table);
     },
     42},
    {"FreeWithoutTable", "SNT_MEMORY=", 80,
     [](RecordTables& t, Dos&, RecordTable& table) { t.freeTable(table); }, 43},
    {"FreeTwice", "SNT_MEMORY=", 80,
     [](RecordTables& t, Dos&, RecordTable& table) {
         t.createTable(table);
         t.freeTable(table);
         // The first release has set the table's first block to 0, so the second finds no table to
         // free.
         t.freeTable(table);
     },
     43},
    {"BlockRefusedBack", "SNT_MEMORY=", 80,
     [](RecordTables& t, Dos& dos, RecordTable& table) {
         t.createTable(table);
         (void)dos.freeMemory(table.firstBlock);
         // The block was already returned behind the table's back. The table still names it, and
         // it is the refusal of the memory call that leads to the box.
         t.freeTable(table);
     },
     43},
    {"AppendTextWithoutTable", "SNT_MEMORY=", 58,
     [](RecordTables& t, Dos&, RecordTable& table) { t.appendText(table, "D930504.SNT"); }, 46},
    {"AppendRecordAfterFree", "SNT_MEMORY=", 58,
     [](RecordTables& t, Dos&, RecordTable& table) {
         t.createTable(table);
         t.freeTable(table);
         // The record has the right size, so the missing table is the only reason to stop.
         t.appendRecord(table, std::vector<std::uint8_t>(58, ' '));
     },
     46},
};

// Has no fixture state: each test builds its own memory and tables from the case, because the
// cases need different amounts of memory.
class RecordTableStopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(RecordTableStopTest, ShowsItsBox) {
    const StopCase& c = GetParam();
    std::unique_ptr<Dos> dos = test::makeDos({c.memory}, "/");
    RecordTables tables(*dos, [](std::uint16_t box) { std::_Exit(box); });
    RecordTable table(c.recordSize, 10);
    // The case runs in a child process, so the tables of this process stay as they were. A guard
    // that let the call return would fail the test, since the child must exit with the box number.
    EXPECT_EXIT(c.run(tables, *dos, table), ::testing::ExitedWithCode(c.box), "");
}

// The same cases with the stop handling of the whole program in place of the test's handler: the
// notice appears, waits for a key, and the program ends normally.
TEST_P(RecordTableStopTest, EndsTheProgramWithExitCodeZero) {
    const StopCase& c = GetParam();
    MachineSettingsResult settings = readMachineSettings({c.memory}, "/");
    ASSERT_EQ(settings.error, "");
    Program program(std::move(settings.settings));
    // Without a key in the script the notice would have nothing to read and the child could not
    // get to its exit.
    test::ScriptedKeyboard keys(program.bios, {0x1C0D}); // the key the notice waits for
    RecordTable table(c.recordSize, 10);
    // The exit code no longer tells the boxes apart here; that is the task of the test above.
    EXPECT_EXIT(c.run(program.recordTables, program.dos, table), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Guards, RecordTableStopTest, ::testing::ValuesIn(stopCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordTablesMemory, OnlyThe196thFileEntryAsksForASecondBlock) {
    // With room for one block the table fills it, and the 196th entry asks for a second.
    std::unique_ptr<Dos> dos = test::makeDos({"SNT_MEMORY=8"}, "/");
    RecordTables tables(*dos, [](std::uint16_t box) { std::_Exit(box); });
    RecordTable table(test::fileEntrySize, 18);
    tables.createTable(table);
    // Filling the block completely must not ask for the next one in advance: with 8 KiB that
    // request would be refused and end the test run here.
    for (std::uint32_t number = 1; number <= 195; ++number)
        tables.appendRecord(table, numberedRecord(number, test::fileEntrySize));
    EXPECT_EQ(table.blocks().size(), 1u);
    // Only the append runs in the child process, which starts with the full block built above and
    // leaves through box 41.
    EXPECT_EXIT(tables.appendRecord(table, numberedRecord(196, test::fileEntrySize)),
                ::testing::ExitedWithCode(41), "");
}

} // namespace
} // namespace snt
