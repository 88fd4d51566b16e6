/*
 * Converts a window's picture to CP437 bytes and cuts each row into runs of text. The bytes from
 * pictureCharacters, blank under the fields, are what makeTextRuns scans row by row through a
 * RowText, and checkTextRuns then tests the finished runs against the window's width. The cell
 * vectors are all indexed by WindowGeometry::at, so they must be built for the same window.
 */
#include "text_runs.h"

#include <cstdio>
#include <string>

#include "cp437_map.h"

namespace snt::screen_compiler {

namespace {

std::string codePoint(char32_t character) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
    return code;
}

// One row of the window, seen as text and gaps. It holds references, so the window and both
// vectors must outlive it.
class RowText {
public:
    RowText(const WindowGeometry& window, const std::vector<bool>& fieldCells,
            const std::vector<std::uint8_t>& characters, int row)
        : window_(window), fieldCells_(fieldCells), characters_(characters), row_(row) {}

    bool isText(int column) const {
        const std::size_t at = window_.at(column, row_);
        return !fieldCells_[at] && characters_[at] != 0x20;
    }

    // Where the stretch that starts at a text cell ends: one blank between words stays in it.
    int stretchEnd(int start) const {
        // `end` is exclusive. In the row "AB C  D", starting at 0, the single blank at 2 is
        // bridged and `end` becomes 4; the two blanks there stop the stretch, so the run is "AB C"
        // and "D" starts another.
        int end = start;
        while (end < window_.width) {
            if (isText(end)) {
                // isText is also false for a field cell, so the field test is needed here: without
                // it a field one cell wide between two words would be swallowed by the run.
                ++end;
            } else if (end + 1 < window_.width && isText(end + 1) &&
                       !fieldCells_[window_.at(end, row_)]) {
                // Steps over the blank and the text cell after it, which has just been tested. A
                // stretch therefore never ends in a blank.
                end += 2;
            } else {
                break;
            }
        }
        return end;
    }

    std::vector<std::uint8_t> characters(int start, int end) const {
        std::vector<std::uint8_t> text;
        for (int c = start; c < end; ++c)
            text.push_back(characters_[window_.at(c, row_)]);
        return text;
    }

private:
    const WindowGeometry& window_;
    const std::vector<bool>& fieldCells_;
    const std::vector<std::uint8_t>& characters_;
    int row_;
};

} // namespace

// Indexes the picture and its row lines by the window's size without a bounds check, so the
// picture must already have the size that checkPictureSize asks for. A cell that is refused keeps
// its blank.
std::vector<std::uint8_t> pictureCharacters(const ScreenSource& source,
                                            const WindowGeometry& window,
                                            const std::vector<bool>& fieldCells,
                                            const ScreenErrors& errors) {
    std::vector<std::uint8_t> characters(window.cells(), 0x20);
    for (int r = 0; r < window.height; ++r) {
        const int rowLine = source.pictureRowLines[static_cast<std::size_t>(r)];
        for (int c = 0; c < window.width; ++c) {
            const std::size_t at = window.at(c, r);
            // The picture's characters under a field are not converted, so one without a CP437
            // form is no fault there.
            if (fieldCells[at]) continue;
            const char32_t character =
                source.picture[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            const auto byte = cp437Byte(character);
            if (!byte) {
                errors.fail(rowLine, "the character " + codePoint(character) + " at column " +
                                         std::to_string(c) + " has no CP437 form");
            } else if (*byte == 0xFF) {
                // A text's stored bytes are complements and end at a stored 00h, so FFh cannot
                // be written by a text run.
                errors.fail(
                    rowLine,
                    "character FFh cannot stand in a text (its complement ends the string)");
            } else {
                characters[at] = *byte;
            }
        }
    }
    return characters;
}

std::vector<TextRunEntry> makeTextRuns(const WindowGeometry& window,
                                       const std::vector<bool>& fieldCells,
                                       const std::vector<std::uint8_t>& characters,
                                       const std::vector<std::uint8_t>& attributes) {
    // Runs come out in reading order. A change of attribute inside a stretch does not start a new
    // run.
    std::vector<TextRunEntry> runs;
    for (int r = 0; r < window.height; ++r) {
        const RowText row(window, fieldCells, characters, r);
        int c = 0;
        while (c < window.width) {
            if (!row.isText(c)) {
                ++c;
                continue;
            }
            const int end = row.stretchEnd(c);
            runs.push_back({c, r, attributes[window.at(c, r)], row.characters(c, end)});
            // The stretch holds at least the cell at `c`, so the scan always moves on.
            c = end;
        }
    }
    return runs;
}

void checkTextRuns(const std::vector<TextRunEntry>& runs, const WindowGeometry& window,
                   int screenLine, const ScreenErrors& errors) {
    for (const TextRunEntry& run : runs) {
        // The sum is the column after the run's last cell, so it may equal the width: 5 characters
        // from column 75 end at 80 and fit a window 80 wide.
        if (run.column + static_cast<int>(run.characters.size()) > window.width)
            errors.fail(screenLine, "a text run leaves the window");
    }
}

} // namespace snt::screen_compiler
