#pragma once
// The window of a screen: where it goes and how big it is, checked against the 80 x 25 screen,
// and its picture checked against that size.

#include <cstddef>
#include <optional>

#include "error_sink.h"
#include "screen_source.h"

namespace snt::screen_compiler {

struct WindowGeometry {
    int column = 0; // for a cursor-relative window, the offset from the field cursor
    int row = 0;
    int width = 0;
    int height = 0;

    std::size_t cells() const { return static_cast<std::size_t>(width * height); }
    // The index of a cell in reading order.
    std::size_t at(int cellColumn, int cellRow) const {
        return static_cast<std::size_t>(cellRow * width + cellColumn);
    }
};

// The window's geometry, or nullopt when its place, size or palette is wrong.
std::optional<WindowGeometry> checkWindowGeometry(const ScreenSource& source,
                                                  const ScreenErrors& errors);

// The picture must be the window, row for row and cell for cell.
void checkPictureSize(const ScreenSource& source, const WindowGeometry& window,
                      const ScreenErrors& errors);

} // namespace snt::screen_compiler
