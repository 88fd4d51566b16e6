#include "field_placement.h"

#include <algorithm>
#include <set>
#include <string>

namespace snt::screen_compiler {

namespace {

namespace format = record_format;

// The smallest block that holds every cell of the marker, and how many cells hold it.
struct MarkerCells {
    PlacedField block;
    int count = 0;
};

MarkerCells findMarkerCells(const ScreenSource& source, const WindowGeometry& window,
                            char32_t marker) {
    int first = -1, last = -1, count = 0, left = window.width, right = -1;
    for (int r = 0; r < window.height; ++r) {
        for (int c = 0; c < window.width; ++c) {
            if (source.picture[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] != marker)
                continue;
            if (first < 0) first = r;
            last = r;
            left = std::min(left, c);
            right = std::max(right, c);
            ++count;
        }
    }
    return {{left, first, right - left + 1, last - first + 1}, count};
}

bool isList(FieldKind kind) {
    return kind == FieldKind::ChoiceList || kind == FieldKind::TableList;
}

// What the field's kind and place in the table demand of its block.
void checkFieldBlock(const FieldSource& field, std::size_t index, const MarkerCells& cells,
                     const ScreenErrors& errors) {
    const PlacedField& block = cells.block;
    if (cells.count != block.length * block.rows) {
        errors.fail(field.line, "the field's marker cells are not one block (is the marker "
                                "used in the window's text?)");
    }
    if (!isList(field.kind) && block.rows != 1)
        errors.fail(field.line, "a text field is one row high");
    if (field.kind == FieldKind::ChoiceList && block.rows != static_cast<int>(field.items.size())) {
        errors.fail(field.line, "the choice list marks " + std::to_string(block.rows) +
                                    " rows for " + std::to_string(field.items.size()) + " items");
    }
    if (block.length > 255) errors.fail(field.line, "a field is at most 255 cells long");
    if (isList(field.kind) && index >= format::listFieldPlaces)
        errors.fail(field.line, "a list field must be among the first ten fields");
}

void markFieldCells(const PlacedField& field, const WindowGeometry& window,
                    std::vector<bool>& cells) {
    for (int r = field.row; r < field.row + field.rows; ++r) {
        for (int c = field.column; c < field.column + field.length; ++c)
            cells[window.at(c, r)] = true;
    }
}

} // namespace

FieldPlacement placeFields(const ScreenSource& source, const WindowGeometry& window,
                           const ScreenErrors& errors) {
    if (source.fields.size() > format::maxFields) {
        errors.fail(source.fields[format::maxFields].line,
                    "a screen has at most 20 fields; this is field " +
                        std::to_string(format::maxFields + 1));
    }
    FieldPlacement placement;
    placement.cells.assign(window.cells(), false);
    std::set<char32_t> markers;
    for (std::size_t f = 0; f < source.fields.size(); ++f) {
        const FieldSource& field = source.fields[f];
        placement.fields.emplace_back();
        if (field.marker == U' ' || !markers.insert(field.marker).second) {
            errors.fail(field.line, "each field needs a marker of its own, not a blank");
            continue;
        }
        const MarkerCells cells = findMarkerCells(source, window, field.marker);
        if (cells.count == 0) {
            errors.fail(field.line, "the field's marker is not in the picture");
            continue;
        }
        checkFieldBlock(field, f, cells, errors);
        markFieldCells(cells.block, window, placement.cells);
        placement.fields.back() = cells.block;
    }
    return placement;
}

} // namespace snt::screen_compiler
