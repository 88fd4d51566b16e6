/*
 * Checks a screen's position, size, palette and picture before anything is laid out from them.
 * checkWindowGeometry yields the WindowGeometry only when position, size and palette all pass, and
 * checkPictureSize then compares the picture with it. Faults go to the ScreenErrors under the
 * source line they belong to, and the checks carry on after most of them so that one pass reports
 * several.
 */
#include "window_geometry.h"

#include <string>

namespace snt::screen_compiler {

namespace {

namespace format = record_format;

bool checkPlace(const ScreenSource& source, const WindowGeometry& window,
                const ScreenErrors& errors) {
    bool good = true;
    // These limits apply to cursor-relative windows too, and keep a window to at most 2000 cells.
    if (window.width < 1 || window.width > 80 || window.height < 1 || window.height > 25) {
        errors.fail(source.atLine, "the size must be 1-80 by 1-25");
        good = false;
    }
    const int column = window.column, row = window.row;
    // Where such a window lands depends on the cursor, so only the range of the offset is tested,
    // not the fit. An offset of -1 is stored as 255.
    if (source.hasFlag(ScreenFlag::CursorRelative)) {
        // The offset from the field cursor is stored modulo 256.
        if (column < -128 || column > 127 || row < -128 || row > 127) {
            errors.fail(source.atLine, "a cursor-relative offset must be -128 to 127");
            good = false;
        }
    } else if (column < 0 || row < 0 || column + window.width > 80 || row + window.height > 25) {
        errors.fail(source.atLine, "the window does not fit the 80 x 25 screen");
        good = false;
    }
    return good;
}

bool checkPalette(const ScreenSource& source, const ScreenErrors& errors) {
    bool good = true;
    // Equal means a mismatch: the flag is set and the palette empty, or the flag is clear and a
    // palette present.
    if (source.hasFlag(ScreenFlag::CustomPalette) == source.palette.empty()) {
        errors.fail(source.paletteLine != 0 ? source.paletteLine : source.line,
                    "a palette goes with the CustomPalette flag, and only with it");
        good = false;
    }
    // An empty palette is left to the test above, so a missing one is not reported twice.
    if (!source.palette.empty() && source.palette.size() != format::paletteColours) {
        errors.fail(source.paletteLine, "the palette has " + std::to_string(source.palette.size()) +
                                            " entries, not 16");
        good = false;
    }
    return good;
}

} // namespace

std::optional<WindowGeometry> checkWindowGeometry(const ScreenSource& source,
                                                  const ScreenErrors& errors) {
    // Both must be present before they are dereferenced below.
    if (!source.at || !source.size) {
        errors.fail(source.line, "the screen needs \"at\" and \"size\"");
        return std::nullopt;
    }
    const WindowGeometry window{source.at->first, source.at->second, source.size->first,
                                source.size->second};
    // Both checks run before either result is tested; joining the calls with && would hide palette
    // faults behind a wrong position.
    const bool placed = checkPlace(source, window, errors);
    const bool painted = checkPalette(source, errors);
    if (!placed || !painted) return std::nullopt;
    return window;
}

// Returns nothing, so a caller learns of a mismatch only from the errors, and must do so before
// pictureCharacters indexes the picture.
void checkPictureSize(const ScreenSource& source, const WindowGeometry& window,
                      const ScreenErrors& errors) {
    if (source.pictureLine == 0) {
        errors.fail(source.line, "the screen has no picture");
        return;
    }
    if (static_cast<int>(source.picture.size()) != window.height) {
        errors.fail(source.pictureLine, "the picture is " + std::to_string(source.picture.size()) +
                                            " rows high, the window " +
                                            std::to_string(window.height));
    }
    // Goes by the picture's own rows, not the window's height, so a picture of the wrong height is
    // still checked for width without reading past its end.
    for (std::size_t r = 0; r < source.picture.size(); ++r) {
        const int cells = static_cast<int>(source.picture[r].size());
        if (cells != window.width) {
            errors.fail(source.pictureRowLines[r],
                        "picture row " + std::to_string(r) + " is " + std::to_string(cells) +
                            " cells wide, the window " + std::to_string(window.width));
        }
    }
}

} // namespace snt::screen_compiler
