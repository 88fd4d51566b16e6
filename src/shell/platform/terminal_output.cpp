#include "shell/platform/terminal_output.h"

#include <algorithm>
#include <array>

#include "shell/platform/cp437.h"
#include "shell/platform/machine_settings.h"

namespace snt {

namespace {

// PC colour c is ANSI colour ansiOfPc[c & 7], bright for c >= 8.
constexpr std::array<std::uint32_t, 8> ansiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

std::uint32_t ansiColour(int pcColour) {
    return ansiOfPc[pcColour & 7] + ((pcColour & 8) != 0 ? 8 : 0);
}

void appendNumber(std::string& out, unsigned value) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        out.push_back(digits[--n]);
}

// The monochrome display has no colours: an attribute is normal, bright, underlined, reverse or
// invisible, as on the PC's monochrome adapter.
CellLook monochromeLook(std::uint8_t attribute, bool blink) {
    CellLook look;
    int foreground = attribute & 0x07, background = (attribute >> 4) & 0x07;
    bool high = (attribute & 0x80) != 0;
    bool brightBackground = high && !blink;
    if (background == 7 && foreground == 0) {
        look.foreground = 0;
        look.background = brightBackground ? 15 : 7;
    } else if (foreground == 0 && background == 0) {
        look.foreground = 0;
        look.background = 0;
    } else {
        look.foreground = (attribute & 0x08) != 0 ? 15 : 7;
        look.background = 0;
        look.underline = foreground == 1 && background == 0;
    }
    look.blink = high && blink;
    return look;
}

} // namespace

ColourMode colourModeOf(const std::vector<std::string>& environment,
                        const TerminalAnswers& answers) {
    const std::string term = environmentValue(environment, "TERM").value_or("");
    const std::string colourTerm = environmentValue(environment, "COLORTERM").value_or("");
    if (term == "linux" || term.rfind("linux-", 0) == 0) return ColourMode::Console;
    if (colourTerm == "truecolor" || colourTerm == "24bit" || answers.keepsTrueColour ||
        term.find("-direct") != std::string::npos)
        return ColourMode::TrueColour;
    if (term.find("256color") != std::string::npos || answers.hasColour255)
        return ColourMode::Indexed256;
    return ColourMode::Ansi16;
}

