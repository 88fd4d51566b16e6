#pragma once

#include <cstdint>

namespace snt {

inline constexpr std::uint8_t exitNormal = 0;
// The report file could not be written in full.
inline constexpr std::uint8_t exitReportIncomplete = 8;
// The emulated PC itself cannot go on: a bad setting, or a key wait that no key can answer.
inline constexpr std::uint8_t exitPlatformStop = 2;

} // namespace snt
