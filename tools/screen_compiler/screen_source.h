#pragma once
// A screen as its source describes it, read but not yet checked against the record format: the
// reading side fills it, the layout turns it into a record.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "screen/record_format.h"

namespace snt::screen_compiler {

// Closes a picture row to keep its trailing blanks; not a CP437 character.
inline constexpr char32_t pictureRowEnd = U'\u00A6';

// "colour 1F" (the rest of the window), "colour 1E rows 1-2 cols 2-17" (a block; a missing
// range means every row or column), "colour 1B frame" (the outer ring).
struct ColourLine {
    enum class Kind { Rest, Block, Frame };
    int line = 0;
    std::uint8_t attribute = 0;
    Kind kind = Kind::Rest;
    int firstRow = -1;
    int lastRow = -1;
    int firstColumn = -1;
    int lastColumn = -1;
};

struct OptionSource {
    OptionCode code{};
    std::vector<std::uint8_t> data;
};

struct ItemSource {
    int line = 0;
    std::string text;
};

struct FieldSource {
    int line = 0;
    char32_t marker = 0;
    FieldKind kind = FieldKind::TextEntry;
    std::string variable; // the bound variable, or a table list's record table
    std::string result;   // a list's result variable
    std::optional<std::uint8_t> attribute;
    std::uint8_t flags = 0;
    std::vector<OptionSource> options;
    std::vector<ItemSource> items;
};

// A block of picture cells that takes a value given to the compiler (the program's version).
struct ValueLine {
    int line = 0;
    std::string name;
    int row = -1;
    int firstColumn = -1;
    int lastColumn = -1;
};

using PaletteEntry = std::array<std::uint8_t, 3>; // red, green, blue

struct ScreenSource {
    std::string path;
    int line = 0;
    std::string id;
    std::string handle;
    std::optional<std::pair<int, int>> at;
    std::optional<std::pair<int, int>> size;
    int atLine = 0;
    std::uint8_t flags = 0;
    std::vector<PaletteEntry> palette;
    int paletteLine = 0;
    std::vector<ColourLine> colours;
    int pictureLine = 0;
    std::vector<std::vector<char32_t>> picture;
    std::vector<int> pictureRowLines;
    std::vector<FieldSource> fields;
    std::vector<ValueLine> values;

    bool hasFlag(ScreenFlag flag) const { return (flags & static_cast<std::uint8_t>(flag)) != 0; }
};

} // namespace snt::screen_compiler
