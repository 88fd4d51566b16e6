#include "shell/platform/text_screen.h"

#include <algorithm>

#include "shell/platform/cp437.h"

namespace snt {

namespace {

// The attribute controller's palette registers as a colour text mode sets them: which DAC
// register shows each of the sixteen text colours. The program changes only the DAC.
constexpr std::array<std::uint8_t, 16> paletteRegisters = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

} // namespace

TextScreen::TextScreen(VideoKind kind) : kind_(kind) {
    // A mode set clears the screen to spaces in light grey on black.
    for (std::size_t i = 0; i < textMemorySize; i += 2) {
        cells_[i] = 0x20;
        cells_[i + 1] = 0x07;
    }
    // A text mode loads the first 64 DAC registers with the 64 colours of the EGA: register bits
    // 00rgbRGB, a capital bit adding 2Ah to its component, a small one 15h. The other registers
    // are black.
    for (int reg = 0; reg < 64; ++reg) {
        auto component = [reg](int high, int low) {
            return static_cast<std::uint8_t>(((reg >> high) & 1) * 0x2A +
                                             ((reg >> low) & 1) * 0x15);
        };
        dac_[reg * 3] = component(2, 5);
        dac_[reg * 3 + 1] = component(1, 4);
        dac_[reg * 3 + 2] = component(0, 3);
    }
}

void TextScreen::write(int column, int row, std::string_view text, std::uint8_t attribute) {
    for (char c : text) {
        if (column >= textColumns) break;
        cells_[cellOffset(column, row)] = static_cast<std::uint8_t>(c);
        cells_[cellOffset(column, row) + 1] = attribute;
        ++column;
    }
}

void TextScreen::setCursor(std::uint8_t row, std::uint8_t column) {
    cursorRow_ = row;
    cursorColumn_ = column;
}

CursorLook TextScreen::cursorLook() const {
    int start = (cursorShape_ >> 8) & 0x1F;
    int end = cursorShape_ & 0x1F;
    // Bit 5 of CH switches the cursor off on the PC as well, so 2000h hides it.
    if ((cursorShape_ & 0x2000) != 0 || start > end) return CursorLook::Hidden;
    // The BIOS scan lines are those of an eight-line cell, whatever the display.
    return start >= 4 ? CursorLook::Underline : CursorLook::Block;
}

DisplayCombination TextScreen::displayCombination() const {
    // 08h: VGA with analog colour display; 04h: an EGA with a colour display (no DAC to use);
    // 01h: a monochrome display adapter.
    switch (kind_) {
    case VideoKind::Vga:
        return {0x1A, 0x08, 0x00};
    case VideoKind::Color:
        return {0x1A, 0x04, 0x00};
    case VideoKind::Mono:
        return {0x1A, 0x01, 0x00};
    }
    return {};
}

void TextScreen::readDac(int first, int count, std::uint8_t* rgb) const {
    for (int reg = first; reg < first + count && reg < dacRegisterCount; ++reg)
        std::copy_n(&dac_[reg * 3], 3, rgb + (reg - first) * 3);
}

void TextScreen::writeDac(int first, int count, const std::uint8_t* rgb) {
    for (int reg = first; reg < first + count && reg < dacRegisterCount; ++reg)
        for (int i = 0; i < 3; ++i)
            dac_[reg * 3 + i] = rgb[(reg - first) * 3 + i] & 0x3F;
}

Rgb TextScreen::textColour(int colour) const {
    const std::uint8_t* v = &dac_[paletteRegisters[colour & 15] * 3];
    auto scale = [](std::uint8_t x) { return static_cast<std::uint8_t>((x << 2) | (x >> 4)); };
    return {scale(v[0]), scale(v[1]), scale(v[2])};
}

std::string TextScreen::text() const {
    return text(TextArea{0, 0, textColumns, textRows});
}

std::string TextScreen::text(const TextArea& area) const {
    std::string out;
    const int left = std::min<int>(area.column, textColumns);
    const int right = std::min<int>(left + area.width, textColumns);
    const int bottom = std::min<int>(area.row + area.height, textRows);
    for (int row = area.row; row < bottom; ++row) {
        int end = right;
        auto blank = [](std::uint8_t c) { return c == 0x20 || c == 0x00 || c == 0xFF; };
        while (end > left && blank(character(end - 1, row)))
            --end;
        if (end == left) continue;
        for (int column = left; column < end; ++column)
            appendUtf8(out, cp437ToUnicode(character(column, row)));
        out.push_back('\n');
    }
    return out;
}

} // namespace snt
