#pragma once
// The frame writer: keeps a copy of what the terminal shows and turns the text screen into the
// escape sequences that bring the terminal up to date, sending only the cells that changed.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/platform/text_screen.h"

namespace snt {

// How one cell is drawn: colours as ANSI colour numbers 0-15 or, with `trueColourFlag` set, as
// 0xRRGGBB.
struct CellLook {
    static constexpr std::uint32_t trueColourFlag = 0x1000000;
    std::uint32_t foreground = 7;
    std::uint32_t background = 0;
    bool blink = false;
    bool underline = false;
    bool operator==(const CellLook&) const = default;
};

// The look of a cell with `attribute` on `screen`. `trueColour`: the terminal shows 24-bit colour.
CellLook cellLook(std::uint8_t attribute, const TextScreen& screen, bool trueColour);

class TerminalOutput {
public:
    // `trueColour`: the terminal shows 24-bit colour (COLORTERM is truecolor or 24bit); it is
    // used on a VGA display only.
    explicit TerminalOutput(bool trueColour);

    // The terminal's size; a change repaints everything at the next frame.
    void setSize(int columns, int rows);
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // Forgets what the terminal shows: the next frame repaints everything.
    void invalidate() { valid_ = false; }

    // Appends to `out` what brings the terminal from what it shows to what `screen` holds.
    void frame(const TextScreen& screen, std::string& out);

    // Written when the terminal is taken: alternate screen, autowrap off, keys with modifiers
    // reported, screen cleared.
    static std::string_view takeSequence();
    // Written when it is given back: everything above undone, cursor as the terminal had it.
    static std::string_view releaseSequence();

private:
    struct Shown {
        char32_t character = unknownCharacter;
        CellLook look;
        bool operator==(const Shown&) const = default;
    };
    static constexpr char32_t unknownCharacter = 0xFFFFFFFF;

    void moveTo(int row, int column, std::string& out);
    void setLook(const CellLook& look, std::string& out);
    void repaintAll(std::string& out);

    // What decides the looks besides the attributes: when it is as at the last frame, a cell
    // whose two bytes are as they were then is as the terminal shows it.
    struct LookState {
        bool blink = false;
        std::array<Rgb, 16> colours{};
        bool operator==(const LookState&) const = default;
    };

    bool trueColour_;
    int columns_ = textColumns, rows_ = textRows;
    bool valid_ = false;
    std::vector<Shown> shown_; // textColumns x textRows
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
