#pragma once
// Record tables on a fresh DOS layer. A guard failure ends the process with the notice box as
// its exit code, so that a death test can tell the boxes apart.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/dos_fixture.h"
#include "tracker/record_table.h"

namespace snt::test {

inline constexpr std::uint8_t fileEntrySize = 24;
inline constexpr std::uint8_t directoryEntrySize = 80;
inline constexpr std::uint8_t trackerListEntrySize = 58;

inline std::uint16_t wordAt(const std::uint8_t* bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

inline std::string textOf(std::span<const std::uint8_t> record) {
    return std::string(record.begin(), record.end());
}

// A record of `size` bytes naming its number: "R" and eight digits, then filler bytes that
// depend on the number too, so that a record in the wrong place shows.
inline std::vector<std::uint8_t> numberedRecord(std::uint32_t number, std::uint8_t size) {
    char head[16];
    std::snprintf(head, sizeof head, "R%08u", number);
    std::vector<std::uint8_t> record(size);
    for (std::size_t i = 0; i < size; ++i)
        record[i] = i < 9 ? static_cast<std::uint8_t>(head[i])
                          : static_cast<std::uint8_t>((number * 7 + i) % 251);
    return record;
}

class TableTest : public ::testing::Test {
protected:
    std::unique_ptr<Dos> dos = makeDos({}, "/");
    RecordTables tables{*dos, [](std::uint16_t box) { std::_Exit(box); }};

    void appendNumbered(RecordTable& table, std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t number = from; number <= to; ++number)
            tables.appendRecord(table, numberedRecord(number, table.recordSize));
    }
    // Every record from the cursor on, as text.
    std::vector<std::string> readAll(RecordTable& table) {
        std::vector<std::string> records;
        for (std::span<std::uint8_t> record = tables.nextRecord(table); !record.empty();
             record = tables.nextRecord(table))
            records.push_back(textOf(record));
        return records;
    }
};

} // namespace snt::test
