#pragma once
// A table list: a window of rowsPerPage text rows onto a record table, drawn straight from the
// records in their blocks, with the line, page, Home, End and type-ahead keys, the selection it
// gives back and the pick mode in which it stays up for several picks. The form engine calls
// these for a TableList field; everything they work on comes in the context.

#include <cstdint>
#include <optional>
#include <span>

#include "tracker/record_table.h"

namespace snt {

// One table list field while its screen is up.
struct TableListContext {
    std::span<std::uint8_t> textMemory; // the 4,000 bytes of the 80 x 25 text screen
    RecordTables& tables;               // for cursorMoved
    RecordTable& table;                 // the descriptor is the list's control block
    TableListSelection& selection;      // one set for the whole engine
    std::uint16_t firstCellOffset;      // video offset (row * 160 + column * 2) of the first row
    std::uint8_t length;                // the list area's width in cells
    std::uint8_t fieldAttribute;        // the field's attribute, already mapped for monochrome
    std::uint8_t& highlight;            // the engine's highlight attribute (70h, or 0Fh)
    bool pickMode;                      // pickInPlace is in force
    // The per-field list state: the video offset of the highlighted row.
    std::uint16_t& highlightedRow;
    // Engine-wide list variables: the row of the table's last record when it is on the page.
    std::optional<std::uint16_t>& endRow;
};

// Draws the list when its screen is shown: the page from the table's cursor (when cursorMoved),
// from topRecord (pick mode) or from the first record; sets highlightedRow to the row that takes
// the highlight when the field is entered.
void drawTableList(TableListContext& list);

// The field becomes current: the highlighted row is painted in the highlight attribute (0Fh when
// its own first cell already has the highlight's background); returns the row's video offset,
// where the field cursor goes. Nothing is highlighted in an empty table.
std::uint16_t enterTableList(TableListContext& list);

enum class ListKey : std::uint8_t { LineUp, LineDown, PageUp, PageDown, Home, End };
// One list key; returns the video offset of the highlighted row (the field cursor).
std::uint16_t tableListKey(TableListContext& list, ListKey key);
// Type-ahead with a character 20h-7Fh (not in pick mode).
std::uint16_t tableListTypeAhead(TableListContext& list, std::uint8_t character);

// The list is left forward or backward: the highlighted row's characters into `result` (its
// first `length` bytes), selectedRecordNumber worked out; the highlight stays.
void storeTableSelection(TableListContext& list, std::span<std::uint8_t> result);

// A pick ends: the row loses its highlight, becomes the pick return row, and
// selectedRecordNumber is worked out.
void endTableListPick(TableListContext& list);

// resetListSelection: highlight row index 0, no pick return row, selectedRecordNumber 0.
void resetListSelection(TableListSelection& selection);

} // namespace snt
