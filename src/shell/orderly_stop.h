#pragma once

#include <cstdint>

namespace snt {

struct Program;

// Screens whose notice ends the program at once.
namespace stop_notice {
inline constexpr std::uint16_t memoryError = 41;       // DOS refused a memory block
inline constexpr std::uint16_t tableCreatedTwice = 42; // a record table made while it exists
inline constexpr std::uint16_t tableNotFreed = 43;     // no table to free, or memory not taken back
inline constexpr std::uint16_t tableNotOpen = 46; // a record added to a table that is not there
inline constexpr std::uint16_t trackerBuffer = 81;
inline constexpr std::uint16_t reportIncomplete = 331;
inline constexpr std::uint16_t filesValueRange = 340;
} // namespace stop_notice

// The one way out of the program from anywhere: shows the notice (a window that waits for a key)
// and ends the program with the exit code; the terminal is given back on the way out.
[[noreturn]] void orderlyStop(Program& program, std::uint16_t noticeScreenId,
                              std::uint8_t exitCode);

} // namespace snt
