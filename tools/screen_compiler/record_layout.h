#pragma once
// A screen record laid out and checked, entry by entry, in the values it will store: what the
// record image is written from.

#include <cstdint>
#include <string>
#include <vector>

#include "screen_source.h"

namespace snt::screen_compiler {

struct AttributeRunEntry {
    int column = 0;
    int row = 0;
    std::uint8_t attribute = 0;
    int count = 0;
};

struct TextRunEntry {
    int column = 0;
    int row = 0;
    std::uint8_t attribute = 0;           // the colour of the run's first cell
    std::vector<std::uint8_t> characters; // CP437, as shown
};

struct FieldEntry {
    std::uint8_t column = 0;
    std::uint8_t row = 0;
    std::uint8_t attribute = 0;
    std::uint8_t length = 0;
    FieldKind kind = FieldKind::TextEntry;
    std::uint8_t flags = 0;
    // A choice list's dataRef is the record offset of its item list, known once it is written.
    std::uint16_t dataRef = 0;
    std::uint16_t resultRef = 0;
    std::vector<std::uint8_t> items; // a choice list's items, each `length` bytes of plain text
    std::vector<OptionSource> options;
};

struct RecordLayout {
    std::string screenId;
    std::uint8_t column = 0; // modulo 256, for a cursor-relative window's negative offsets
    std::uint8_t row = 0;
    std::uint8_t width = 0;
    std::uint8_t height = 0;
    std::uint8_t flags = 0;
    std::vector<PaletteEntry> palette; // the backgrounds' only, which take the long header
    std::vector<AttributeRunEntry> attributeRuns;
    std::vector<TextRunEntry> textRuns;
    std::vector<FieldEntry> fields;
};

} // namespace snt::screen_compiler
