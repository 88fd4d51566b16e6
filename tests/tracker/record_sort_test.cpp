/*
 * Tests the comb sort of record tables: the resulting order, the state the table is left in and
 * the sequence of comparisons made on the way. Some tests read the sorted records back, which
 * works without a seek because the sort leaves the cursor on the first record. Others pass a
 * comparison that logs the record numbers it is called with, and the fixture cuts that log into
 * passes with their gaps. A plain array version of the sort serves as the reference for where
 * equal records end up.
 */
#include <gtest/gtest.h>

#include <array>

#include <string>
#include <utility>
#include <vector>

#include "tracker/table_fixture.h"

namespace snt {
namespace {

using test::textOf;

// Turns the sort's calls of its comparison into record numbers and passes, and fills tables with
// records that differ only in their leading byte.
class RecordSortTest : public test::TableTest {
protected:
    // The 0-based number of the record whose bytes start at `record`.
    static std::uint32_t indexOf(const RecordTable& table, const std::uint8_t* record) {
        // Needs pointers into the table's own blocks; a pointer to a copy of a record is reported
        // as a failure. With 24-byte records, 195 to a block, the bytes at offset 2 + 48 of the
        // second block give 195 + 2 = 197. The sum is right only while the blocks before the last
        // are full.
        std::span<const RecordBlock> blocks = table.blocks();
        for (std::uint32_t block = 0; block < blocks.size(); ++block) {
            const std::uint8_t* start = blocks[block].bytes + 2;
            if (record >= start && record < blocks[block].bytes + 4800)
                return block * table.recordsPerBlock() +
                       static_cast<std::uint32_t>(record - start) / table.recordSize;
        }
        ADD_FAILURE() << "a record outside the table";
        return 0;
    }

    struct Pass {
        std::uint32_t gap;
        bool wholePass; // record i was compared with record i + gap for every i, in order
    };

    // Sorts with a comparison of the leading byte and notes the whole passes of the larger
    // gaps, which come first; what follows them finishes the sort at gap 1.
    std::vector<Pass> sortNotingPasses(RecordTable& table) {
        // Pairs in the order of the calls, as 0-based numbers. The places are noted before the
        // sort exchanges anything for that call, so they show the path of the sort and not the
        // records' origin.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> compared;
        tables.sortTable(table, SortOrder::Ascending,
                         [&](const std::uint8_t* a, const std::uint8_t* b) {
                             compared.emplace_back(indexOf(table, a), indexOf(table, b));
                             return int{a[0]} - int{b[0]};
                         });
        const std::uint32_t n = table.recordCount;
        std::vector<Pass> passes;
        std::size_t at = 0;
        // A pass begins with record 0, and the partner of record 0 is the gap itself. The loop
        // ends at the first comparison of records 0 and 1, so nothing is claimed about how the gap
        // 1 stage proceeds.
        while (at < compared.size() && compared[at].first == 0 && compared[at].second > 1) {
            std::uint32_t gap = compared[at].second;
            Pass pass{gap, true};
            // The position in the log advances even on a mismatch, so after a broken pass the next
            // one is looked for where it should begin. With 100 records and gap 50 a whole pass
            // takes 50 comparisons, 0 with 50 up to 49 with 99.
            for (std::uint32_t i = 0; i + gap < n; ++i, ++at)
                if (at >= compared.size() || compared[at] != std::make_pair(i, i + gap))
                    pass.wholePass = false;
            passes.push_back(pass);
        }
        return passes;
    }

