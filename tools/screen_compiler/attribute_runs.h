#pragma once
// The colours of a window: each cell's attribute from the colour lines, then the fewest
// attribute runs that paint those cells.

#include <cstdint>
#include <vector>

#include "error_sink.h"
#include "record_layout.h"
#include "screen_source.h"
#include "window_geometry.h"

namespace snt::screen_compiler {

// The attribute of every cell in reading order. Each cell is named by one colour line at most;
// the line for the rest of the window colours the cells no other line names.
std::vector<std::uint8_t> paintColours(const ScreenSource& source, const WindowGeometry& window,
                                       const ScreenErrors& errors);

// The fewest runs in reading order; a run wraps into the next row only in a full-width window,
// where the next screen row is the window's next row.
std::vector<AttributeRunEntry> makeAttributeRuns(const WindowGeometry& window,
                                                 const std::vector<std::uint8_t>& attributes);

// The runs as they will be stored must cover each cell of the window once; false when not.
bool checkAttributeRuns(const std::vector<AttributeRunEntry>& runs, const WindowGeometry& window,
                        int screenLine, const ScreenErrors& errors);

} // namespace snt::screen_compiler
