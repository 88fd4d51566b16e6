#pragma once
// Where each field lies: the block of picture cells its marker covers, checked against what the
// field's kind and the field table allow.

#include <vector>

#include "error_sink.h"
#include "screen_source.h"
#include "window_geometry.h"

namespace snt::screen_compiler {

// A field's first cell and its size; a list field covers several rows.
struct PlacedField {
    int column = 0;
    int row = 0;
    int length = 0;
    int rows = 0;
};

struct FieldPlacement {
    std::vector<PlacedField> fields; // one per field of the source, in table order
    std::vector<bool> cells;         // the window's cells that fields take, in reading order
};

FieldPlacement placeFields(const ScreenSource& source, const WindowGeometry& window,
                           const ScreenErrors& errors);

} // namespace snt::screen_compiler
