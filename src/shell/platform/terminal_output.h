#pragma once
// The frame writer: keeps a copy of what the terminal shows and turns the text screen into the
// escape sequences that bring the terminal up to date, sending only the cells that changed.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/platform/key_decoder.h"
#include "shell/platform/text_screen.h"

namespace snt {

// What the terminal can show, decided from TERM, COLORTERM and the terminal's answers.
enum class ColourMode : std::uint8_t {
    Ansi16,     // the sixteen ANSI colours, SGR 30-37, 90-97, 40-47 and 100-107
    Indexed256, // 256 colours: the PC's colours as the nearest of the fixed cube and grey ramp
    TrueColour, // 24-bit colour
    Console,    // the Linux console: eight colours, bold for the bright ones and blink for the
                // bright backgrounds (which is what its blink bit shows), and a palette of its own
};

// TERM=linux is the console; COLORTERM truecolor or 24bit, a TERM *-direct or a terminal that
// keeps a 24-bit colour is 24-bit; a TERM *-256color or a terminal that knows colour 255 has 256
// colours; anything else the sixteen.
ColourMode colourModeOf(const std::vector<std::string>& environment,
                        const TerminalAnswers& answers);
// Whether the terminal can show the VGA's colour registers (its DAC): 24-bit colour, 256 colours
// (the nearest of them) or the console's own palette.
constexpr bool showsDacColours(ColourMode mode) {
    return mode != ColourMode::Ansi16;
}
// The nearest colour of the 256-colour cube (16-231) and grey ramp (232-255).
std::uint8_t nearestIndexedColour(Rgb colour);

// How one cell is drawn: colours as ANSI colour numbers 0-15, with `indexedFlag` set as one of
// the 256 colours, or with `trueColourFlag` set as 0xRRGGBB.
struct CellLook {
    static constexpr std::uint32_t trueColourFlag = 0x1000000;
    static constexpr std::uint32_t indexedFlag = 0x2000000;
    std::uint32_t foreground = 7;
    std::uint32_t background = 0;
    bool blink = false;
    bool underline = false;
    bool operator==(const CellLook&) const = default;
};

// The look of a cell with `attribute` on `screen`. The DAC colours are shown on a VGA display
// only; a colour display has the terminal's own sixteen colours.
CellLook cellLook(std::uint8_t attribute, const TextScreen& screen, ColourMode mode);

// On a terminal of 24 rows (and 80 columns or more) the screen shows 24 of its 25 rows; this is
// the one left out, or -1 when none can be (see terminal_output.cpp for how it is chosen).
int rowToLeaveOut(const TextScreen& screen);

class TerminalOutput {
public:
    explicit TerminalOutput(ColourMode mode);
    ColourMode colourMode() const { return mode_; }

    // The terminal's size; a change repaints everything at the next frame. A terminal larger
    // than 80 x 25 shows the screen in its middle; one of 24 rows leaves a row out
    // (rowToLeaveOut); a smaller one shows what fits and asks for room.
    void setSize(int columns, int rows);
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // Forgets what the terminal shows: the next frame repaints everything.
    void invalidate() { valid_ = false; }

    // Appends to `out` what brings the terminal from what it shows to what `screen` holds.
    void frame(const TextScreen& screen, std::string& out);

    // Written when the terminal is taken: alternate screen, autowrap off, keys with modifiers
    // reported, bracketed paste, screen cleared.
    std::string_view takeSequence() const;
    // Written when it is given back: everything above undone, cursor as the terminal had it, and
    // the console's palette as it was.
    std::string_view releaseSequence() const;

private:
    struct Shown {
        char32_t character = unknownCharacter;
        CellLook look;
        bool operator==(const Shown&) const = default;
    };
    static constexpr char32_t unknownCharacter = 0xFFFFFFFF;

    void moveTo(int row, int column, std::string& out);
    // The terminal row that shows screen row `row` (not the one left out).
    int terminalRow(int row) const {
        return row + rowOffset_ - (leftOut_ >= 0 && row > leftOut_ ? 1 : 0);
    }
    void setLook(const CellLook& look, std::string& out);
    void appendColour(std::string& out, std::uint32_t colour, bool background) const;
    void repaintAll(std::string& out);
    void setConsolePalette(const TextScreen& screen, std::string& out);

    // What decides the looks besides the attributes: when it is as at the last frame, a cell
    // whose two bytes are as they were then is as the terminal shows it.
    struct LookState {
        bool blink = false;
        std::array<Rgb, 16> colours{};
        bool operator==(const LookState&) const = default;
    };

    ColourMode mode_;
    int columns_ = textColumns, rows_ = textRows;
    // Where the screen's top left cell is on the terminal.
    int rowOffset_ = 0, columnOffset_ = 0;
    // The screen row a terminal of 24 rows leaves out at this frame; -1: none.
    int leftOut_ = -1;
    bool valid_ = false;
    bool paletteKnown_ = false; // the console's palette holds the DAC colours of lastState_
    std::vector<Shown> shown_;  // textColumns x textRows
    std::array<std::uint8_t, textMemorySize> lastMemory_{};
    LookState lastState_;
    // The terminal's own state, as far as it is known.
    int cursorRow_ = -1, cursorColumn_ = -1; // -1: not known
    bool lookKnown_ = false;
    CellLook look_;
    int cursorVisible_ = -1; // -1: not known
    int cursorStyle_ = -1;   // the DECSCUSR number sent last
};

// Frames while the program works go out at most 60 times a second.
class FramePacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration interval = std::chrono::microseconds(1000000 / 60);

    // Whether a frame may go out at `now`; remembers it as sent when it may.
    bool due(Clock::time_point now);
    // A frame went out at `now` anyway (the program waits for a key).
    void sent(Clock::time_point now) { last_ = now, any_ = true; }

private:
    Clock::time_point last_{};
    bool any_ = false;
};

} // namespace snt