    void appendKeys(RecordTable& table, const std::vector<std::uint8_t>& keys) {
        for (std::uint8_t key : keys) {
            // The other bytes are spaces, so records with the same key are identical and their
            // order among themselves cannot be observed.
            std::vector<std::uint8_t> record(table.recordSize, ' ');
            record[0] = key;
            tables.appendRecord(table, record);
        }
    }
};

TEST_F(RecordSortTest, DefaultComparisonIsUnsignedBytesLowByteOfANumberFirst) {
    RecordTable table(test::fileEntrySize, 18);
    tables.createTable(table);
    auto entry = [](std::uint8_t first, std::uint16_t position) {
        std::vector<std::uint8_t> record(24, ' ');
        record[0] = first;
        record[12] = static_cast<std::uint8_t>(position & 0xFF);
        record[13] = static_cast<std::uint8_t>(position >> 8);
        return record;
    };
    // As a signed byte 0x80 would be negative and sort before the letters; it is expected last,
    // after 'Z'.
    tables.appendRecord(table, entry(0x80, 1));
    tables.appendRecord(table, entry('A', 2));   // 02 00
    tables.appendRecord(table, entry('A', 256)); // 00 01
    tables.appendRecord(table, entry('Z', 1));
    tables.sortTable(table);
    EXPECT_EQ(readAll(table),
              (std::vector<std::string>{textOf(entry('A', 256)), textOf(entry('A', 2)),
                                        textOf(entry('Z', 1)), textOf(entry(0x80, 1))}));
}

TEST_F(RecordSortTest, DescendingTrackerListPutsTheNewestNameFirst) {
    // List lines: the name at position 2, yy/mm/dd at 18, hh:mm at 28, the size ending at 48.
    auto line = [](std::string name, std::string date, std::string time, std::string size) {
        std::string text(50, ' ');
        text.replace(2, name.size(), name);
        text.replace(18, 8, date);
        text.replace(28, 5, time);
        text.replace(49 - size.size(), size.size(), size);
        return text;
    };
    const std::string may = line("D930504.SNT", "93/05/04", "09:15", "12,345");
    const std::string mayByHand = line("D930504A.SNT", "93/05/04", "14:30", "12,345");
    const std::string june = line("D930612.SNT", "93/06/12", "08:00", "9,876");
    RecordTable list(test::trackerListEntrySize, 9);
    tables.createTable(list);
    for (const std::string& text : {may, june, mayByHand})
        tables.appendText(list, text);
    // The first two bytes are spaces, so the name decides. The two names of May part at their
    // eighth character, where 'A' (0x41) is greater than '.' (0x2E), and descending order
    // therefore puts D930504A.SNT before D930504.SNT.
    tables.sortTable(list, SortOrder::Descending);
    // The lines have 50 characters and appendText fills the record up with 8 spaces.
    const std::string pad(8, ' ');
    EXPECT_EQ(readAll(list), (std::vector<std::string>{june + pad, mayByHand + pad, may + pad}));
}

TEST_F(RecordSortTest, AfterASortNextRecordStartsAgainAtTheFirst) {
    RecordTable table(test::fileEntrySize, 18);
    tables.createTable(table);
    appendKeys(table, {'C', 'A', 'B'});
    // The cursor is put on the last record, so that its return to the first one must be the work
    // of the sort.
    tables.seekRecord(table, 3);
    tables.cursorMoved = false;
    tables.sortTable(table);
    EXPECT_EQ(table.tableFlags, TableDescriptor::Sorted);
    EXPECT_EQ(table.cursor, (TableCursor{0, 2}));
    // The sort moves the cursor without reporting it: the flag stays as the caller left it.
    EXPECT_FALSE(tables.cursorMoved);
    EXPECT_EQ(tables.nextRecord(table)[0], 'A');
}

TEST_F(RecordSortTest, SeventyThousandRecordsSortedAndReadBackInOrder) {
    // More than 16 bits can count, so record numbers or counts cut to a word would show up as a
    // wrong order or lost records.
    const std::uint32_t count = 70000;
    RecordTable table(test::fileEntrySize, 18);
    tables.createTable(table);
    // A key at the front, big-endian so that the default comparison orders it as a number, and
    // the same key little-endian at bytes 12-15 for a comparison of the caller's.
    for (std::uint32_t i = 0; i < count; ++i) {
        // 40503 and 70000 have no common factor, so the keys are the numbers 0 to 69999, once
        // each, in a scattered order. The expected result is then simply the sequence of numbers.
        std::uint32_t key = static_cast<std::uint32_t>(std::uint64_t{i} * 40503 % count);
        std::vector<std::uint8_t> record(24, ' ');
        for (int b = 0; b < 4; ++b) {
            record[b] = static_cast<std::uint8_t>(key >> (24 - 8 * b));
            record[12 + b] = static_cast<std::uint8_t>(key >> (8 * b));
        }
        tables.appendRecord(table, record);
    }
    ASSERT_EQ(table.recordCount, count);
    // Rounded up: 70194 / 195 gives 359 blocks, the last one not full.
    ASSERT_EQ(table.blocks().size(), (count + 194) / 195);
    // Reads the four bytes from the most significant down, that one being at from + 3 * step.
    // Called with 3 and -1 it reads a big-endian number at bytes 0-3, with 12 and 1 a
    // little-endian one at bytes 12-15.
    auto keyAt = [](std::span<const std::uint8_t> record, int from, int step) {
        std::uint32_t key = 0;
        for (int b = 3; b >= 0; --b)
            key = key << 8 | record[from + step * b];
        return key;
    };
    // Reads from the cursor to the end and does not seek first, so it also depends on the sort
    // having set the cursor to the first record.
    auto readKeys = [&](int from, int step) {
        std::vector<std::uint32_t> keys;
        for (std::span<std::uint8_t> record = tables.nextRecord(table); !record.empty();
             record = tables.nextRecord(table))
            keys.push_back(keyAt(record, from, step));
        return keys;
    };
    std::vector<std::uint32_t> ascending(count);
    for (std::uint32_t i = 0; i < count; ++i)
        ascending[i] = i;

    tables.sortTable(table);
    EXPECT_EQ(readKeys(3, -1), ascending);

    tables.sortTable(table, SortOrder::Descending,
                     [&](const std::uint8_t* a, const std::uint8_t* b) {
                         // The comparison itself is ascending and the sort order turns it round.
                         // The keys are unsigned, so the result is chosen by comparing them; a
                         // difference would wrap below zero.
                         std::uint32_t x = keyAt({a, 24}, 12, 1), y = keyAt({b, 24}, 12, 1);
                         return x < y ? -1 : x > y ? 1 : 0;
                     });
    std::vector<std::uint32_t> descending(ascending.rbegin(), ascending.rend());
    EXPECT_EQ(readKeys(12, 1), descending);
    // The last record in descending order has to be the one with key 0.
    ASSERT_TRUE(tables.seekRecord(table, count));
    EXPECT_EQ(keyAt(tables.nextRecord(table), 12, 1), 0u);
    EXPECT_FALSE(tables.exchanged());
}

TEST_F(RecordSortTest, GapsShrinkByAQuarterAndOne) {
    RecordTable table(test::fileEntrySize, 18);
    tables.createTable(table);
    std::vector<std::uint8_t> keys;
    // Keys 99 down to 0, the exact reverse of the wanted order.
    for (std::uint8_t key = 0; key < 100; ++key)
        keys.push_back(static_cast<std::uint8_t>(99 - key));
    appendKeys(table, keys);
    std::vector<Pass> passes = sortNotingPasses(table);
    std::vector<std::uint32_t> gaps;
    for (const Pass& pass : passes) {
        gaps.push_back(pass.gap);
        EXPECT_TRUE(pass.wholePass) << "gap " << pass.gap;
    }
    // The first gap is half the count, and each next one is gap - (gap / 4 + 1): 50 - 13 = 37, 37
    // - 10 = 27, 27 - 7 = 20, down to 3 - 1 = 2. The following gap of 1 is not noted as a pass.
    EXPECT_EQ(gaps, (std::vector<std::uint32_t>{50, 37, 27, 20, 14, 10, 7, 5, 3, 2}));
    tables.seekRecord(table, 1);
    for (std::uint8_t key = 0; key < 100; ++key)
        ASSERT_EQ(tables.nextRecord(table)[0], key);
}

// The comb sort as a plain array does it, gap-1 passes repeated until one exchanges nothing.
void referenceCombSort(std::vector<std::array<std::uint8_t, 2>>& records, bool descending) {
    const std::size_t n = records.size();
    if (n <= 1) return;
    // Not cleared between the larger gaps, so an exchange made there costs at most one additional
    // gap 1 pass. That pass cannot change the order of sorted records.
    bool exchanged = false;
    std::size_t gap = n / 2;
    for (;;) {
        for (std::size_t i = 0; i + gap < n; ++i) {
            int difference = int{records[i][0]} - int{records[i + gap][0]};
            // Both tests are strict: records with equal keys stay where they are in either
            // direction, and the loop can come to an end.
            if (descending ? difference < 0 : difference > 0) {
                std::swap(records[i], records[i + gap]);
                exchanged = true;
            }
        }
        // A gap of 2 becomes 1 and no larger gap falls below 1, so the gap 1 stage is always
        // reached.
        if (gap > 1)
            gap -= gap / 4 + 1;
        else if (exchanged)
            exchanged = false;
        else
            break;
    }
}

TEST_F(RecordSortTest, EndsExactlyAsRepeatedGapOnePassesWouldEvenAmongEqualKeys) {
    // The comparison looks at the first byte only; the second byte tells equal records apart,
    // so any difference in how equal records end up shows.
    for (std::uint32_t count : {2u, 3u, 57u, 196u, 5000u}) {
        // The comb sort may reorder equal records, so matching the reference is a stricter demand
        // than being sorted. Counts 2 and 3 start at gap 1 at once, and 196 is the first count
        // that needs a second block.
        for (bool descending : {false, true}) {
            RecordTable table(test::fileEntrySize, 18);
            tables.createTable(table);
            std::vector<std::array<std::uint8_t, 2>> reference;
            std::uint32_t seed = 12345 + count;
            for (std::uint32_t i = 0; i < count; ++i) {
                seed = seed * 1103515245u + 12345u;
                // Seven different keys, 'A' to 'G', so the larger tables are full of equal ones.
                // The second byte repeats after 251 records.
                std::array<std::uint8_t, 2> key{static_cast<std::uint8_t>('A' + (seed >> 16) % 7),
                                                static_cast<std::uint8_t>(i % 251)};
                reference.push_back(key);
                std::vector<std::uint8_t> record(table.recordSize, ' ');
                record[0] = key[0];
                record[1] = key[1];
                tables.appendRecord(table, record);
            }
            referenceCombSort(reference, descending);
            tables.sortTable(
                table, descending ? SortOrder::Descending : SortOrder::Ascending,
                [](const std::uint8_t* a, const std::uint8_t* b) { return int{a[0]} - int{b[0]}; });
            EXPECT_FALSE(tables.exchanged());
            for (std::uint32_t i = 0; i < count; ++i) {
                std::span<std::uint8_t> record = tables.nextRecord(table);
                ASSERT_EQ(record[0], reference[i][0]) << count << " records, at " << i;
                ASSERT_EQ(record[1], reference[i][1]) << count << " records, at " << i;
            }
            tables.freeTable(table);
        }
    }
}

TEST_F(RecordSortTest, PassesReachRecordsAcrossBlocks) {
    RecordTable table(test::fileEntrySize, 18);
    tables.createTable(table);
    std::vector<std::uint8_t> keys;
    // 37 and 200 have no common factor, so each key from 0 to 199 occurs five times.
    for (std::uint32_t i = 0; i < 1000; ++i)
        keys.push_back(static_cast<std::uint8_t>(i * 37 % 200));
    appendKeys(table, keys);
    std::vector<Pass> passes = sortNotingPasses(table);
    ASSERT_FALSE(passes.empty());
    // The gap of 500 is larger than a block's 195 records, so both records of a pair in this pass
    // lie in different blocks.
    EXPECT_EQ(passes.front().gap, 500u);
    EXPECT_EQ(passes.back().gap, 2u);
    for (std::size_t i = 0; i < passes.size(); ++i)
        EXPECT_TRUE(passes[i].wholePass) << "pass " << i << ", gap " << passes[i].gap;
    std::vector<std::uint8_t> sorted;
    for (std::span<std::uint8_t> record = tables.nextRecord(table); !record.empty();
         record = tables.nextRecord(table))
        sorted.push_back(record[0]);
    std::vector<std::uint8_t> expected = keys;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
}

TEST_F(RecordSortTest, EqualRecordsAreNeverExchanged) {
    RecordTable table(test::directoryEntrySize, 10);
    tables.createTable(table);
    // 130 records of 80 bytes take three blocks, 58 to a block.
    appendNumbered(table, 1, 130);
    tables.seekRecord(table, 1);
    std::vector<std::string> before = readAll(table);
    // Every record has the same leading 'R': to this comparison they are all equal.
    auto leadingByte = [](const std::uint8_t* a, const std::uint8_t* b) {
        return int{a[0]} - int{b[0]};
    };
    // An exchange on a result of 0 would show in one of the two directions as a changed order of
    // the record numbers.
    for (SortOrder order : {SortOrder::Ascending, SortOrder::Descending}) {
        tables.sortTable(table, order, leadingByte);
        EXPECT_EQ(readAll(table), before);
    }
}

} // namespace
} // namespace snt
