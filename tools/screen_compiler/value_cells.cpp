/*
 * Writes the compiler's given values over the picture cells reserved for them. Each value line is
 * looked up by name, measured against its cells and written into the picture as code points. This
 * must happen before pictureCharacters reads the picture, since the values reach the text runs
 * only through it.
 */
#include "value_cells.h"

#include <string>

namespace snt::screen_compiler {

namespace {

// In this range ASCII and Unicode codes agree, so a plain cast makes the picture's char32_t.
bool isPrintableAscii(char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E;
}

void putValue(ScreenSource& screen, const ValueLine& value, const ValueMap& values,
              const LineErrors& errors) {
    const auto found = values.find(value.name);
    if (found == values.end()) {
        errors.fail("no value " + value.name + " was given to the compiler");
        return;
    }
    const std::string& text = found->second;
    // Both columns are inclusive: columns 10 to 14 are 5 cells, and "1.2" fills three of them and
    // blanks two. The first column must not lie after the last.
    const auto width = static_cast<std::size_t>(value.lastColumn - value.firstColumn + 1);
    if (text.size() > width) {
        errors.fail("the value of " + value.name + " (\"" + text + "\") is longer than its " +
                    std::to_string(width) + " cells");
        return;
    }
    // The row is tested first because the second test indexes the picture with it.
    if (value.row >= static_cast<int>(screen.picture.size()) ||
        value.lastColumn >= static_cast<int>(screen.picture[value.row].size())) {
        errors.fail("the value's cells are outside the picture");
        return;
    }
    for (std::size_t i = 0; i < width; ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        if (!isPrintableAscii(c)) {
            errors.fail("the value of " + value.name +
                        " holds a character other than printable ASCII");
            return;
        }
        screen.picture[value.row][value.firstColumn + i] = static_cast<char32_t>(c);
    }
}

} // namespace

void putValues(ScreenSource& screen, const ValueMap& values, ErrorSink& errors) {
    for (const ValueLine& value : screen.values)
        putValue(screen, value, values, LineErrors(errors, screen.path, value.line, screen.id));
}

} // namespace snt::screen_compiler
