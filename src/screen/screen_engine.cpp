#include "screen/screen_engine.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "screen/field_values.h"

namespace snt {

namespace {

constexpr std::size_t screenColumns = 80;
constexpr std::size_t screenRows = 25;
constexpr std::size_t screenCells = screenColumns * screenRows;
constexpr std::uint8_t shadowAttribute = 0x08;
// On the monochrome display 08h shows nothing at all, as black on black: the text under a shadow
// would vanish. There the shadow leaves the text in normal intensity instead.
constexpr std::uint8_t monochromeShadowAttribute = 0x07;
constexpr std::uint16_t escapeKey = 0x011B;

// Only the character byte counts, so the scan code in the high byte makes no difference.
bool isEscape(std::uint16_t key) {
    return (key & 0xFF) == 0x1B;
}

std::size_t linear(ScreenCell cell) {
    return std::size_t{cell.row} * screenColumns + cell.column;
}

// The colour registers that hold text colours 0 to 15: 0-5, 14h, 7 and 38h-3Fh. A swap loads
// registers 0-7 as one block of eight, then 14h and 38h-3Fh.
struct RegisterBlock {
    // Registers first to first + count - 1 take the colours from firstColour on: in the last block
    // register 3Bh takes colour 11.
    std::uint16_t first, count;
    std::uint8_t firstColour;
};
// Colour 6 goes to both register 6 and register 14h. The blocks cover 17 registers, 51 bytes at
// three per register; keeping and restoring must walk them in the same order.
constexpr RegisterBlock paletteBlocks[] = {{0x00, 8, 0}, {0x14, 1, 6}, {0x38, 8, 8}};

} // namespace

// drawInfoLine writes its digits into these three buffers before it shows the info line.
ScreenEngine::ScreenEngine(Bios& bios, BoundVariables& variables, RecordTables& tables)
    : bios_(bios), variables_(variables), tables_(tables) {
    variables_.bind(BoundVariable::InfoColumn, infoColumn_);
    variables_.bind(BoundVariable::InfoRow, infoRow_);
    variables_.bind(BoundVariable::InfoScreenId, infoScreenId_);
}

// A cell is two bytes, character then attribute. Null is returned past cell 1999, so callers check
// it or clip first. A column past 79 is not caught here: in a linear number it is already a cell
// of the next row.
std::uint8_t* ScreenEngine::cellAt(std::size_t cell) {
    if (cell >= screenCells) return nullptr;
    return bios_.textMemory().data() + cell * 2;
}

// Without an attribute the cell keeps its colour. Cells off the screen are dropped silently, so
// the drawing loops need no clipping of their own.
void ScreenEngine::writeCell(std::size_t cell, std::uint8_t character,
                             std::optional<std::uint8_t> attribute) {
    std::uint8_t* at = cellAt(cell);
    if (at == nullptr) return;
    at[0] = character;
    if (attribute) at[1] = *attribute;
}

// Changes only attributes of 80h and above on a monochrome display: the top two bits go and bits 2
// and 3 are set, so 8Ah becomes 0Eh and F0h becomes 3Ch.
std::uint8_t ScreenEngine::mapAttribute(std::uint8_t attribute) const {
    if (!monochrome_ || attribute < 0x80) return attribute;
    return static_cast<std::uint8_t>((attribute & 0x3F) | 0x0C);
}

// Records the position without moving the BIOS cursor, unlike putCursor. originOf places
// cursor-relative windows from it.
void ScreenEngine::setFieldCursor(ScreenCell cell) {
    state_.fieldCursor = cell;
}

// Asks the BIOS once and keeps the answer, so a later change of video mode goes unnoticed. Mode 7
// is the monochrome text mode; 1Ah in AL means the display query is supported, and code 08h is a
// VGA with a colour display.
void ScreenEngine::detectVideo() {
    if (videoKnown_) return;
    videoKnown_ = true;
    monochrome_ = bios_.videoMode() == 7;
    DisplayCombination display = bios_.displayCombination();
    vgaPalette_ = display.al == 0x1A && display.active == 0x08;
}

std::size_t ScreenEngine::windowsInDisplayList() const {
    return static_cast<std::size_t>(
        std::count_if(state_.displayList.begin(), state_.displayList.end(),
                      [](const std::uint8_t* entry) { return entry != nullptr; }));
}

// Compares addresses, not contents: a window is found again only if its record's bytes lie at the
// same place as when it was put up.
int ScreenEngine::displayListPlace(const std::uint8_t* record) const {
    for (std::size_t i = 0; i < state_.displayList.size(); ++i)
        if (state_.displayList[i] == record) return static_cast<int>(i);
    return -1;
}

void ScreenEngine::pushScreenId(std::uint16_t id) {
    // Deeper than the program ever nests: the id is not kept.
    if (state_.screenIdCount < state_.screenIds.size()) state_.screenIds[state_.screenIdCount] = id;
    // Counts even an id that was not kept, so that each later pop still matches its push.
    ++state_.screenIdCount;
}

void ScreenEngine::popScreenId() {
    if (state_.screenIdCount > 0) --state_.screenIdCount;
}

bool ScreenEngine::screenIdStacked(std::uint16_t id) const {
    // The count can exceed the array, so the search stops at the ids really stored.
    std::size_t kept = std::min(state_.screenIdCount, state_.screenIds.size());
    return std::find(state_.screenIds.begin(),
                     state_.screenIds.begin() + static_cast<std::ptrdiff_t>(kept),
                     id) != state_.screenIds.begin() + static_cast<std::ptrdiff_t>(kept);
}

ScreenCell ScreenEngine::originOf(const ScreenRecord& record) const {
    ScreenCell origin{record.column(), record.row()};
    if (record.has(ScreenFlag::CursorRelative)) {
        // Placed beside the cursor (the offset a signed byte), the window with its shadow is
        // moved left or up, or right or down at the top left, until it fits on the screen:
        // cells past the right edge would wrap onto the next row, over what is there.
        const int shadow = record.has(ScreenFlag::Shadow) ? 1 : 0;
        // For example, with the cursor at column 70, an offset of 2 and a width of 20 plus 2 for
        // the shadow, 72 is cut to 80 - 22 = 58. The limit at 0 comes last, so a window too large
        // for the screen starts at its edge.
        auto fitted = [](int cursor, std::uint8_t offset, int extent, int room) {
            int start = cursor + static_cast<std::int8_t>(offset);
            start = std::min(start, room - extent);
            return static_cast<std::uint8_t>(std::max(start, 0));
        };
        origin.column = fitted(state_.fieldCursor.column, record.column(),
                               record.width() + 2 * shadow, static_cast<int>(screenColumns));
        origin.row = fitted(state_.fieldCursor.row, record.row(), record.height() + shadow,
                            static_cast<int>(screenRows));
    }
    return origin;
}

// A cursor-relative window saves the full screen, 4,000 bytes. Any other saves its own rectangle
// plus two columns and one row, whether or not it has a shadow. At column 70 with width 20 the
// right edge is cut from 92 to 80, which leaves a width of 10.
ScreenEngine::SavedArea ScreenEngine::areaOf(const ScreenRecord& record, ScreenCell origin) const {
    SavedArea area;
    if (record.has(ScreenFlag::CursorRelative)) {
        area.width = screenColumns;
        area.height = screenRows;
        return area;
    }
    // The window and its shadow, clipped to the screen.
    area.column = origin.column;
    area.row = origin.row;
    std::size_t right =
        std::min<std::size_t>(screenColumns, std::size_t{origin.column} + record.width() + 2);
    std::size_t bottom =
        std::min<std::size_t>(screenRows, std::size_t{origin.row} + record.height() + 1);
    area.width = static_cast<std::uint8_t>(right > origin.column ? right - origin.column : 0);
    area.height = static_cast<std::uint8_t>(bottom > origin.row ? bottom - origin.row : 0);
    return area;
}

void ScreenEngine::keepColourRegisters() {
    std::size_t at = 0;
    for (const RegisterBlock& block : paletteBlocks) {
        bios_.readDacBlock(block.first, block.count, keptRegisters_.data() + at);
        at += block.count * 3u;
    }
}

void ScreenEngine::restoreColourRegisters() {
    std::size_t at = 0;
    for (const RegisterBlock& block : paletteBlocks) {
        bios_.setDacBlock(block.first, block.count, keptRegisters_.data() + at);
        at += block.count * 3u;
    }
}

bool ScreenEngine::saveUnder(const ScreenRecord& record, ScreenCell origin) {
    if (record.has(ScreenFlag::CustomPalette) && vgaPalette_) {
        keepColourRegisters();
        if (std::optional<Palette> palette = record.palette()) {
            for (const RegisterBlock& block : paletteBlocks) {
                std::array<std::uint8_t, 8 * 3> rgb{};
                for (std::uint16_t i = 0; i < block.count; ++i) {
                    const PaletteEntry& colour = (*palette)[block.firstColour + i];
                    rgb[i * 3u] = colour.red;
                    rgb[i * 3u + 1] = colour.green;
                    rgb[i * 3u + 2] = colour.blue;
                }
                bios_.setDacBlock(block.first, block.count, rgb.data());
            }
        }
    }
    if (screenIdStacked(state_.currentScreenId) && record.isDisplayOnly()) return false;
    pushScreenId(state_.currentScreenId);

    SavedArea area = areaOf(record, origin);
    std::size_t bytes = std::size_t{area.width} * area.height * 2;
    std::size_t used = 0;
    for (std::size_t i = 0; i < std::min(state_.areaCount, saveAreaLimit); ++i)
        if (state_.areas[i].saved)
            used = std::max<std::size_t>(used, state_.areas[i].bufferOffset +
                                                   std::size_t{state_.areas[i].width} *
                                                       state_.areas[i].height * 2);
    // Past the limits the window is drawn without a save and its take-down puts nothing back;
    // the program's windows never nest that deep.
    area.saved = state_.areaCount < saveAreaLimit && used + bytes <= saveBufferSize;
    if (area.saved) {
        area.bufferOffset = static_cast<std::uint16_t>(used);
        std::uint8_t* to = state_.saveBuffer.data() + used;
        for (std::size_t r = 0; r < area.height; ++r) {
            std::memcpy(to, cellAt(linear({area.column, static_cast<std::uint8_t>(area.row + r)})),
                        std::size_t{area.width} * 2);
            to += std::size_t{area.width} * 2;
        }
    }
    area.windowRows = windowRowsOf(record, origin);
    if (state_.areaCount < saveAreaLimit) state_.areas[state_.areaCount] = area;
    ++state_.areaCount;
    tellWindowRows();

    if (record.has(ScreenFlag::Shadow)) {
        const std::uint8_t shade = monochrome_ ? monochromeShadowAttribute : shadowAttribute;
        auto shadeCell = [this, shade](std::size_t column, std::size_t row) {
            if (column >= screenColumns || row >= screenRows) return;
            cellAt(row * screenColumns + column)[1] = shade;
        };
        std::size_t column = origin.column, row = origin.row;
        std::size_t width = record.width(), height = record.height();
        for (std::size_t r = row + 1; r <= row + height; ++r) {
            shadeCell(column + width, r);
            shadeCell(column + width + 1, r);
        }
        for (std::size_t c = column + 2; c <= column + width + 1; ++c)
            shadeCell(c, row + height);
    }
    return true;
}

void ScreenEngine::takeDown(const ScreenRecord& record) {
    popScreenId();
    if (record.has(ScreenFlag::CustomPalette) && vgaPalette_) restoreColourRegisters();
    if (state_.areaCount == 0) return;
    --state_.areaCount;
    if (state_.areaCount >= saveAreaLimit) return;
    const SavedArea& area = state_.areas[state_.areaCount];
    if (area.saved) {
        const std::uint8_t* from = state_.saveBuffer.data() + area.bufferOffset;
        for (std::size_t r = 0; r < area.height; ++r) {
            std::memcpy(cellAt(linear({area.column, static_cast<std::uint8_t>(area.row + r)})),
                        from, std::size_t{area.width} * 2);
            from += std::size_t{area.width} * 2;
        }
    }
    tellWindowRows(); // the cells are back first: the rows they free show the background
}

std::uint32_t ScreenEngine::windowRowsOf(const ScreenRecord& record, ScreenCell origin) {
    // A window as large as the screen that stays up is what every other window stands on (the
    // background, the viewer's cover): its rows show the background. A page as large as the
    // screen that waits for a key is a window like any other.
    const bool wholeScreen = origin.column == 0 && origin.row == 0 &&
                             record.width() >= screenColumns && record.height() >= screenRows;
    if (wholeScreen && record.has(ScreenFlag::StaysUp)) return 0;
    std::uint32_t rows = 0;
    for (std::size_t r = origin.row; r < std::size_t{origin.row} + record.height(); ++r)
        if (r < screenRows) rows |= 1u << r;
    return rows;
}

void ScreenEngine::tellWindowRows() {
    std::uint32_t rows = infoLineOn_ ? 1u << (screenRows - 1) : 0;
    for (std::size_t i = 0; i < std::min(state_.areaCount, saveAreaLimit); ++i)
        rows |= state_.areas[i].windowRows;
    bios_.setWindowRows(rows);
}

// Each cell becomes a blank in the run's colour, which wipes what was beneath the window. Runs are
// not clipped at the right edge.
void ScreenEngine::paintRuns(const ScreenRecord& record, ScreenCell origin) {
    for (const AttributeRun& run : record.attributeRuns()) {
        std::size_t start =
            (std::size_t{origin.row} + run.row) * screenColumns + origin.column + run.column;
        std::uint8_t attribute = mapAttribute(run.attribute);
        for (std::size_t i = 0; i < run.count; ++i)
            writeCell(start + i, ' ', attribute);
    }
}

void ScreenEngine::drawTexts(const ScreenRecord& record, ScreenCell origin) {
    std::uint8_t* memory = bios_.textMemory().data();
    for (const TextRun& run : record.textRuns()) {
        const std::size_t start =
            (std::size_t{origin.row} + run.row) * screenColumns + origin.column + run.column;
        // Stored complemented; nothing past row 24 is written.
        const auto stored = record.storedString(run.stringOffset);
        if (!stored || start >= screenCells) continue;
        const std::size_t count = std::min(stored->size(), screenCells - start);
        for (std::size_t i = 0; i < count; ++i)
            memory[(start + i) * 2] = static_cast<std::uint8_t>(~(*stored)[i] & 0xFF);
    }
}

void ScreenEngine::takeFormRecord(const ScreenRecord& record) {
    state_.formRecord = record;
    const EntryList<FieldDescriptor> fields = record.fields();
    state_.formFieldCount = std::min<std::size_t>(fields.size(), record_format::maxFields);
    for (std::size_t f = 0; f < state_.formFieldCount; ++f)
        state_.formFields[f] = fields[f];
}

void ScreenEngine::drawFields(const ScreenRecord& record, ScreenCell origin) {
    takeFormRecord(record);
    for (std::size_t f = 0; f < state_.formFieldCount; ++f) {
        const FieldDescriptor field = state_.formFields[f];
        ScreenCell place{static_cast<std::uint8_t>(origin.column + field.column),
                         static_cast<std::uint8_t>(origin.row + field.row)};
        state_.fieldPlaces[f] = place;
        std::size_t start =
            (std::size_t{origin.row} + field.row) * screenColumns + origin.column + field.column;
        std::uint8_t attribute = mapAttribute(field.attribute);
        switch (field.kind()) {
        case FieldKind::TextEntry:
        case FieldKind::OutputText: {
            std::string shown =
                prepareField(field, record.options(field), variables_.bytes(field.dataRef));
            for (std::size_t i = 0; i < shown.size(); ++i)
                writeCell(start + i, static_cast<std::uint8_t>(shown[i]), attribute);
            break;
        }
        case FieldKind::ChoiceList: {
            ItemList items = record.items(field);
            for (std::size_t k = 0; k < items.size(); ++k) {
                std::string_view item = items[k];
                for (std::size_t i = 0; i < item.size(); ++i)
                    writeCell(start + k * screenColumns + i, static_cast<std::uint8_t>(item[i]),
                              attribute);
            }
            if (f < state_.lists.size()) state_.lists[f] = ListState{place, 0, false};
            break;
        }
        case FieldKind::TableList:
            if (f < state_.lists.size()) {
                state_.lists[f] = ListState{place, 0, false};
                if (variables_.table(field.dataRef) != nullptr) {
                    TableListContext list = tableListOf(f);
                    drawTableList(list);
                }
            }
            break;
        }
    }
}

void ScreenEngine::finishFields() {
    for (std::size_t f = 0; f < state_.formFieldCount; ++f)
        if (const FieldDescriptor& field = state_.formFields[f];
            field.has(FieldFlag::Numeric) &&
            (field.kind() == FieldKind::TextEntry || field.kind() == FieldKind::OutputText))
            finishNumber(field, variables_.bytes(field.dataRef));
}

bool ScreenEngine::runInput(const ScreenRecord& record) {
    const DisplayOptions& options = state_.options;
    if (options.drawAndLeaveUp || options.takeDownAfterRedraw) {
        if (record.hasFields()) finishFields();
        return false;
    }
    // The window that waits is what a user without a terminal is told of; the window around
    // a nested one waits again once it is gone.
    const std::optional<TextArea> outerWindow = bios_.keyWaitArea();
    std::optional<TextArea> window;
    if (!record.has(ScreenFlag::CursorRelative))
        window = TextArea{state_.windowOrigin.column, state_.windowOrigin.row, record.width(),
                          record.height()};
    bios_.setKeyWaitArea(window);
    const bool cancelled = runWindowInput(record);
    bios_.setKeyWaitArea(outerWindow);
    return cancelled;
}

bool ScreenEngine::runWindowInput(const ScreenRecord& record) {
    const DisplayOptions& options = state_.options;
    bool cancelled = false;
    if (!record.hasFields()) {
        if (!options.noWait) {
            // No field takes input: no cursor while the window waits (the end of the call gives
            // it its normal shape back).
            bios_.setCursorShape(hiddenCursorShape);
            state_.lastKey = readKey();
            // Alt pressed and released alone (FFFFh) ends the wait like any key.
            cancelled = state_.lastKey != 0xFFFF && isEscape(state_.lastKey);
        }
        return cancelled;
    }
    if (!options.noWait) {
        cancelled = runForm(record);
        if (options.waitKeyAfterForm) {
            state_.lastKey = readKey();
            if (isEscape(state_.lastKey)) cancelled = true;
        }
    }
    finishFields();
    return cancelled;
}

bool ScreenEngine::showScreen(Screen screen, DisplayOptions options) {
    return showScreen(screenRecord(screen), options);
}

bool ScreenEngine::showScreen(const ScreenRecord& record, DisplayOptions options) {
    // The options are this call's: the next call has only its own, and a display started inside
    // this one (a message of its form) neither takes them over nor leaves them changed.
    const DisplayOptions outer = std::exchange(state_.options, options);
    const bool cancelled = show(record);
    state_.options = outer;
    return cancelled;
}

bool ScreenEngine::show(const ScreenRecord& record) {
    const DisplayOptions& options = state_.options;
    const ScreenCell rememberedFieldCursor = state_.fieldCursor; // 1
    detectVideo();                                               // 2
    state_.previousScreenId = state_.currentScreenId;            // 3
    state_.currentScreenId = record.screenIdNumber();
    const CursorState biosCursor = bios_.readCursor(); // 4
    const bool firstCall = !blinkSwitchedOff_;
    if (firstCall || options.reapplyBrightBackground) { // 5
        bios_.setBlink(false);
        blinkSwitchedOff_ = true;
    }

    const ScreenCell origin = originOf(record); // 6
    state_.windowOrigin = origin;
    const std::uint8_t* identity = record.bytes().data();
    const bool displayOnly = record.isDisplayOnly();
    bool cancelled = false;
    bool enteredDisplayList = false;
    bool refreshedInPlace = false; // the window that is up drawn again, and left up
    // The display-only window that is up, drawn again with nothing drawn since: its frame, its
    // texts and the rows it covers are there already, and only its fields can have changed.
    const bool sameWindowAgain = displayOnly && state_.displayOnlyUp && lastDrawn_ == identity;

    int place = displayListPlace(identity); // 7
    if (place >= 0) {
        state_.displayList[static_cast<std::size_t>(place)] = nullptr;
        takeDown(record);
        cancelled = true;
    } else {
        if (record.has(ScreenFlag::StaysUp)) {
            auto free = std::find(state_.displayList.begin(), state_.displayList.end(), nullptr);
            // A full display list keeps the window up all the same; it cannot be found again.
            if (free != state_.displayList.end()) *free = identity;
            enteredDisplayList = true;
        }
        if (!options.pickInPlace && !options.takeDownAfterRedraw) { // 8
            bool inPlace = state_.displayOnlyUp && displayOnly;
            if (inPlace && !sameWindowAgain && state_.areaCount > 0 &&
                state_.areaCount <= saveAreaLimit) {
                // Drawn over the display-only window that is up, it stays up with it.
                state_.areas[state_.areaCount - 1].windowRows |= windowRowsOf(record, origin);
                tellWindowRows();
            }
            if (!inPlace) inPlace = !saveUnder(record, origin);
            if (!inPlace) paintRuns(record, origin);
        }
        if (record.has(ScreenFlag::BlinkWhileShown)) bios_.setBlink(true);       // 9
        if (!options.pickInPlace && !sameWindowAgain) drawTexts(record, origin); // 10
        drawFields(record, origin);                                              // 11
        cancelled = runInput(record);                                            // 12

        state_.highlight = normalHighlight; // 13
        bool leaveUp = enteredDisplayList || options.drawAndLeaveUp || options.pickInPlace ||
                       (displayOnly && !options.takeDownDisplayOnly);
        if (!leaveUp) takeDown(record);
        refreshedInPlace = displayOnly && leaveUp && lastDrawn_ == identity &&
                           state_.displayOnlyUp && !enteredDisplayList;
        state_.displayOnlyUp = displayOnly && !options.takeDownDisplayOnly;
    }

    bios_.setCursorShape(normalCursorShape); // 14
    bios_.setCursorPosition(biosCursor.row, biosCursor.column);
    state_.insertMode = false;
    state_.fieldCursor = rememberedFieldCursor;
    state_.currentScreenId = state_.previousScreenId;                   // 15
    if (record.has(ScreenFlag::BlinkWhileShown)) bios_.setBlink(false); // 16
    if (options.takeDownDisplayOnly) state_.displayOnlyUp = false;      // 17
    // The program goes on from here, perhaps to work for long without a BIOS call: what it
    // leaves on the screen must reach the terminal now, not with its next key read. A progress
    // window refreshed in place (once a directory, once a report line: thousands of times a
    // second) goes with the frames, at most 60 a second, each showing it as it is then; its
    // first drawing and its taking down go at once like every other window.
    if (refreshedInPlace)
        bios_.presentIfDue();
    else
        bios_.present();
    lastDrawn_ = place >= 0 ? nullptr : identity;
    return cancelled; // 18
}

void ScreenEngine::saveEngineState() {
    savedStates_.push_back(state_);
}

void ScreenEngine::restoreEngineState() {
    if (savedStates_.empty()) return;
    state_ = savedStates_.back();
    savedStates_.pop_back();
    tellWindowRows();
}

} // namespace snt
