#pragma once
// Lays out one screen: checks its window and picture, places its fields, paints its colours,
// makes its attribute and text runs and its field table.

#include <optional>

#include "error_sink.h"
#include "record_layout.h"
#include "screen_source.h"

namespace snt::screen_compiler {

// nullopt when the window, its picture, its colours or its runs are wrong: each step needs the
// one before it whole. Faults of the field table (items, variables) are reported but the layout
// is still returned, so that the record's size is checked too; the caller sees them in the
// error count.
std::optional<RecordLayout> layOutScreen(const ScreenSource& source, const ScreenErrors& errors);

} // namespace snt::screen_compiler
