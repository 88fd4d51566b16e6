// Editing inside a text entry field: every keystroke changes the bound variable at once.

#include <algorithm>

#include "screen/field_values.h"
#include "screen/screen_engine.h"

namespace snt {

void ScreenEngine::redrawText(std::size_t f) {
    std::span<std::uint8_t> text = fieldCharacters(field(f), variableOf(field(f)));
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::uint8_t* at = cellAt(cellOf(f, i))) at[0] = text[i] == 0 ? ' ' : text[i];
}

void ScreenEngine::typeCharacter(std::uint8_t character) {
    const std::size_t f = state_.currentField;
    std::span<std::uint8_t> text = fieldCharacters(field(f), variableOf(field(f)));
    const std::size_t length = field(f).length;
    // At the end of the field the character is not stored; the form then moves on.
    if (state_.cursorIndex >= length || text.empty()) {
        state_.cursorIndex = length;
        return;
    }
    if (state_.insertMode) {
        // The last character of the field is lost.
        std::copy_backward(text.begin() + static_cast<std::ptrdiff_t>(state_.cursorIndex),
                           text.end() - 1, text.end());
        redrawText(f);
    }
    text[state_.cursorIndex] = character;
    if (std::uint8_t* at = cellAt(cellOf(f, state_.cursorIndex))) {
        at[0] = character;
        at[1] = state_.highlight;
    }
    ++state_.cursorIndex;
    putCursor({static_cast<std::uint8_t>(cellOf(f, state_.cursorIndex) % 80),
               static_cast<std::uint8_t>(cellOf(f, state_.cursorIndex) / 80)});
}

void ScreenEngine::cursorRight() {
    if (state_.cursorIndex >= field(state_.currentField).length) return;
    ++state_.cursorIndex;
    std::size_t cell = cellOf(state_.currentField, state_.cursorIndex);
    putCursor({static_cast<std::uint8_t>(cell % 80), static_cast<std::uint8_t>(cell / 80)});
}

void ScreenEngine::cursorLeft() {
    if (state_.cursorIndex == 0) return;
    --state_.cursorIndex;
    std::size_t cell = cellOf(state_.currentField, state_.cursorIndex);
    putCursor({static_cast<std::uint8_t>(cell % 80), static_cast<std::uint8_t>(cell / 80)});
}

// One cell left, and that cell blanked; the characters to the right stay where they are.
void ScreenEngine::backspace() {
    if (state_.cursorIndex == 0) return;
    cursorLeft();
    const std::size_t f = state_.currentField;
    std::span<std::uint8_t> text = fieldCharacters(field(f), variableOf(field(f)));
    if (text.empty()) return;
    text[state_.cursorIndex] = ' ';
    if (std::uint8_t* at = cellAt(cellOf(f, state_.cursorIndex))) {
        at[0] = ' ';
        at[1] = state_.highlight;
    }
}

void ScreenEngine::deleteCharacter() {
    const std::size_t f = state_.currentField;
    std::span<std::uint8_t> text = fieldCharacters(field(f), variableOf(field(f)));
    if (state_.cursorIndex >= text.size()) return;
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(state_.cursorIndex) + 1, text.end(),
              text.begin() + static_cast<std::ptrdiff_t>(state_.cursorIndex));
    text.back() = ' ';
    redrawText(f);
}

void ScreenEngine::toggleInsert() {
    state_.insertMode = !state_.insertMode;
    bios_.setCursorShape(state_.insertMode ? insertCursorShape : normalCursorShape);
}

void ScreenEngine::cursorHome() {
    state_.cursorIndex = 0;
    putCursor(state_.fieldPlaces[state_.currentField]);
}

// Right after the last character that is not blank (a space or a zero byte).
void ScreenEngine::cursorEnd() {
    const std::size_t f = state_.currentField;
    std::span<std::uint8_t> text = fieldCharacters(field(f), variableOf(field(f)));
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == 0))
        --end;
    state_.cursorIndex = end;
    std::size_t cell = cellOf(f, end);
    putCursor({static_cast<std::uint8_t>(cell % 80), static_cast<std::uint8_t>(cell / 80)});
}

} // namespace snt
