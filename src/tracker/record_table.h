#pragma once
// Record tables: growable sequences of fixed-size records in a chain of 4,800-byte DOS memory
// blocks. Every list of the program (directories, files, tracker files) is one of them.
//
// A block (300 paragraphs) starts with a little-endian link word naming the segment of the next
// block of the same table (0 in the last one), then holds the records back to back, then the end
// marker FF FF right after its last record. A record goes into a block only while its offset plus
// the record size stays below 4,700, so every block but the last holds exactly
// recordsPerBlock() records: 195 file entries, 58 directory entries, 80 tracker list lines.
//
// Beside the chain each table keeps the list of its blocks in chain order (segment and bytes; the
// blocks never move), so that a record number and its place convert into each other by
// arithmetic: seeking, the record number under a cursor and the sort reach any record at once.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "shell/platform/dos.h"

namespace snt {

// The notices of the faults a table stops the program with (RecordTables::StopHandler shows them).
// DOS refusing memory is told with the same notice wherever it happens.
namespace stop_notice {
inline constexpr std::uint16_t memoryError = 41;       // DOS refused a memory block
inline constexpr std::uint16_t tableCreatedTwice = 42; // a record table made while it exists
inline constexpr std::uint16_t tableNotFreed = 43;     // no table to free, or memory not taken back
inline constexpr std::uint16_t tableNotOpen = 46; // a record added to a table that is not there
} // namespace stop_notice

inline constexpr std::uint16_t recordBlockParagraphs = 300;
inline constexpr std::size_t recordBlockSize = recordBlockParagraphs * 16; // 4,800 bytes
// The offset of the first record of a block, right behind the link word.
inline constexpr std::uint16_t firstRecordOffset = 2;
// A record whose offset plus size reaches this goes into a new block.
inline constexpr std::size_t recordBlockLimit = 4700;

// Names a block of a table by its place in the table's chain, not by its segment, so that the
// record number under a cursor is a multiplication away.
inline constexpr std::uint32_t noBlock = 0xFFFFFFFF;

struct TableCursor {
    std::uint32_t block = noBlock; // place of the block in its table's chain, 0 for the first
    std::uint16_t offset = 0;      // byte offset inside the block

    bool none() const { return block == noBlock; }
    bool operator==(const TableCursor&) const = default;
};

// One block of a table: its DOS segment and its bytes.
struct RecordBlock {
    std::uint16_t segment = 0;
    std::uint8_t* bytes = nullptr;
};

// The descriptor of a table, fields in their order. A table list shows a table straight from it,
// which is why it carries the view fields.
struct TableDescriptor {
    static constexpr std::uint8_t Sorted = 0x01; // bit 0 of tableFlags

    std::uint8_t recordSize = 0;  // bytes per record, at least 1, fixed per table
    std::uint8_t tableFlags = 0;  // Sorted, set by sortTable and cleared by every append
    std::uint16_t firstBlock = 0; // segment of the first block; 0 while the table does not exist
    TableCursor cursor;           // the next record to read, and where the next append writes
    // Records appended since createTable. 32 bits: a drive holds far more than 65,535 files.
    std::uint32_t recordCount = 0;
    std::uint16_t rowsPerPage = 0; // rows a table list shows of this table

    // The view fields, set by the table list; the table operations leave them alone (except that
    // restoreTableState reads topRecord).
    std::array<std::uint16_t, 2> columnWords{}; // kept at 0: the list shows one column
    std::uint16_t firstRowVideoOffset = 0;
    std::uint16_t lastRowVideoOffset = 0;
    std::uint16_t trailingWord = 0; // kept at 0
    TableCursor topRecord;          // the record shown in the list's first row
};

class RecordTable : public TableDescriptor {
public:
    RecordTable(std::uint8_t size, std::uint16_t rows) {
        recordSize = size;
        rowsPerPage = rows;
    }
    // A table owns its blocks; a copy would give them back twice.
    RecordTable(const RecordTable&) = delete;
    RecordTable& operator=(const RecordTable&) = delete;

    bool exists() const { return !cursor.none(); }

    // Records a full block holds (every block but the last is full).
    std::uint32_t recordsPerBlock() const {
        return static_cast<std::uint32_t>((recordBlockLimit - 1 - firstRecordOffset) /
                                          std::max<std::size_t>(recordSize, 1));
    }

    // The 1-based number of the record the cursor stands on, which nextRecord hands out next;
    // recordCount + 1 at the end of the table; 0 for a cursor of no block.
    std::uint32_t recordNumberAt(TableCursor at) const;
    // The place of record n (n = 0 counts as 1): on the record itself, or at the end of the table
    // for n = recordCount + 1. None when the table does not exist or n lies further out.
    std::optional<TableCursor> cursorAtRecord(std::uint32_t n) const;

