/*
 * Takes one screen from its source form to a record layout in stages: window and picture size,
 * then fields, colours and characters, then runs, then the field table. A stage starts only when
 * those before it reported no fault, since it builds on their results.
 */
#include "screen_layout.h"

#include "attribute_runs.h"
#include "field_placement.h"
#include "field_table.h"
#include "text_runs.h"
#include "window_geometry.h"

namespace snt::screen_compiler {

namespace {

// The header and geometry values; a cursor-relative offset is stored modulo 256.
RecordLayout recordGeometry(const ScreenSource& source, const WindowGeometry& window) {
    RecordLayout layout;
    layout.screenId = source.id;
    // An offset of -1 is stored as 255, while 22 stays 22.
    layout.column = static_cast<std::uint8_t>(window.column & 0xFF);
    layout.row = static_cast<std::uint8_t>(window.row & 0xFF);
    layout.width = static_cast<std::uint8_t>(window.width);
    layout.height = static_cast<std::uint8_t>(window.height);
    layout.flags = source.flags;
    layout.palette = source.palette;
    return layout;
}

} // namespace

std::optional<RecordLayout> layOutScreen(const ScreenSource& source, const ScreenErrors& errors) {
    const std::size_t errorsBefore = errors.count();
    // Compared with the count on entry, so faults reported before this call do not stop the
    // screen.
    const auto failed = [&] { return errors.count() != errorsBefore; };

    const std::optional<WindowGeometry> window = checkWindowGeometry(source, errors);
    if (!window) return std::nullopt;
    checkPictureSize(source, *window, errors);
    if (failed()) return std::nullopt;

    // These three steps run without a test between them, so their faults are reported together.
    // The field cells found here also shape the text runs.
    const FieldPlacement placement = placeFields(source, *window, errors);
    const std::vector<std::uint8_t> attributes = paintColours(source, *window, errors);
    const std::vector<std::uint8_t> characters =
        pictureCharacters(source, *window, placement.cells, errors);
    if (failed()) return std::nullopt;

    RecordLayout layout = recordGeometry(source, *window);
    layout.attributeRuns = makeAttributeRuns(*window, attributes);
    layout.textRuns = makeTextRuns(*window, placement.cells, characters, attributes);
    // The text runs are checked only once the attribute runs have passed.
    if (checkAttributeRuns(layout.attributeRuns, *window, source.line, errors))
        checkTextRuns(layout.textRuns, *window, source.line, errors);
    if (failed()) return std::nullopt;

    layout.fields = layOutFieldTable(source, placement.fields, errors);
    return layout;
}

} // namespace snt::screen_compiler
