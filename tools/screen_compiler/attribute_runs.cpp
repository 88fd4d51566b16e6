#include "attribute_runs.h"

#include <string>

namespace snt::screen_compiler {

namespace {

class CellPainter {
public:
    CellPainter(const WindowGeometry& window, const ScreenErrors& errors)
        : window_(window), errors_(errors), paintedBy_(window.cells(), 0),
          attributes_(window.cells(), 0) {}

    void paintFrame(const ColourLine& colour) {
        for (int r = 0; r < window_.height; ++r) {
            for (int c = 0; c < window_.width; ++c) {
                if (r == 0 || c == 0 || r == window_.height - 1 || c == window_.width - 1)
                    paintCell(colour, c, r);
            }
        }
    }

    // A block without rows takes every row, one without columns every column.
    void paintBlock(const ColourLine& colour) {
        const int firstRow = colour.firstRow < 0 ? 0 : colour.firstRow;
        const int lastRow = colour.firstRow < 0 ? window_.height - 1 : colour.lastRow;
        const int firstColumn = colour.firstColumn < 0 ? 0 : colour.firstColumn;
        const int lastColumn = colour.firstColumn < 0 ? window_.width - 1 : colour.lastColumn;
        if (lastRow >= window_.height || lastColumn >= window_.width) {
            errors_.fail(colour.line, "the colour block reaches outside the window");
            return;
        }
        for (int r = firstRow; r <= lastRow; ++r) {
            for (int c = firstColumn; c <= lastColumn; ++c) {
                if (!paintCell(colour, c, r)) return; // one report per line is enough
            }
        }
    }

    // Gives the rest's attribute to every cell not painted yet; without a rest line, the first
    // such cell is a fault.
    void paintRest(const ColourLine* rest, int screenLine) {
        for (std::size_t at = 0; at < paintedBy_.size(); ++at) {
            if (paintedBy_[at] != 0) continue;
            if (rest == nullptr) {
                const int c = static_cast<int>(at) % window_.width;
                const int r = static_cast<int>(at) / window_.width;
                errors_.fail(screenLine, "the cell at column " + std::to_string(c) + ", row " +
                                             std::to_string(r) + " has no colour");
                return;
            }
            attributes_[at] = rest->attribute;
        }
    }

    std::vector<std::uint8_t> take() { return std::move(attributes_); }

private:
    // False when the cell was painted already.
    bool paintCell(const ColourLine& colour, int c, int r) {
        if (c < 0 || r < 0 || c >= window_.width || r >= window_.height) return true;
        const std::size_t at = window_.at(c, r);
        if (paintedBy_[at] != 0) {
            errors_.fail(colour.line, "the cell at column " + std::to_string(c) + ", row " +
                                          std::to_string(r) + " is covered twice (also by line " +
                                          std::to_string(paintedBy_[at]) + ")");
            return false;
        }
        paintedBy_[at] = colour.line;
        attributes_[at] = colour.attribute;
        return true;
    }

    const WindowGeometry& window_;
    const ScreenErrors& errors_;
    std::vector<int> paintedBy_; // the colour line that painted a cell; 0 for none yet
    std::vector<std::uint8_t> attributes_;
};

} // namespace

std::vector<std::uint8_t> paintColours(const ScreenSource& source, const WindowGeometry& window,
                                       const ScreenErrors& errors) {
    CellPainter painter(window, errors);
    const ColourLine* rest = nullptr;
    for (const ColourLine& colour : source.colours) {
        switch (colour.kind) {
        case ColourLine::Kind::Rest:
            if (rest != nullptr) {
                errors.fail(colour.line, "a second colour line for the rest of the window (line " +
                                             std::to_string(rest->line) + " is the first)");
            }
            rest = &colour;
            break;
        case ColourLine::Kind::Frame:
            painter.paintFrame(colour);
            break;
        case ColourLine::Kind::Block:
            painter.paintBlock(colour);
            break;
        }
    }
    painter.paintRest(rest, source.line);
    return painter.take();
}

std::vector<AttributeRunEntry> makeAttributeRuns(const WindowGeometry& window,
                                                 const std::vector<std::uint8_t>& attributes) {
    const bool wraps = window.width == 80;
    std::vector<AttributeRunEntry> runs;
    for (int r = 0; r < window.height; ++r) {
        for (int c = 0; c < window.width; ++c) {
            const std::uint8_t attribute = attributes[window.at(c, r)];
            if (!runs.empty()) {
                AttributeRunEntry& last = runs.back();
                const bool sameRow = last.row == r;
                if (last.attribute == attribute && last.count < 255 && (sameRow || wraps)) {
                    ++last.count;
                    continue;
                }
            }
            runs.push_back({c, r, attribute, 1});
        }
    }
    return runs;
}

bool checkAttributeRuns(const std::vector<AttributeRunEntry>& runs, const WindowGeometry& window,
                        int screenLine, const ScreenErrors& errors) {
    std::vector<int> covered(window.cells(), 0);
    for (const AttributeRunEntry& run : runs) {
        int c = run.column, r = run.row;
        for (int k = 0; k < run.count; ++k) {
            if (c >= window.width) {
                if (window.width != 80) {
                    errors.fail(screenLine, "an attribute run leaves the window");
                    return false;
                }
                c = 0;
                ++r;
            }
            if (r >= window.height) {
                errors.fail(screenLine, "an attribute run passes the window's last row");
                return false;
            }
            ++covered[window.at(c, r)];
            ++c;
        }
    }
    for (int count : covered) {
        if (count != 1) {
            errors.fail(screenLine, "the attribute runs do not cover each cell once");
            return false;
        }
    }
    return true;
}

} // namespace snt::screen_compiler