    // The blocks in chain order, for those who look at the bytes themselves.
    std::span<const RecordBlock> blocks() const { return blocks_; }
    // Record `index` (counted from 0) where it lies in its block; nullptr past the records.
    const std::uint8_t* recordAt(std::uint32_t index) const {
        const std::uint32_t perBlock = recordsPerBlock();
        if (index >= recordCount || index / perBlock >= blocks_.size()) return nullptr;
        return blocks_[index / perBlock].bytes + firstRecordOffset +
               std::size_t{index % perBlock} * recordSize;
    }

private:
    friend class RecordTables;

    std::vector<RecordBlock> blocks_;
};

enum class SortOrder : std::uint8_t { Ascending, Descending };
enum class CursorSlot : std::uint8_t { A = 0, B = 1 };

// The selection of the table lists, one set for the whole form engine; saved with a table by
// saveTableState.
struct TableListSelection {
    std::uint16_t highlightRowIndex = 0; // counted from the page's first row
    bool pickReturnRowSet = false;
    std::uint16_t pickReturnRow = 0; // video offset of the row a pick ended on
    // The 1-based number of the record under the highlight; as wide as a record count.
    std::uint32_t selectedRecordNumber = 0;
};

// The default record comparison: unsigned bytes from the first on, over the whole record.
// Numbers inside a record therefore compare low byte first.
inline int compareRecordBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
    return std::memcmp(a, b, size);
}

// The state shared by all tables, and the operations on them. One per program.
class RecordTables {
public:
    // Shows the notice screen and ends the program; it must not return.
    using StopHandler = std::function<void(std::uint16_t noticeScreenId)>;

    RecordTables(Dos& dos, StopHandler stop) : dos_(dos), stop_(std::move(stop)) {}
    RecordTables(const RecordTables&) = delete;
    RecordTables& operator=(const RecordTables&) = delete;

    // Set by seekRecord, nextRecord, findFirst and findNext when they move the cursor; a table
    // list that opens starts its page at the cursor when it is set, and clears it.
    bool cursorMoved = false;
    // Set by every exchange of sortTable, cleared only at gap 1.
    bool exchanged() const { return exchanged_; }

    void createTable(RecordTable& table);
    void freeTable(RecordTable& table);
    // One record from a text up to its first zero byte: at most recordSize bytes of it, spaces
    // for the rest.
    void appendText(RecordTable& table, std::string_view text);
    // One record of exactly recordSize bytes as they are. A shorter span is filled up with zeros.
    void appendRecord(RecordTable& table, std::span<const std::uint8_t> record);

    // Puts the cursor on record n (0 and 1 both mean the first), so that nextRecord hands out
    // record n. Found also for n = recordCount + 1, the cursor then at the end.
    bool seekRecord(RecordTable& table, std::uint32_t n);
    // The record at the cursor, in place, the cursor moved past it; empty at the end.
    std::span<std::uint8_t> nextRecord(RecordTable& table);
    // The same walk, copying recordSize bytes into the buffer; false at the end.
    bool copyNextRecord(RecordTable& table, std::span<std::uint8_t> buffer);
    // The first record whose bytes at fieldOffset equal the key: its 1-based number, the cursor
    // on it. Not found: the cursor on the first record.
    std::optional<std::uint32_t> findFirst(RecordTable& table, std::size_t fieldOffset,
                                           std::span<const std::uint8_t> key);
    // The next matching record from the cursor on, in place, the cursor just after it. Not
    // found: the cursor stays.
    std::span<std::uint8_t> findNext(RecordTable& table, std::size_t fieldOffset,
                                     std::span<const std::uint8_t> key);

    void sortTable(RecordTable& table, SortOrder order = SortOrder::Ascending);
    // With the caller's comparison: compare(a, b) is below, equal to or above 0 as record a comes
    // before, with or after record b.
    template <class Compare> void sortTable(RecordTable& table, SortOrder order, Compare compare);

    void saveCursor(const RecordTable& table, CursorSlot slot);
    void restoreCursor(RecordTable& table, CursorSlot slot);

    // Saves the descriptor, the list selection and the pickInPlace option, then sets the
    // highlight row index to 0 and switches pickInPlace off.
    void saveTableState(const RecordTable& table, TableListSelection& selection, bool& pickInPlace);
    // Copies them back; then the cursor goes to topRecord when it is set.
    void restoreTableState(RecordTable& table, TableListSelection& selection, bool& pickInPlace);

private:
    struct SavedState {
        TableDescriptor descriptor;
        TableListSelection selection;
        bool pickInPlace = false;
    };

