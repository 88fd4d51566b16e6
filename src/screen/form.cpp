// The form of a window with fields: the key loop, the moves between fields, the end of a form,
// the checks when a field is left, the choice lists and the info line.

#include <algorithm>

#include "screen/field_validation.h"
#include "screen/field_values.h"
#include "screen/number_text.h"
#include "screen/screen_engine.h"
#include "shell/platform/ascii.h"

namespace snt {

namespace {

constexpr std::size_t columns = 80;

namespace key {
constexpr std::uint16_t tab = 0x0F09;
constexpr std::uint8_t enter = 0x0D, backspace = 0x08, infoLine = 0x1F, escape = 0x1B,
                       ctrlEnter = 0x0A;
constexpr std::uint8_t del = 0x53, ins = 0x52, up = 0x48, left = 0x4B, right = 0x4D, down = 0x50,
                       shiftTab = 0x0F, pageDown = 0x51, pageUp = 0x49, home = 0x47, end = 0x4F;
} // namespace key

// The cell of a video offset (row * 160 + column * 2), as the table lists name their rows.
ScreenCell cellAtVideoOffset(std::uint16_t offset) {
    return {static_cast<std::uint8_t>(offset % 160 / 2), static_cast<std::uint8_t>(offset / 160)};
}

std::uint8_t asciiOf(std::uint16_t word) {
    return static_cast<std::uint8_t>(word & 0xFF);
}
std::uint8_t scanOf(std::uint16_t word) {
    return static_cast<std::uint8_t>(word >> 8);
}

} // namespace

FieldDescriptor ScreenEngine::field(std::size_t f) const {
    return state_.formFields[f];
}

std::span<std::uint8_t> ScreenEngine::variableOf(const FieldDescriptor& descriptor) const {
    return variables_.bytes(descriptor.dataRef);
}

std::size_t ScreenEngine::cellOf(std::size_t f, std::size_t index) const {
    const ScreenCell place = state_.fieldPlaces[f];
    return std::size_t{place.row} * columns + place.column + index;
}

void ScreenEngine::putCursor(ScreenCell cell) {
    state_.fieldCursor = cell;
    bios_.setCursorPosition(cell.row, cell.column);
}

// The highlight is 70h, or 0Fh once a highlighted field's left neighbour (a list item's own
// first cell) has the highlight's background.
void ScreenEngine::applyHighlightRule(std::size_t cell) {
    const std::uint8_t* at = cellAt(cell);
    if (at != nullptr && (at[1] & 0xF0) == (state_.highlight & 0xF0)) state_.highlight = 0x0F;
}

void ScreenEngine::paintField(std::size_t f, std::uint8_t attribute) {
    const FieldDescriptor descriptor = field(f);
    for (std::size_t i = 0; i < descriptor.length; ++i)
        if (std::uint8_t* at = cellAt(cellOf(f, i))) at[1] = attribute;
}

// --- the form loop -------------------------------------------------------------------------

bool ScreenEngine::runForm(const ScreenRecord& record) {
    takeFormRecord(record);
    const std::size_t count = state_.formFieldCount;
    const std::uint16_t start = state_.options.startField;
    state_.currentField = start >= 2 && start <= count ? start - 1u : 0;
    state_.insertMode = false;
    state_.formDone = false;
    state_.cursorIndex = 0;
    enterField(state_.currentField);

    while (true) {
        if (state_.formDone) {
            if (state_.options.pickInPlace) endPick();
            return false;
        }
        if (field(state_.currentField).kind() == FieldKind::OutputText) {
            nextFieldMove(Move::Skip);
            continue;
        }
        const std::uint16_t word = readKey();
        state_.lastKey = word;
        if (!state_.options.pickInPlace) {
            if (asciiOf(word) == key::escape) return true;
            if (asciiOf(word) == key::ctrlEnter) {
                if (validateRest()) return false;
                continue;
            }
        }
        if (handleKey(word)) continue;
        if (state_.options.pickInPlace) {
            endPick();
            return false;
        }
        const std::uint8_t character = asciiOf(word);
        if (word == 0xFFFF || character < 0x20 || character > 0x7F) continue;
        const std::size_t f = state_.currentField;
        switch (field(f).kind()) {
        case FieldKind::ChoiceList:
            letterJump(f, character);
            break;
        case FieldKind::TableList:
            if (RecordTable* table = variables_.table(field(f).dataRef); table != nullptr) {
                TableListContext list = tableListOf(f);
                putCursor(cellAtVideoOffset(tableListTypeAhead(list, character)));
            }
            break;
        case FieldKind::TextEntry:
            typeCharacter(character);
            if (state_.cursorIndex >= field(f).length) nextFieldMove(Move::Typed);
            break;
        case FieldKind::OutputText:
            break;
        }
    }
}

// The three key tables, in order: the whole key word, the character, the scan code. True when a
// table had the key.
bool ScreenEngine::handleKey(std::uint16_t word) {
    const std::size_t f = state_.currentField;
    const FieldKind kind = field(f).kind();
    const bool text = kind == FieldKind::TextEntry;
    auto listKey = [&](ListKey which) {
        if (kind != FieldKind::TableList || variables_.table(field(f).dataRef) == nullptr) return;
        TableListContext list = tableListOf(f);
        putCursor(cellAtVideoOffset(tableListKey(list, which)));
    };
    if (word == key::tab) {
        nextFieldMove(Move::Tab);
        return true;
    }
    switch (asciiOf(word)) {
    case key::enter:
        nextFieldMove(Move::Enter);
        return true;
    case key::backspace:
        if (text) backspace();
        return true;
    case key::infoLine:
        toggleInfoLine();
        return true;
    default:
        break;
    }
    switch (scanOf(word)) {
    case key::del:
        if (text) deleteCharacter();
        return true;
    case key::ins:
        if (text) toggleInsert();
        return true;
    case key::up:
        if (text)
            previousFieldMove();
        else if (kind == FieldKind::ChoiceList)
            choiceItem(f, state_.lists[f].item - (state_.lists[f].item > 0 ? 1u : 0u));
        else
            listKey(ListKey::LineUp);
        return true;
    case key::down:
        if (text)
            nextFieldMove(Move::Down);
        else if (kind == FieldKind::ChoiceList)
            choiceItem(f, state_.lists[f].item + 1u);
        else
            listKey(ListKey::LineDown);
        return true;
    case key::left:
        if (text) cursorLeft();
        return true;
    case key::right:
        if (text) cursorRight();
        return true;
    case key::shiftTab:
        previousFieldMove();
        return true;
    case key::pageDown:
        listKey(ListKey::PageDown);
        return true;
    case key::pageUp:
        listKey(ListKey::PageUp);
        return true;
    case key::home:
        if (text)
            cursorHome();
        else
            listKey(ListKey::Home);
        return true;
    case key::end:
        if (text)
            cursorEnd();
        else
            listKey(ListKey::End);
        return true;
    default:
        return false;
    }
}

// --- entering and leaving fields -------------------------------------------------------------

void ScreenEngine::enterField(std::size_t f) {
    state_.currentField = f;
    const FieldDescriptor descriptor = field(f);
    switch (descriptor.kind()) {
    case FieldKind::TextEntry:
        state_.cursorIndex = 0;
        if (cellOf(f, 0) % columns != 0) applyHighlightRule(cellOf(f, 0) - 1);
        paintField(f, state_.highlight);
        putCursor(state_.fieldPlaces[f]);
        break;
    case FieldKind::ChoiceList: {
        // The item keeps the highlight it had when the field was left: its own first cell is
        // looked at before it is repainted.
        const std::size_t item = state_.lists[f].accepted ? state_.lists[f].item : 0;
        const ScreenCell place = state_.fieldPlaces[f];
        applyHighlightRule((std::size_t{place.row} + item) * columns + place.column);
        choiceItem(f, item);
        break;
    }
    case FieldKind::TableList:
        if (variables_.table(descriptor.dataRef) != nullptr) {
            TableListContext list = tableListOf(f);
            putCursor(cellAtVideoOffset(enterTableList(list)));
        }
        break;
    case FieldKind::OutputText:
        break; // neither highlighted nor given the cursor
    }
}

bool ScreenEngine::leaveForward(std::size_t f) {
    const FieldDescriptor descriptor = field(f);
    if (descriptor.isList()) {
        storeSelection(f);
        return true;
    }
    if (!validateField(f)) return false;
    paintField(f, mapAttribute(descriptor.attribute));
    return true;
}

void ScreenEngine::leaveBackward(std::size_t f) {
    const FieldDescriptor descriptor = field(f);
    if (descriptor.isList())
        storeSelection(f);
    else
        paintField(f, mapAttribute(descriptor.attribute));
}

// Tab, Enter, Down in a text entry, a full field, or an output field stepped over. Past the last
// field, Tab and Down wrap to the first; anything else ends the form.
void ScreenEngine::nextFieldMove(Move move) {
    const std::size_t count = state_.formFieldCount;
    const std::size_t f = state_.currentField;
    if (!leaveForward(f)) return;
    std::size_t next = f + 1;
    if (next >= count) {
        next = 0;
        if (move != Move::Tab && move != Move::Down) {
            state_.formDone = true;
            return;
        }
    }
    enterField(next);
}

// Shift+Tab, Up in a text entry: no checks, no wrap; output fields are passed back over.
void ScreenEngine::previousFieldMove() {
    std::size_t f = state_.currentField;
    leaveBackward(f);
    if (f > 0) --f;
    enterField(f);
    while (field(f).kind() == FieldKind::OutputText && f > 0) {
        paintField(f, mapAttribute(field(f).attribute));
        enterField(--f);
    }
}

// --- checks ------------------------------------------------------------------------------------

void ScreenEngine::showMessage(Screen message) {
    saveEngineState();
    showScreen(message);
    restoreEngineState();
}

bool ScreenEngine::validateField(std::size_t f) {
    const FieldDescriptor descriptor = field(f);
    if (descriptor.kind() != FieldKind::TextEntry && descriptor.kind() != FieldKind::OutputText)
        return true;
    std::optional<Screen> failed =
        checkField(descriptor, state_.formRecord.options(descriptor), variableOf(descriptor));
    if (!failed) return true;
    showMessage(*failed);
    return false;
}

// Ctrl+Enter: every text entry from the current field to the last is checked, the cursor on each
// while its check runs; at the first that fails the form goes on where it was.
bool ScreenEngine::validateRest() {
    const std::size_t rememberedField = state_.currentField;
    const std::size_t rememberedIndex = state_.cursorIndex;
    const ScreenCell rememberedCursor = state_.fieldCursor;
    const std::size_t count = state_.formFieldCount;
    for (std::size_t f = rememberedField; f < count; ++f) {
        if (field(f).kind() != FieldKind::TextEntry) continue;
        state_.currentField = f;
        state_.cursorIndex = 0;
        putCursor(state_.fieldPlaces[f]);
        if (!validateField(f)) {
            state_.currentField = rememberedField;
            state_.cursorIndex = rememberedIndex;
            putCursor(rememberedCursor);
            return false;
        }
    }
    return true;
}

// --- choice lists --------------------------------------------------------------------------------

// Makes `item` current, if the list has it: the old item back in the field's colour, the new one
// highlighted, the cursor on it.
void ScreenEngine::choiceItem(std::size_t f, std::size_t item) {
    const FieldDescriptor descriptor = field(f);
    ItemList items = state_.formRecord.items(descriptor);
    if (item >= items.size()) return;
    ListState& list = state_.lists[f];
    const ScreenCell place = state_.fieldPlaces[f];
    auto paintItem = [&](std::size_t k, std::uint8_t attribute) {
        std::size_t first = (std::size_t{place.row} + k) * columns + place.column;
        for (std::size_t i = 0; i < descriptor.length; ++i)
            if (std::uint8_t* at = cellAt(first + i)) at[1] = attribute;
        return first;
    };
    paintItem(list.item, mapAttribute(descriptor.attribute));
    list.item = static_cast<std::uint8_t>(item);
    std::size_t first = (std::size_t{place.row} + item) * columns + place.column;
    applyHighlightRule(first);
    paintItem(item, state_.highlight);
    list.cell = {place.column, static_cast<std::uint8_t>(place.row + item)};
    putCursor(list.cell);
}

// A character jumps to the first item that starts with it, letters without regard to case.
void ScreenEngine::letterJump(std::size_t f, std::uint8_t character) {
    ItemList items = state_.formRecord.items(field(f));
    for (std::size_t k = 0; k < items.size(); ++k) {
        auto first = static_cast<std::uint8_t>(items[k].empty() ? 0 : items[k][0]);
        if (toUpperAscii(first) == toUpperAscii(character)) {
            choiceItem(f, k);
            return;
        }
    }
}

void ScreenEngine::storeSelection(std::size_t f) {
    const FieldDescriptor descriptor = field(f);
    std::span<std::uint8_t> result = variables_.bytes(descriptor.resultRef);
    if (descriptor.kind() == FieldKind::ChoiceList) {
        ListState& list = state_.lists[f];
        ItemList items = state_.formRecord.items(descriptor);
        if (list.item < items.size() && result.size() >= descriptor.length + 3u) {
            std::copy(items[list.item].begin(), items[list.item].end(), result.begin());
            result[descriptor.length + 2u] = list.item;
        }
        list.accepted = true;
        return;
    }
    if (variables_.table(descriptor.dataRef) == nullptr) return;
    TableListContext list = tableListOf(f);
    storeTableSelection(list, result);
}

TableListContext ScreenEngine::tableListOf(std::size_t f) {
    const FieldDescriptor descriptor = field(f);
    const ScreenCell place = state_.fieldPlaces[f];
    return TableListContext{bios_.textMemory(),
                            tables_,
                            *variables_.table(descriptor.dataRef),
                            listSelection_,
                            static_cast<std::uint16_t>(place.row * 160u + place.column * 2u),
                            descriptor.length,
                            mapAttribute(descriptor.attribute),
                            state_.highlight,
                            state_.options.pickInPlace,
                            state_.lists[f].highlightedRow,
                            state_.endRow};
}

// Pick mode ends on the first table list from the current field on.
void ScreenEngine::endPick() {
    const std::size_t count = state_.formFieldCount;
    for (std::size_t f = state_.currentField; f < count; ++f) {
        if (field(f).kind() != FieldKind::TableList) continue;
        state_.currentField = f;
        if (variables_.table(field(f).dataRef) != nullptr) {
            TableListContext list = tableListOf(f);
            endTableListPick(list);
        }
        return;
    }
}

// --- the info line
// ---------------------------------------------------------------------------------

void ScreenEngine::toggleInfoLine() {
    std::uint8_t* row24 = cellAt(24 * columns);
    if (!infoLineOn_)
        std::copy(row24, row24 + 160, infoRowArea_.begin());
    else
        std::copy(infoRowArea_.begin(), infoRowArea_.end(), row24);
    infoLineOn_ = !infoLineOn_;
    tellWindowRows();
}

void ScreenEngine::drawInfoLine() {
    const ScreenCell cursor = state_.fieldCursor;
    saveEngineState();
    // Always drawn whole, colours and blanks too: not redrawn in place over a display-only
    // window that is up (a message line), which would keep what is beneath its blank cells.
    state_.displayOnlyUp = false;
    decimalDigits16(cursor.column, 2, reinterpret_cast<char*>(infoColumn_.data()));
    decimalDigits16(cursor.row, 2, reinterpret_cast<char*>(infoRow_.data()));
    decimalDigits16(state_.currentScreenId, 5, reinterpret_cast<char*>(infoScreenId_.data()));
    showScreen(Screen::InfoLine);
    restoreEngineState();
    bios_.setCursorPosition(cursor.row, cursor.column);
}

std::uint16_t ScreenEngine::readKey() {
    if (infoLineOn_) drawInfoLine();
    bios_.discardWaitingKeys();
    return bios_.readKey();
}

} // namespace snt
