#pragma once
// Puts the values given to the compiler (the program's version) into the picture cells their
// "value" lines name, before the screen is laid out.

#include "error_sink.h"
#include "screen_compiler.h"
#include "screen_source.h"

namespace snt::screen_compiler {

// Each value left-aligned in its cells and padded with blanks.
void putValues(ScreenSource& screen, const ValueMap& values, ErrorSink& errors);

} // namespace snt::screen_compiler