    [[noreturn]] void stop(std::uint16_t box);
    RecordBlock takeBlock();
    std::uint8_t* appendPlace(RecordTable& table);
    // The record at `at`, stepping over end markers into following blocks; `at` moves onto it.
    std::uint8_t* recordFrom(const RecordTable& table, TableCursor& at) const;

    Dos& dos_;
    StopHandler stop_;
    std::array<TableCursor, 2> slots_{};
    std::optional<SavedState> saved_; // nothing to restore before the first save
    bool exchanged_ = false;
};

// The comb sort. Record i and record i + gap are compared for every i of a pass; the gap starts
// at n div 2 and shrinks by gap div 4 + 1 down to 1, where passes repeat until one exchanges
// nothing. Equal records are never exchanged. Records are reached block by block through the
// table's block list, so every access is direct.
//
// The passes at gap 1 are a bubble sort, which on clustered names (a million files, many of
// them alike) can take thousands of passes. Since bubble passes never move a record past an
// equal one, running them until nothing moves gives exactly the stable sort of the order the
// larger gaps left; that order is made here by a stable merge sort of the record places and one
// cycle-following move of the records, so the table ends exactly as the passes would leave it.
template <class Compare>
void RecordTables::sortTable(RecordTable& table, SortOrder order, Compare compare) {
    table.tableFlags |= TableDescriptor::Sorted;
    if (!table.exists()) return; // no first record to put the cursor on
    const std::size_t size = table.recordSize;
    const std::uint32_t perBlock = table.recordsPerBlock();
    const std::vector<RecordBlock>& blocks = table.blocks_;
    // Never beyond the blocks the table holds, whatever its count says.
    const std::uint32_t n = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(table.recordCount, std::uint64_t{perBlock} * blocks.size()));

    struct Place {
        std::uint32_t block;
        std::uint32_t slot;
        std::uint8_t* record;
    };
    auto placeOf = [&](std::uint32_t index) {
        Place place{index / perBlock, index % perBlock, nullptr};
        place.record = blocks[place.block].bytes + firstRecordOffset + place.slot * size;
        return place;
    };
    auto step = [&](Place& place) {
        if (++place.slot == perBlock) {
            place.slot = 0;
            ++place.block;
            // The block after the last is never entered: the pass ends before.
            if (place.block < blocks.size())
                place.record = blocks[place.block].bytes + firstRecordOffset;
        } else {
            place.record += size;
        }
    };
    std::array<std::uint8_t, 256> aside{};
    auto pass = [&](std::uint32_t gap) {
        Place low = placeOf(0);
        Place high = placeOf(gap);
        for (std::uint32_t i = 0; i + gap < n; ++i) {
            int difference = compare(low.record, high.record);
            if (order == SortOrder::Ascending ? difference > 0 : difference < 0) {
                std::memcpy(aside.data(), low.record, size);
                std::memcpy(low.record, high.record, size);
                std::memcpy(high.record, aside.data(), size);
                exchanged_ = true;
            }
            step(low);
            step(high);
        }
    };

    auto finishAtGapOne = [&] {
        std::vector<std::uint8_t*> records(n);
        Place place = placeOf(0);
        for (std::uint32_t i = 0; i < n; ++i, step(place))
            records[i] = place.record;
        std::vector<std::uint32_t> newOrder(n);
        for (std::uint32_t i = 0; i < n; ++i)
            newOrder[i] = i;
        std::stable_sort(newOrder.begin(), newOrder.end(), [&](std::uint32_t a, std::uint32_t b) {
            int difference = compare(records[a], records[b]);
            return order == SortOrder::Ascending ? difference < 0 : difference > 0;
        });
        // Place i receives the record now at newOrder[i]; each cycle needs one record aside.
        std::vector<bool> placed(n, false);
        for (std::uint32_t start = 0; start < n; ++start) {
            if (placed[start] || newOrder[start] == start) continue;
            std::memcpy(aside.data(), records[start], size);
            std::uint32_t at = start;
            while (newOrder[at] != start) {
                std::memcpy(records[at], records[newOrder[at]], size);
                placed[at] = true;
                at = newOrder[at];
            }
            std::memcpy(records[at], aside.data(), size);
            placed[at] = true;
        }
    };

    if (n > 1) {
        for (std::uint32_t gap = n / 2; gap > 1; gap -= gap / 4 + 1)
            pass(gap);
        finishAtGapOne();
        exchanged_ = false;
    }
    table.cursor = TableCursor{0, firstRecordOffset};
}

} // namespace snt