std::uint8_t nearestIndexedColour(Rgb colour) {
    // The cube's levels are 0, 95, 135, 175, 215 and 255; the grey ramp runs 8, 18, ... 238.
    static constexpr int levels[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
    auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
    auto distance = [&colour](int r, int g, int b) {
        return (r - colour.red) * (r - colour.red) + (g - colour.green) * (g - colour.green) +
               (b - colour.blue) * (b - colour.blue);
    };
    const int r = level(colour.red), g = level(colour.green), b = level(colour.blue);
    const int cube = 16 + 36 * r + 6 * g + b;
    const int average = (colour.red + colour.green + colour.blue) / 3;
    const int step = average > 238 ? 23 : std::max(average - 3, 0) / 10;
    const int grey = 8 + 10 * step;
    if (distance(grey, grey, grey) < distance(levels[r], levels[g], levels[b]))
        return static_cast<std::uint8_t>(232 + step);
    return static_cast<std::uint8_t>(cube);
}

CellLook cellLook(std::uint8_t attribute, const TextScreen& screen, ColourMode mode) {
    if (screen.kind() == VideoKind::Mono) return monochromeLook(attribute, screen.blink());
    int foreground = attribute & 0x0F;
    int background = screen.blink() ? (attribute >> 4) & 0x07 : attribute >> 4;
    CellLook look;
    look.blink = screen.blink() && (attribute & 0x80) != 0;
    auto dacColour = [&screen, mode](int colour) {
        Rgb c = screen.textColour(colour);
        if (mode == ColourMode::Indexed256) return CellLook::indexedFlag | nearestIndexedColour(c);
        return CellLook::trueColourFlag | (std::uint32_t{c.red} << 16) |
               (std::uint32_t{c.green} << 8) | c.blue;
    };
    // The console shows the DAC colours through its palette, set apart from the cells.
    const bool dac = screen.kind() == VideoKind::Vga &&
                     (mode == ColourMode::TrueColour || mode == ColourMode::Indexed256);
    look.foreground = dac ? dacColour(foreground) : ansiColour(foreground);
    look.background = dac ? dacColour(background) : ansiColour(background);
    return look;
}

// A terminal of 24 rows, the size most terminals open at, cannot show the 25 rows of the screen:
// one is left out, and it is one that no window, field or message uses and the cursor is not on,
// so that the user loses nothing:
// - the lowest such row: the background's hint row at the bottom while no window reaches it,
//   which leaves every other row in its place; else the lowest row of plain background. What the
//   windows use changes when windows come and go, not with the keys typed into them, so the
//   picture does not move on every key;
// - when the windows use every row (a page as large as the screen), the lowest row that repeats
//   the row above it cell for cell (a blank row inside the page's frame): leaving it out loses
//   nothing either;
// - when there is no such row, nothing: the screen is shown as on any terminal too small for
//   it, the rows that fit and the request for room on the last, which tells the user why the
//   bottom is missing.
int rowToLeaveOut(const TextScreen& screen) {
    std::uint32_t used = screen.windowRows();
    if (screen.cursorLook() != CursorLook::Hidden && screen.cursorRow() < textRows)
        used |= 1u << screen.cursorRow();
    for (int row = textRows - 1; row >= 0; --row)
        if ((used & (1u << row)) == 0) return row;
    const auto memory = screen.memory();
    constexpr std::size_t rowBytes = textColumns * 2;
    for (int row = textRows - 1; row >= 1; --row) {
        if (screen.cursorLook() != CursorLook::Hidden && screen.cursorRow() == row) continue;
        const auto here = memory.begin() + static_cast<std::ptrdiff_t>(cellOffset(0, row));
        if (std::equal(here, here + rowBytes, here - rowBytes)) return row;
    }
    return -1;
}

TerminalOutput::TerminalOutput(ColourMode mode) : mode_(mode), shown_(textColumns * textRows) {}

void TerminalOutput::setSize(int columns, int rows) {
    // A size the terminal cannot tell counts as 80 x 25.
    if (columns <= 0 || rows <= 0) columns = textColumns, rows = textRows;
    if (columns != columns_ || rows != rows_) valid_ = false;
    columns_ = columns;
    rows_ = rows;
    // In a larger terminal the screen stands in the middle, as dialog and mc put their windows.
    columnOffset_ = std::max(columns_ - textColumns, 0) / 2;
    rowOffset_ = std::max(rows_ - textRows, 0) / 2;
}

std::string_view TerminalOutput::takeSequence() const {
    // Alternate screen, autowrap off, xterm's modifyOtherKeys level 1, the kitty keyboard
    // protocol's "disambiguate" flag (pushed on the alternate screen's own stack), bracketed
    // paste, plain colours, cleared.
    return "\x1b[?1049h\x1b[?7l\x1b[>4;1m\x1b[>1u\x1b[?2004h\x1b[0m\x1b[2J";
}

std::string_view TerminalOutput::releaseSequence() const {
    // On the console also its palette as it was (OSC R, ended by ST for other terminals' sake).
    if (mode_ == ColourMode::Console)
        return "\x1b[<u\x1b[>4;0m\x1b[?2004l\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l"
               "\x1b]R\x1b\\";
    return "\x1b[<u\x1b[>4;0m\x1b[?2004l\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";
}

void TerminalOutput::moveTo(int row, int column, std::string& out) {
    if (row == cursorRow_ && column == cursorColumn_) return;
    out += "\x1b[";
    if (row == cursorRow_ && column > cursorColumn_ && cursorColumn_ >= 0) {
        appendNumber(out, static_cast<unsigned>(column - cursorColumn_));
        out.push_back('C');
    } else {
        appendNumber(out, static_cast<unsigned>(terminalRow(row) + 1));
        out.push_back(';');
        appendNumber(out, static_cast<unsigned>(column + columnOffset_ + 1));
        out.push_back('H');
    }
    cursorRow_ = row;
    cursorColumn_ = column;
}

void TerminalOutput::appendColour(std::string& out, std::uint32_t colour, bool background) const {
    if ((colour & CellLook::trueColourFlag) != 0) {
        out += background ? "48;2;" : "38;2;";
        appendNumber(out, (colour >> 16) & 0xFF);
        out.push_back(';');
        appendNumber(out, (colour >> 8) & 0xFF);
        out.push_back(';');
        appendNumber(out, colour & 0xFF);
    } else if ((colour & CellLook::indexedFlag) != 0) {
        out += background ? "48;5;" : "38;5;";
        appendNumber(out, colour & 0xFF);
    } else if (colour < 8) {
        appendNumber(out, (background ? 40 : 30) + colour);
    } else if (mode_ == ColourMode::Console) {
        // The console has eight colours and an intensity bit each: bold for the foreground,
        // blink for the background (its blink bit is the VGA's bright background bit).
        out += background ? "5;" : "1;";
        appendNumber(out, (background ? 40 : 30) + colour - 8);
    } else {
        appendNumber(out, (background ? 100 : 90) + colour - 8);
    }
}

void TerminalOutput::setLook(const CellLook& look, std::string& out) {
    if (lookKnown_ && look == look_) return;
    out += "\x1b[0;";
    appendColour(out, look.foreground, false);
    out.push_back(';');
    appendColour(out, look.background, true);
    if (look.blink) out += ";5";
    if (look.underline) out += ";4";
    out.push_back('m');
    look_ = look;
    lookKnown_ = true;
}

// The console's sixteen palette entries (OSC P, indexed by ANSI colour) set to the DAC colours.
void TerminalOutput::setConsolePalette(const TextScreen& screen, std::string& out) {
    static constexpr char hex[] = "0123456789abcdef";
    for (int colour = 0; colour < 16; ++colour) {
        Rgb c = screen.textColour(colour);
        out += "\x1b]P";
        out.push_back(hex[ansiColour(colour)]);
        for (std::uint8_t v : {c.red, c.green, c.blue}) {
            out.push_back(hex[v >> 4]);
            out.push_back(hex[v & 15]);
        }
        out += "\x1b\\"; // ST: nothing on the console, the end of the string elsewhere
    }
    paletteKnown_ = true;
}

void TerminalOutput::repaintAll(std::string& out) {
    out += "\x1b[0m\x1b[2J";
    lookKnown_ = false;
    paletteKnown_ = false;
    cursorVisible_ = cursorStyle_ = -1;
    cursorRow_ = cursorColumn_ = -1;
    std::fill(shown_.begin(), shown_.end(), Shown{});
    bool small = (columns_ < textColumns || rows_ < textRows) && leftOut_ < 0;
    if (!small) return;
    // A terminal too small for the screen shows what fits and, on the line below it, asks for
    // more room.
    int messageRow = std::min(rows_ - 1, textRows);
    std::string message = " The screen needs 80 x 25; this terminal has ";
    appendNumber(message, static_cast<unsigned>(columns_));
    message += " x ";
    appendNumber(message, static_cast<unsigned>(rows_));
    message += ". ";
    message.resize(std::min<std::size_t>(message.size(), static_cast<std::size_t>(columns_)));
    out += "\x1b[";
    appendNumber(out, static_cast<unsigned>(messageRow + 1));
    out += ";1H\x1b[0;7m";
    out += message;
    out += "\x1b[0m";
}

void TerminalOutput::frame(const TextScreen& screen, std::string& out) {
    LookState state{screen.blink(), {}};
    for (int colour = 0; colour < 16; ++colour)
        state.colours[colour] = screen.textColour(colour);
    // Another row left out moves the rows below it: everything is drawn again.
    const int leftOut =
        columns_ >= textColumns && rows_ == textRows - 1 ? rowToLeaveOut(screen) : -1;
    if (leftOut != leftOut_) valid_ = false;
    leftOut_ = leftOut;
    bool sameLooks = valid_ && state == lastState_;
    if (!valid_) repaintAll(out);
    valid_ = true;
    if (mode_ == ColourMode::Console && screen.kind() == VideoKind::Vga &&
        (!paletteKnown_ || state.colours != lastState_.colours))
        setConsolePalette(screen, out);
    lastState_ = state;
    auto memory = screen.memory();
    bool small = (columns_ < textColumns || rows_ < textRows) && leftOut_ < 0;
    int visibleRows = small ? std::min(rows_ - 1, textRows) : textRows;
    int visibleColumns = std::min(columns_, textColumns);

    for (int row = 0; row < visibleRows; ++row) {
        if (row == leftOut_) continue;
        for (int column = 0; column < visibleColumns; ++column) {
            std::size_t offset = cellOffset(column, row);
            if (sameLooks && memory[offset] == lastMemory_[offset] &&
                memory[offset + 1] == lastMemory_[offset + 1])
                continue;
            Shown cell{cp437ToUnicode(screen.character(column, row)),
                       cellLook(screen.attribute(column, row), screen, mode_)};
            Shown& shown = shown_[static_cast<std::size_t>(row * textColumns + column)];
            if (cell == shown) continue;
            moveTo(row, column, out);
            setLook(cell.look, out);
            appendUtf8(out, cell.character);
            shown = cell;
            // With autowrap off the cursor stays on the terminal's last column; any other
            // column moves on.
            cursorColumn_ = column + columnOffset_ + 1 < columns_ ? column + 1 : -1;
        }
    }

    std::copy(memory.begin(), memory.end(), lastMemory_.begin());

    CursorLook cursor = screen.cursorLook();
    bool visible = cursor != CursorLook::Hidden && screen.cursorRow() < visibleRows &&
                   screen.cursorRow() != leftOut_ && screen.cursorColumn() < visibleColumns;
    if (visible) {
        // Blinking, as the PC's cursor: 1 a blinking block, 3 a blinking underline.
        int style = cursor == CursorLook::Block ? 1 : 3;
        if (style != cursorStyle_) {
            out += "\x1b[";
            appendNumber(out, static_cast<unsigned>(style));
            out += " q";
            cursorStyle_ = style;
        }
        moveTo(screen.cursorRow(), screen.cursorColumn(), out);
        if (cursorVisible_ != 1) out += "\x1b[?25h";
        cursorVisible_ = 1;
    } else if (cursorVisible_ != 0) {
        out += "\x1b[?25l";
        cursorVisible_ = 0;
    }
}

bool FramePacer::due(Clock::time_point now) {
    if (any_ && now - last_ < interval) return false;
    sent(now);
    return true;
}

} // namespace snt
