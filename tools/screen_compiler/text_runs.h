#pragma once
// The characters of a window: the picture's cells in CP437, then one text run per stretch of
// text in a row. Field cells hold no text: a field is drawn from its variable.

#include <cstdint>
#include <vector>

#include "error_sink.h"
#include "record_layout.h"
#include "screen_source.h"
#include "window_geometry.h"

namespace snt::screen_compiler {

// The CP437 character of every cell in reading order; blank under the fields.
std::vector<std::uint8_t> pictureCharacters(const ScreenSource& source,
                                            const WindowGeometry& window,
                                            const std::vector<bool>& fieldCells,
                                            const ScreenErrors& errors);

// One run per stretch of text in a row: characters that are not blanks and not field cells,
// single blanks inside a stretch included. Each run carries the attribute of its first cell.
std::vector<TextRunEntry> makeTextRuns(const WindowGeometry& window,
                                       const std::vector<bool>& fieldCells,
                                       const std::vector<std::uint8_t>& characters,
                                       const std::vector<std::uint8_t>& attributes);

// A run must end inside its row.
void checkTextRuns(const std::vector<TextRunEntry>& runs, const WindowGeometry& window,
                   int screenLine, const ScreenErrors& errors);

} // namespace snt::screen_compiler
