#pragma once
// The fast sort of the scan's two tables. Both of their orders are total: the whole record
// decides, so two records that compare equal are the same bytes, and every correct sort leaves
// exactly the same table. That allows a sort that does not follow the comb sort's exchanges: an
// in-place most-significant-digit radix sort (American flag sort) on the record bytes where they
// lie in their blocks, with no memory beyond a few counters. The buckets of a large table are
// sorted on several threads, each thread on buckets of its own.
//
// The order is given as the record's byte offsets in the order they decide: records compare as
// the unsigned bytes at these offsets, the first difference deciding. The offsets name every byte
// of the record once.

#include <array>
#include <cstdint>
#include <span>

namespace snt {

class RecordTable;

// FileEntry order: the name, the directory position as a 16-bit number (high byte first), then
// attribute, time, date and size bytewise. The same order as compareFileEntries.
inline constexpr std::array<std::uint8_t, 24> fileEntryKeyOrder{
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};

// Directory order: the whole 80-byte record bytewise.
inline constexpr std::array<std::uint8_t, 80> directoryEntryKeyOrder = [] {
    std::array<std::uint8_t, 80> order{};
    for (std::uint8_t i = 0; i < 80; ++i)
        order[i] = i;
    return order;
}();

// Sorts the table ascending in the order of `keyOrder` (one offset per record byte), sets its
// Sorted flag and puts its cursor on the first record, as sortTable does. `threads` 0 lets the
// sort choose (one thread for small tables, for large ones as many as the processors the process
// may use, at most eight).
void radixSortTable(RecordTable& table, std::span<const std::uint8_t> keyOrder,
                    unsigned threads = 0);

} // namespace snt
