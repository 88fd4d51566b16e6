#pragma once
// Reads a field line of a screen source: its marker, kind, variables, colour, flags and options,
// as in "field @ TextEntry exitAnswer attr 1F Required InitialAndAllowed "N" "Y" CaseBlind".

#include <optional>
#include <vector>

#include "error_sink.h"
#include "screen_source.h"
#include "source_tokens.h"

namespace snt::screen_compiler {

// The field, or nullopt when the line is wrong (the fault is reported on `errors`).
std::optional<FieldSource> readFieldLine(const std::vector<Token>& tokens, int lineNumber,
                                         const LineErrors& errors);

} // namespace snt::screen_compiler
