#include "screen/table_list.h"

#include <algorithm>

namespace snt {

namespace {

constexpr std::uint32_t bytesPerRow = 160;
constexpr std::size_t textMemorySize = 4000; // 80 x 25 cells of character and attribute
constexpr std::uint8_t brightHighlight = 0x0F;

// Everything below works with 1-based record numbers and reaches a record through the table's
// block list, so that no move, however far back, walks the chain from the first block.

std::uint32_t rowsOf(const TableListContext& list) {
    return list.table.rowsPerPage;
}

// A table with something to show: it exists, holds records and has rows to show them in. No
// list key acts otherwise.
bool showsRecords(const TableListContext& list) {
    return list.table.exists() && list.table.recordCount != 0 && rowsOf(list) != 0;
}

std::size_t screenSize(const TableListContext& list) {
    return std::min(list.textMemory.size(), textMemorySize);
}

std::uint16_t rowOffset(const TableListContext& list, std::uint32_t row) {
    return static_cast<std::uint16_t>(list.table.firstRowVideoOffset + row * bytesPerRow);
}

// The row of a video offset, counted from the page's first row.
std::uint32_t rowIndexOf(const TableListContext& list, std::uint16_t offset) {
    if (offset < list.table.firstRowVideoOffset) return 0;
    return (offset - list.table.firstRowVideoOffset) / bytesPerRow;
}

// The number of the record in the first row. A top that was never set counts as the first
// record, one beyond the table (it has shrunk since, or was freed and built again) as the last.
std::uint32_t topNumber(const TableListContext& list) {
    std::uint32_t top = list.table.recordNumberAt(list.table.topRecord);
    return std::clamp<std::uint32_t>(top, 1, list.table.recordCount);
}

const std::uint8_t* recordBytes(const RecordTable& table, std::uint32_t number) {
    std::optional<TableCursor> at = table.cursorAtRecord(number);
    if (!at || at->block >= table.blocks().size()) return nullptr;
    return table.blocks()[at->block].bytes + at->offset;
}

// The characters of one row: the record's recordSize bytes, or spaces for a row past the end of
// the table. Attributes stay as they are. Cells below the screen's last row are left alone.
void writeRowCharacters(TableListContext& list, std::uint16_t row, const std::uint8_t* record) {
    const std::size_t size = screenSize(list);
    for (std::size_t i = 0; i < list.table.recordSize; ++i) {
        std::size_t cell = row + i * 2;
        if (cell >= size) break;
        list.textMemory[cell] = record != nullptr ? record[i] : std::uint8_t{' '};
    }
}

void paintRow(TableListContext& list, std::uint16_t row, std::uint8_t attribute) {
    const std::size_t size = screenSize(list);
    for (std::size_t i = 0; i < list.length; ++i) {
        std::size_t cell = row + i * 2 + 1;
        if (cell >= size) break;
        list.textMemory[cell] = attribute;
    }
}

// A row takes the highlight. When its own first cell already has the highlight's background
// the highlight turns 0Fh, and stays so until the engine sets it back.
void highlightRow(TableListContext& list, std::uint16_t row) {
    std::size_t first = std::size_t{row} + 1;
    if (first < screenSize(list) && (list.textMemory[first] & 0xF0) == (list.highlight & 0xF0))
        list.highlight = brightHighlight;
    paintRow(list, row, list.highlight);
}

// The row index follows the highlight wherever it goes, so that the selection a caller saves
// with the table names the row the user is on.
void setHighlightedRow(TableListContext& list, std::uint16_t row) {
    list.highlightedRow = row;
    list.selection.highlightRowIndex = static_cast<std::uint16_t>(rowIndexOf(list, row));
}

// The highlight goes to another row; staying on its row it is not painted again.
void moveHighlight(TableListContext& list, std::uint16_t row) {
    if (row == list.highlightedRow) return;
    paintRow(list, list.highlightedRow, list.fieldAttribute);
    highlightRow(list, row);
    setHighlightedRow(list, row);
}

// The page from record `top` (1 to recordCount): the records that follow it row by row, spaces
// in the rows past the end of the table. The cursor is left behind the last record drawn: on the
// record after a full page, at the end of the table otherwise.
void drawPage(TableListContext& list, std::uint32_t top) {
    RecordTable& table = list.table;
    const std::uint32_t rows = rowsOf(list);
    const std::uint32_t available = table.recordCount - top + 1;
    const std::uint32_t drawn = std::min(rows, available);
    for (std::uint32_t i = 0; i < rows; ++i)
        writeRowCharacters(list, rowOffset(list, i),
                           i < drawn ? recordBytes(table, top + i) : nullptr);
    table.topRecord = *table.cursorAtRecord(top);
    table.lastRowVideoOffset = rowOffset(list, drawn - 1);
    table.cursor = *table.cursorAtRecord(top + drawn);
    if (top + drawn - 1 == table.recordCount)
        list.endRow = table.lastRowVideoOffset;
    else
        list.endRow.reset();
}

std::uint32_t recordsBeforeTop(const TableListContext& list) {
    return showsRecords(list) ? topNumber(list) - 1 : 0;
}

void workOutSelection(TableListContext& list) {
    setHighlightedRow(list, list.highlightedRow);
    list.selection.selectedRecordNumber =
        recordsBeforeTop(list) + 1 + list.selection.highlightRowIndex;
}

void lineDown(TableListContext& list) {
    RecordTable& table = list.table;
    if (list.highlightedRow != table.lastRowVideoOffset) {
        moveHighlight(list, static_cast<std::uint16_t>(list.highlightedRow + bytesPerRow));
        return;
    }
    if (list.endRow == list.highlightedRow) return;
    // Scrolling by one record: the characters of rows 2 to R move up a row, the record after
    // the old last row comes into the last row, which keeps the highlight.
    const std::uint32_t rows = rowsOf(list);
    const std::uint32_t top = topNumber(list) + 1;
    const std::size_t size = screenSize(list);
    for (std::uint32_t row = 1; row < rows; ++row) {
        const std::size_t to = rowOffset(list, row - 1);
        const std::size_t from = rowOffset(list, row);
        for (std::size_t i = 0; i < table.recordSize; ++i)
            if (from + i * 2 < size) list.textMemory[to + i * 2] = list.textMemory[from + i * 2];
    }
    const std::uint32_t last = top + rows - 1;
    writeRowCharacters(list, table.lastRowVideoOffset, recordBytes(table, last));
    table.topRecord = *table.cursorAtRecord(top);
    table.cursor = *table.cursorAtRecord(last + 1);
    if (last == table.recordCount) list.endRow = table.lastRowVideoOffset;
}

void lineUp(TableListContext& list) {
    if (list.highlightedRow != list.table.firstRowVideoOffset) {
        moveHighlight(list, static_cast<std::uint16_t>(list.highlightedRow - bytesPerRow));
        return;
    }
    const std::uint32_t top = topNumber(list);
    if (top == 1) return;
    drawPage(list, top - 1);
}

void pageDown(TableListContext& list) {
    const std::uint64_t top = topNumber(list);
    const std::uint64_t lastOnPage = top + rowsOf(list) - 1;
    if (lastOnPage >= list.table.recordCount) return; // not full, or nothing follows
    const std::uint64_t following = list.table.recordCount - lastOnPage;
    drawPage(list,
             static_cast<std::uint32_t>(top + std::min<std::uint64_t>(rowsOf(list), following)));
}

// Moving back R records one at a time, the page drawn after each step, leaves on the screen
// exactly the page drawn last; it is drawn once, from where the steps end.
void pageUp(TableListContext& list) {
    const std::uint32_t top = topNumber(list);
    if (top == 1) return;
    drawPage(list, top - std::min(rowsOf(list), top - 1));
}

// Home repaints the highlighted row before the page is drawn even when the highlight ends on the
// same row; the other moves leave a row that keeps the highlight as it is.
void home(TableListContext& list) {
    paintRow(list, list.highlightedRow, list.fieldAttribute);
    drawPage(list, 1);
    const std::uint16_t first = rowOffset(list, 0);
    highlightRow(list, first);
    setHighlightedRow(list, first);
}

void end(TableListContext& list) {
    const std::uint32_t count = list.table.recordCount;
    const std::uint32_t top = count > rowsOf(list) ? count - rowsOf(list) + 1 : 1;
    drawPage(list, top);
    moveHighlight(list, rowOffset(list, count - top));
}

} // namespace

void drawTableList(TableListContext& list) {
    RecordTable& table = list.table;
    std::uint32_t top = 1;
    if (list.tables.cursorMoved) {
        top = table.recordNumberAt(table.cursor);
        list.tables.cursorMoved = false;
    } else if (list.pickMode) {
        top = table.recordNumberAt(table.topRecord);
    }
    table.firstRowVideoOffset = list.firstCellOffset;

    // The last row the highlight may take: the last one drawn; in an empty table the page's
    // last row, though nothing is drawn there.
    std::uint32_t lastRow = rowsOf(list) == 0 ? 0 : rowsOf(list) - 1;
    if (showsRecords(list)) {
        // A cursor at the end of the table would start a page without a record on it; the page
        // starts at the last record instead.
        drawPage(list, std::clamp<std::uint32_t>(top, 1, table.recordCount));
        lastRow = rowIndexOf(list, table.lastRowVideoOffset);
    } else {
        list.endRow.reset();
    }

    TableListSelection& selection = list.selection;
    std::uint32_t row = 0;
    if (selection.highlightRowIndex != 0) {
        row = selection.highlightRowIndex;
    } else if (selection.pickReturnRowSet) {
        row = rowIndexOf(list, selection.pickReturnRow);
        selection.pickReturnRowSet = false;
    }
    // A row index left from a longer page never lands the highlight on a blank row.
    list.highlightedRow = rowOffset(list, std::min(row, lastRow));
    if (list.pickMode) selection.highlightRowIndex = 0;
}

std::uint16_t enterTableList(TableListContext& list) {
    if (!showsRecords(list)) return list.highlightedRow;
    highlightRow(list, list.highlightedRow);
    setHighlightedRow(list, list.highlightedRow);
    return list.highlightedRow;
}

std::uint16_t tableListKey(TableListContext& list, ListKey key) {
    if (!showsRecords(list)) return list.highlightedRow;
    switch (key) {
    case ListKey::LineUp:
        lineUp(list);
        break;
    case ListKey::LineDown:
        lineDown(list);
        break;
    case ListKey::PageUp:
        pageUp(list);
        break;
    case ListKey::PageDown:
        pageDown(list);
        break;
    case ListKey::Home:
        home(list);
        break;
    case ListKey::End:
        end(list);
        break;
    }
    return list.highlightedRow;
}

// The search looks at the first byte of every record from the first on, block by block through
// the table's block list. Characters outside 20h-7Fh are not type-ahead and do nothing.
std::uint16_t tableListTypeAhead(TableListContext& list, std::uint8_t character) {
    if (!showsRecords(list) || list.pickMode || character < 0x20 || character > 0x7F)
        return list.highlightedRow;
    const RecordTable& table = list.table;
    const std::uint8_t wanted = character & 0xDF;
    const bool sorted = (table.tableFlags & TableDescriptor::Sorted) != 0;
    const std::uint32_t perBlock = table.recordsPerBlock();
    std::optional<std::uint32_t> found; // 0-based
    std::uint32_t index = 0;
    for (const RecordBlock& block : table.blocks()) {
        const std::uint8_t* record = block.bytes + firstRecordOffset;
        for (std::uint32_t slot = 0; slot < perBlock && index < table.recordCount;
             ++slot, ++index, record += table.recordSize) {
            if (*record == wanted || (sorted && *record > wanted)) {
                found = index;
                break;
            }
        }
        if (found || index >= table.recordCount) break;
    }
    if (!found) return list.highlightedRow;

    const std::uint32_t rows = rowsOf(list);
    const std::uint32_t top = *found >= rows - 1 ? *found - (rows - 1) : 0;
    drawPage(list, top + 1);
    moveHighlight(list, rowOffset(list, *found - top));
    return list.highlightedRow;
}

// The characters are taken from the screen; a cell below the screen's last row reads as a space.
// In an empty table no record lies before the page, whatever topRecord still says.
void storeTableSelection(TableListContext& list, std::span<std::uint8_t> result) {
    const std::size_t size = screenSize(list);
    const std::size_t count = std::min<std::size_t>(list.length, result.size());
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t cell = std::size_t{list.highlightedRow} + i * 2;
        result[i] = cell < size ? list.textMemory[cell] : std::uint8_t{' '};
    }
    workOutSelection(list);
}

// In an empty table the row was never highlighted and keeps the window's colours.
void endTableListPick(TableListContext& list) {
    if (showsRecords(list)) paintRow(list, list.highlightedRow, list.fieldAttribute);
    list.selection.pickReturnRowSet = true;
    list.selection.pickReturnRow = list.highlightedRow;
    workOutSelection(list);
}

void resetListSelection(TableListSelection& selection) {
    selection.highlightRowIndex = 0;
    selection.pickReturnRowSet = false;
    selection.pickReturnRow = 0;
    selection.selectedRecordNumber = 0;
}

} // namespace snt
