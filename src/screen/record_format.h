#pragma once
// The byte layout of a screen record: the values its header, flags, field table and option lists
// use. Shared by the reading side (screen_record.h) and the screen compiler.

#include <cstddef>
#include <cstdint>

namespace snt {

enum class ScreenFlag : std::uint8_t {
    Shadow = 0x01,
    StaysUp = 0x02,
    CursorRelative = 0x08,
    BlinkWhileShown = 0x40,
    CustomPalette = 0x80,
};

enum class FieldKind : std::uint8_t {
    TextEntry = 0,
    ChoiceList = 1,
    TableList = 2,
    OutputText = 3,
};

enum class FieldFlag : std::uint8_t {
    Numeric = 0x02,
    HasOptions = 0x08,
    Required = 0x20,
};

enum class OptionCode : std::uint16_t {
    MinValue = 1,
    MaxValue = 2,
    InitialValue = 7,
    AllowedValues = 8,
    InitialAndAllowed = 9,
    CaseBlind = 10,
    ThousandsCommas = 11,
    RightJustify = 12,
    ZeroFill = 13,
};

namespace record_format {

// Every table and list of a record ends with this word.
inline constexpr std::uint16_t endMarker = 0xFFFF;
// Records start on this boundary.
inline constexpr std::size_t alignment = 16;

// Header words.
inline constexpr std::size_t geometryOffsetWord = 0;
inline constexpr std::size_t attributeRunsOffsetWord = 2;
inline constexpr std::size_t textRunsOffsetWord = 4;
inline constexpr std::size_t fieldTableOffsetWord = 6;
inline constexpr std::size_t unusedLongHeaderWord = 8;
inline constexpr std::size_t paletteOffsetWord = 10;

// The short header of every record but the backgrounds, and the long one of the backgrounds.
inline constexpr std::uint16_t shortGeometryOffset = 0x0008;
inline constexpr std::uint16_t shortAttributeRunsOffset = 0x0013;
inline constexpr std::uint16_t longGeometryOffset = 0x000C;
inline constexpr std::uint16_t longPaletteOffset = 0x0017;
inline constexpr std::uint16_t longAttributeRunsOffset = 0x0047;

// The geometry block: column, row, width, height, screen flags, a reserved byte, then the id.
inline constexpr std::size_t geometrySize = 6;
inline constexpr std::size_t screenIdOffsetInGeometry = 6;
inline constexpr std::size_t screenIdLength = 5;

inline constexpr std::size_t paletteColours = 16;
inline constexpr std::size_t paletteSize = paletteColours * 3;

inline constexpr std::size_t attributeRunSize = 4;
inline constexpr std::size_t textRunSize = 5;
inline constexpr std::size_t fieldDescriptorSize = 12;

inline constexpr std::size_t maxFields = 20;
// List fields keep per-field state in the first ten places only.
inline constexpr std::size_t listFieldPlaces = 10;

} // namespace record_format

} // namespace snt
