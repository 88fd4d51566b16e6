#pragma once
// Writes a laid-out screen record as the bytes the display reads: header, geometry and screen
// id, palette, attribute runs, text runs and their string pool, field table, item lists and
// option lists, in that order.

#include <cstdint>
#include <vector>

#include "record_layout.h"

namespace snt::screen_compiler {

// The largest record its 16-bit offsets can address.
inline constexpr std::size_t largestRecordSize = 0xFFFF;

// The record's bytes; the caller checks them against largestRecordSize.
std::vector<std::uint8_t> writeRecordImage(const RecordLayout& layout);

} // namespace snt::screen_compiler
