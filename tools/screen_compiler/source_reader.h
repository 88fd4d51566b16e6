#pragma once
// Reads a screen source file into the screens it describes. Every fault of a line is reported
// with the line and the screen it lies in; the screens are checked against the record format
// only when they are laid out.

#include <vector>

#include "error_sink.h"
#include "screen_compiler.h"
#include "screen_source.h"

namespace snt::screen_compiler {

// Appends the file's screens to `screens`.
void readSourceFile(const SourceFile& file, std::vector<ScreenSource>& screens, ErrorSink& errors);

} // namespace snt::screen_compiler
