/*
 * Checks the radix sort of record tables against the comb sort, whose result is taken as the
 * expected one. The fixture puts the same records into one comb-sorted table and then into a fresh
 * table for each thread count, and compares what is read back from both. File and directory
 * entries come from generators with fixed seeds, so a failure can be repeated. One further test
 * states the order of the number field directly, because there it differs from a plain byte
 * comparison.
 */
#include <gtest/gtest.h>

#include <random>

#include "tracker/record_radix_sort.h"
#include "tracker/table_fixture.h"
#include "tracker/tracker_entry.h"

namespace snt {
namespace {

class RadixSortTest : public test::TableTest {
protected:
    using Records = std::vector<std::vector<std::uint8_t>>;

    // The records sorted by the comb sort of the record tables with `compare`, and by the radix
    // sort with every thread count asked for; each result as the table's records in order.
    template <class Compare>
    void expectSameAsCombSort(const Records& records, std::uint8_t size,
                              std::span<const std::uint8_t> keyOrder, Compare compare) {
        RecordTable comb{size, 10};
        tables.createTable(comb);
        for (const auto& record : records)
            tables.appendRecord(comb, record);
        // The comb sort is not stable, so comparing the two results is fair only while records
        // that compare equal are also identical byte for byte. Keep that in mind when adding test
        // records.
        tables.sortTable(comb, SortOrder::Ascending, compare);
        const std::vector<std::string> expected = readAll(comb);
        tables.freeTable(comb);
        for (unsigned threads : {1u, 4u, 0u}) {
            RecordTable radix{size, 10};
            tables.createTable(radix);
            for (const auto& record : records)
                tables.appendRecord(radix, record);
            radixSortTable(radix, keyOrder, threads);
            EXPECT_TRUE(radix.tableFlags & TableDescriptor::Sorted);
            // readAll starts at the cursor, so the sort must have put it back on the first record,
            // at offset 2 behind the block's link word.
            EXPECT_EQ(radix.cursor, (TableCursor{0, 2}));
            EXPECT_EQ(readAll(radix), expected)
                << records.size() << " records, " << threads << " threads";
            tables.freeTable(radix);
        }
    }

    // File entries as a scan finds them: a few names shared by many directories, names alike
    // in their first characters, and whole duplicates.
    static Records fileEntries(std::size_t count, std::uint32_t seed) {
        std::mt19937 random(seed);
        static const char* const names[] = {"__INIT__.PY", "MAKEFILE",    "README",   "README.MD",
                                            "INDEX.HTML",  "A",           "AB",       "ABC.TXT",
                                            "LIBC.SO",     "LIBC~1A2.SO", "Z~9ZZZ.H", "COPYING"};
        Records records;
        for (std::size_t i = 0; i < count; ++i) {
            std::vector<std::uint8_t> record(24, ' ');
            std::string name = names[random() % std::size(names)];
            if (random() % 3 == 0) name = "F" + std::to_string(random() % 5000) + ".C";
            std::copy(name.begin(), name.end(), record.begin());
            // The cast keeps the low 16 bits: 65536 to 69999 wrap to 0 to 4463, and the field can
            // take its whole range.
            writeLe16(record.data() + 12, static_cast<std::uint16_t>(random() % 70000));
            for (std::size_t b = 14; b < 23; ++b)
                record[b] = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : 0x20);
            records.push_back(record);
            if (random() % 10 == 0) records.push_back(record);
        }
        return records;
    }
};

TEST_F(RadixSortTest, FileEntriesComeOutExactlyAsTheCombSortLeavesThem) {
    auto byFileEntryOrder = [](const std::uint8_t* a, const std::uint8_t* b) {
        return compareFileEntries(a, b);
    };
    // The generator adds its duplicates on top of the count, so a table may hold more records than
    // the number given here.
    for (std::size_t count : {0, 1, 2, 31, 33, 195, 196, 5000})
        expectSameAsCombSort(fileEntries(count, static_cast<std::uint32_t>(count)), 24,
                             fileEntryKeyOrder, byFileEntryOrder);
    // Large enough for the threads: buckets are handed between them.
    expectSameAsCombSort(fileEntries(150000, 7), 24, fileEntryKeyOrder, byFileEntryOrder);
}

TEST_F(RadixSortTest, APositionIsANumberSo2ComesBefore256) {
    std::vector<std::uint8_t> at256(24, ' '), at2(24, ' ');
    for (auto* record : {&at256, &at2})
        std::copy_n("SAME.TXT", 8, record->begin());
    writeLe16(at256.data() + 12, 256); // bytes 00 01: bytewise it would come first
    writeLe16(at2.data() + 12, 2);
    RecordTable table{24, 18};
    tables.createTable(table);
    tables.appendRecord(table, at256);
    tables.appendRecord(table, at2);
    radixSortTable(table, fileEntryKeyOrder);
    EXPECT_EQ(readAll(table), (std::vector<std::string>{test::textOf(at2), test::textOf(at256)}));
    tables.freeTable(table);
}

TEST_F(RadixSortTest, DirectoryEntriesComeOutInPathOrderAsTheDefaultComparisonPutsThem) {
    std::mt19937 random(3);
    Records records;
    const std::string parts[] = {"\\A", "\\B", "\\USR", "\\SHARE", "\\DOC", "\\X~1Z"};
    for (int i = 0; i < 4000; ++i) {
        std::string path = "C:";
        // One to nine parts: the longest possible path has 2 + 9 * 6 + 1 = 57 characters, so the
        // limit of 60 below cuts nothing.
        for (int depth = static_cast<int>(random() % 9); depth >= 0; --depth)
            path += parts[random() % std::size(parts)];
        path += "\\";
        std::vector<std::uint8_t> record(80, ' ');
        std::copy_n(path.begin(), std::min<std::size_t>(path.size(), 60), record.begin());
        // The number differs in each record, which gives equal paths one right order. It counts
        // low byte first here, so 256 (00 01) comes before 2 (02 00), unlike the position in a
        // file entry.
        writeLe16(record.data() + 66, static_cast<std::uint16_t>(i + 2));
        records.push_back(record);
    }
    expectSameAsCombSort(
        records, 80, directoryEntryKeyOrder,
        [](const std::uint8_t* a, const std::uint8_t* b) { return compareRecordBytes(a, b, 80); });
}

} // namespace
} // namespace snt
