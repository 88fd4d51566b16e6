#include "tracker/record_table.h"

#include <cstdlib>

#include "shell/platform/little_endian.h"

namespace snt {

namespace {

void writeEndMarker(std::uint8_t* at) {
    at[0] = 0xFF;
    at[1] = 0xFF;
}

bool isEndMarker(const std::uint8_t* at) {
    return at[0] == 0xFF && at[1] == 0xFF;
}

bool keyMatches(const std::uint8_t* record, std::size_t recordSize, std::size_t fieldOffset,
                std::span<const std::uint8_t> key) {
    // A field that does not lie inside the record matches nothing.
    if (fieldOffset > recordSize || key.size() > recordSize - fieldOffset) return false;
    return key.empty() || std::memcmp(record + fieldOffset, key.data(), key.size()) == 0;
}

} // namespace

// --- places and numbers ---------------------------------------------------------------------

std::uint32_t RecordTable::recordNumberAt(TableCursor at) const {
    if (at.none()) return 0;
    std::uint32_t inBlock =
        at.offset < firstRecordOffset
            ? 0
            : (at.offset - firstRecordOffset) / std::max<std::uint32_t>(recordSize, 1);
    return at.block * recordsPerBlock() + inBlock + 1;
}

std::optional<TableCursor> RecordTable::cursorAtRecord(std::uint32_t n) const {
    if (!exists() || blocks_.empty()) return std::nullopt;
    std::uint32_t index = n <= 1 ? 0 : n - 1; // records before record n
    if (index > recordCount) return std::nullopt;
    if (index == 0) return TableCursor{0, firstRecordOffset};
    const std::uint32_t perBlock = recordsPerBlock();
    if (index < recordCount)
        return TableCursor{
            index / perBlock,
            static_cast<std::uint16_t>(firstRecordOffset + index % perBlock * recordSize)};
    // The end: right behind the last record, in the last block, where its end marker is.
    std::uint32_t last = index - 1;
    return TableCursor{
        last / perBlock,
        static_cast<std::uint16_t>(firstRecordOffset + (last % perBlock + 1) * recordSize)};
}

// --- blocks ---------------------------------------------------------------------------------

void RecordTables::stop(std::uint16_t box) {
    stop_(box);
    std::abort(); // the handler ends the program; it never comes back here
}

RecordBlock RecordTables::takeBlock() {
    DosResult<std::uint16_t> segment = dos_.allocateMemory(recordBlockParagraphs);
    if (!segment.ok()) stop(stop_notice::memoryError);
    std::uint8_t* bytes = dos_.memoryAt(segment.value);
    if (bytes == nullptr) stop(stop_notice::memoryError);
    writeLe16(bytes, 0);
    return RecordBlock{segment.value, bytes};
}

void RecordTables::createTable(RecordTable& table) {
    if (table.exists()) stop(stop_notice::tableCreatedTwice);
    RecordBlock block = takeBlock();
    writeEndMarker(block.bytes + firstRecordOffset);
    table.blocks_.assign(1, block);
    table.firstBlock = block.segment;
    table.cursor = TableCursor{0, firstRecordOffset};
    table.recordCount = 0;
}

void RecordTables::freeTable(RecordTable& table) {
    if (table.firstBlock == 0) stop(stop_notice::tableNotFreed);
    // The block list holds the chain in its order, so the blocks go back without reading the
    // links; a block the system does not take back is fatal as well.
    for (const RecordBlock& block : table.blocks_)
        if (!dos_.freeMemory(block.segment).ok()) stop(stop_notice::tableNotFreed);
    table.blocks_.clear();
    table.firstBlock = 0;
    table.cursor = TableCursor{};
    table.recordCount = 0;
}

// --- appending ------------------------------------------------------------------------------

// Where the next record goes: at the cursor, or at the start of a new block when it would not
// fit below 4,700. Counts it and clears Sorted.
std::uint8_t* RecordTables::appendPlace(RecordTable& table) {
    // A cursor outside the table's blocks (restored from a slot of another table) is treated as
    // no table at all: there is nowhere to write.
    if (!table.exists() || table.cursor.block >= table.blocks_.size() ||
        table.cursor.offset < firstRecordOffset)
        stop(stop_notice::tableNotOpen);
    TableCursor& cursor = table.cursor;
    if (cursor.offset + std::size_t{table.recordSize} >= recordBlockLimit) {
        RecordBlock block = takeBlock();
        std::uint8_t* current = table.blocks_[cursor.block].bytes;
        writeLe16(current, block.segment);
        writeEndMarker(current + cursor.offset);
        table.blocks_.push_back(block);
        cursor =
            TableCursor{static_cast<std::uint32_t>(table.blocks_.size() - 1), firstRecordOffset};
    }
    std::uint8_t* record = table.blocks_[cursor.block].bytes + cursor.offset;
    writeEndMarker(record + table.recordSize);
    cursor.offset = static_cast<std::uint16_t>(cursor.offset + table.recordSize);
    ++table.recordCount;
    table.tableFlags &= static_cast<std::uint8_t>(~TableDescriptor::Sorted);
    return record;
}

void RecordTables::appendText(RecordTable& table, std::string_view text) {
    std::uint8_t* record = appendPlace(table);
    std::size_t length = std::min<std::size_t>(text.find('\0'), text.size());
    length = std::min<std::size_t>(length, table.recordSize);
    std::memcpy(record, text.data(), length);
    std::memset(record + length, ' ', table.recordSize - length);
}

void RecordTables::appendRecord(RecordTable& table, std::span<const std::uint8_t> bytes) {
    std::uint8_t* record = appendPlace(table);
    std::size_t length = std::min<std::size_t>(bytes.size(), table.recordSize);
    std::memcpy(record, bytes.data(), length);
    std::memset(record + length, 0, table.recordSize - length);
}

// --- reading --------------------------------------------------------------------------------

std::uint8_t* RecordTables::recordFrom(const RecordTable& table, TableCursor& at) const {
    TableCursor place = at;
    while (place.block < table.blocks_.size() && place.offset + std::size_t{2} <= recordBlockSize) {
        std::uint8_t* bytes = table.blocks_[place.block].bytes;
        if (isEndMarker(bytes + place.offset)) {
            place = TableCursor{place.block + 1, firstRecordOffset};
            continue;
        }
        if (place.offset < firstRecordOffset ||
            place.offset + std::size_t{table.recordSize} > recordBlockSize)
            break;
        at = place;
        return bytes + place.offset;
    }
    return nullptr; // the end: `at` stays where it was
}

// The cursor goes onto record n itself, also when it is the first of a block (not onto the end
// marker of the block before, which nextRecord would step over all the same). A table that does
// not exist has nothing to seek, as it has nothing to read: every read reports the end.
bool RecordTables::seekRecord(RecordTable& table, std::uint32_t n) {
    if (!table.exists()) return false;
    table.cursor = TableCursor{0, firstRecordOffset};
    if (table.recordCount == 0) return false;
    std::optional<TableCursor> place = table.cursorAtRecord(n);
    if (!place) {
        // The table ended before n - 1 records were passed: the cursor stands at the end.
        table.cursor = *table.cursorAtRecord(table.recordCount + 1);
        return false;
    }
    table.cursor = *place;
    cursorMoved = true;
    return true;
}

std::span<std::uint8_t> RecordTables::nextRecord(RecordTable& table) {
    if (table.recordCount == 0) return {};
    TableCursor at = table.cursor;
    std::uint8_t* record = recordFrom(table, at);
    if (record == nullptr) return {};
    table.cursor = TableCursor{at.block, static_cast<std::uint16_t>(at.offset + table.recordSize)};
    cursorMoved = true;
    return {record, table.recordSize};
}

bool RecordTables::copyNextRecord(RecordTable& table, std::span<std::uint8_t> buffer) {
    TableCursor at = table.cursor;
    std::uint8_t* record = recordFrom(table, at);
    if (record == nullptr) return false;
    table.cursor = TableCursor{at.block, static_cast<std::uint16_t>(at.offset + table.recordSize)};
    std::memcpy(buffer.data(), record, std::min<std::size_t>(buffer.size(), table.recordSize));
    return true;
}

std::optional<std::uint32_t> RecordTables::findFirst(RecordTable& table, std::size_t fieldOffset,
                                                     std::span<const std::uint8_t> key) {
    if (!table.exists()) return std::nullopt;
    TableCursor at{0, firstRecordOffset};
    std::uint32_t number = 0;
    while (std::uint8_t* record = recordFrom(table, at)) {
        ++number;
        if (keyMatches(record, table.recordSize, fieldOffset, key)) {
            table.cursor = at; // on the record, so that nextRecord hands it out
            cursorMoved = true;
            return number;
        }
        at.offset = static_cast<std::uint16_t>(at.offset + table.recordSize);
    }
    table.cursor = TableCursor{0, firstRecordOffset};
    return std::nullopt;
}

std::span<std::uint8_t> RecordTables::findNext(RecordTable& table, std::size_t fieldOffset,
                                               std::span<const std::uint8_t> key) {
    TableCursor at = table.cursor;
    while (std::uint8_t* record = recordFrom(table, at)) {
        at.offset = static_cast<std::uint16_t>(at.offset + table.recordSize);
        if (keyMatches(record, table.recordSize, fieldOffset, key)) {
            table.cursor = at;
            cursorMoved = true;
            return {record, table.recordSize};
        }
    }
    return {};
}

// --- sorting --------------------------------------------------------------------------------

void RecordTables::sortTable(RecordTable& table, SortOrder order) {
    const std::size_t size = table.recordSize;
    sortTable(table, order, [size](const std::uint8_t* a, const std::uint8_t* b) {
        return compareRecordBytes(a, b, size);
    });
}

// --- cursor slots and the saved table state -----------------------------------------------------

void RecordTables::saveCursor(const RecordTable& table, CursorSlot slot) {
    slots_[static_cast<std::size_t>(slot)] = table.cursor;
}

void RecordTables::restoreCursor(RecordTable& table, CursorSlot slot) {
    table.cursor = slots_[static_cast<std::size_t>(slot)];
}

void RecordTables::saveTableState(const RecordTable& table, TableListSelection& selection,
                                  bool& pickInPlace) {
    saved_ = SavedState{table, selection, pickInPlace};
    selection.highlightRowIndex = 0;
    pickInPlace = false;
}

void RecordTables::restoreTableState(RecordTable& table, TableListSelection& selection,
                                     bool& pickInPlace) {
    if (!saved_) return;
    // The descriptor only: the block list is the table's storage and stays with it.
    static_cast<TableDescriptor&>(table) = saved_->descriptor;
    selection = saved_->selection;
    pickInPlace = saved_->pickInPlace;
    if (!table.topRecord.none()) table.cursor = table.topRecord;
}

} // namespace snt
