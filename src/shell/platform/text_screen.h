#pragma once
// The PC's text screen as the video BIOS keeps it: 80 x 25 cells of (character, attribute), the
// video mode, the cursor, the blink switch and the VGA colour registers (DAC).

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace snt {

inline constexpr int textColumns = 80;
inline constexpr int textRows = 25;
// Two bytes a cell, character then attribute, 160 bytes a row, page 0 at offset 0.
inline constexpr std::size_t textMemorySize = textColumns * textRows * 2;
inline constexpr int dacRegisterCount = 256;

// What the emulated display is: colour text (mode 3), monochrome (mode 7), or colour on a VGA with
// an analog colour display whose DAC registers colour the terminal where it can show 24-bit colour.
enum class VideoKind : std::uint8_t { Color, Mono, Vga };

// The answer of function 1Ah/00h: AL = 1Ah when the call is supported, BL the active display
// code, BH the alternate display code.
struct DisplayCombination {
    std::uint8_t al = 0x1A;
    std::uint8_t active = 0;
    std::uint8_t alternate = 0;
};

// How the cursor's scan lines look on a terminal.
enum class CursorLook : std::uint8_t { Hidden, Underline, Block };

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0; // 0-255
    bool operator==(const Rgb&) const = default;
};

// The text memory's cell at (column, row).
constexpr std::size_t cellOffset(int column, int row) {
    return static_cast<std::size_t>(row * textColumns + column) * 2;
}

// A rectangle of cells.
struct TextArea {
    std::uint8_t column = 0, row = 0, width = 0, height = 0;
};

class TextScreen {
public:
    explicit TextScreen(VideoKind kind = VideoKind::Color);

    VideoKind kind() const { return kind_; }
    // The display found once the terminal has answered, before anything is drawn.
    void setKind(VideoKind kind) { kind_ = kind; }
    std::uint8_t videoMode() const { return kind_ == VideoKind::Mono ? 0x07 : 0x03; }

    std::span<std::uint8_t, textMemorySize> memory() { return cells_; }
    std::span<const std::uint8_t, textMemorySize> memory() const { return cells_; }
    std::uint8_t character(int column, int row) const { return cells_[cellOffset(column, row)]; }
    std::uint8_t attribute(int column, int row) const {
        return cells_[cellOffset(column, row) + 1];
    }
    // Writes `text` from (column, row) on in one attribute, cut at the row's end.
    void write(int column, int row, std::string_view text, std::uint8_t attribute);

    std::uint8_t cursorRow() const { return cursorRow_; }
    std::uint8_t cursorColumn() const { return cursorColumn_; }
    void setCursor(std::uint8_t row, std::uint8_t column);
    // CH = start line, CL = end line, as function 01h takes them.
    std::uint16_t cursorShape() const { return cursorShape_; }
    void setCursorShape(std::uint16_t shape) { cursorShape_ = shape; }
    CursorLook cursorLook() const;

    // On: attribute bit 7 blinks. Off: it selects the bright background colours.
    bool blink() const { return blink_; }
    void setBlink(bool on) { blink_ = on; }

    DisplayCombination displayCombination() const;

    // The rows that the windows up now use (bit r for row r); the other rows show only the
    // background, and a terminal of 24 rows may leave one of them out. Every row until the
    // program that draws the windows says otherwise.
    static constexpr std::uint32_t allRows = (1u << textRows) - 1;
    std::uint32_t windowRows() const { return windowRows_; }
    void setWindowRows(std::uint32_t rows) { windowRows_ = rows & allRows; }

    // Functions 10h/17h and 10h/12h: `count` registers from `first`, three bytes (red, green,
    // blue, 0-63) each. Registers past the last one are left out.
    void readDac(int first, int count, std::uint8_t* rgb) const;
    void writeDac(int first, int count, const std::uint8_t* rgb);
    // The colour text colour 0-15 shows now: through the attribute controller's palette
    // registers (0-5, 14h, 7, 38h-3Fh) to the DAC, scaled from 0-63 to 0-255.
    Rgb textColour(int colour) const;

    // The screen as text: each row with its trailing spaces cut, blank rows left out, a newline
    // after each row, the characters in UTF-8.
    std::string text() const;
    // The same for a rectangle of the screen, clipped to it.
    std::string text(const TextArea& area) const;

private:
    VideoKind kind_;
    std::array<std::uint8_t, textMemorySize> cells_{};
    std::uint8_t cursorRow_ = 0, cursorColumn_ = 0;
    std::uint16_t cursorShape_ = 0x0607;
    std::uint32_t windowRows_ = allRows;
    bool blink_ = true; // as a mode set leaves it; the program switches it off
    std::array<std::uint8_t, dacRegisterCount * 3> dac_{};
};

} // namespace snt
