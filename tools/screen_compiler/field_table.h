#pragma once
// The field table of a record: each field's place, colour, kind and flags, the program
// variables it is bound to, a choice list's items and a field's options.

#include <vector>

#include "error_sink.h"
#include "field_placement.h"
#include "record_layout.h"
#include "screen_source.h"

namespace snt::screen_compiler {

// One entry per field, in table order. The faults of items come first, then each field's.
std::vector<FieldEntry> layOutFieldTable(const ScreenSource& source,
                                         const std::vector<PlacedField>& placed,
                                         const ScreenErrors& errors);

} // namespace snt::screen_compiler
