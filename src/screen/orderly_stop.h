#pragma once
// The one way out of the program from anywhere: a notice, then the end with an exit code.

#include <cstdint>

// The notices of a record table's faults, and that of DOS refusing memory, stand beside the
// record tables, which stop the program through the handler they are given.
#include "tracker/record_table.h"

namespace snt {

class Dos;
class ScreenEngine;

// Screens whose notice ends the program at once.
namespace stop_notice {
inline constexpr std::uint16_t trackerBuffer = 81;
inline constexpr std::uint16_t reportIncomplete = 331;
inline constexpr std::uint16_t filesValueRange = 340;
} // namespace stop_notice

// Shows the notice (a window that waits for a key) and ends the program with the exit code; the
// terminal is given back on the way out.
[[noreturn]] void orderlyStop(ScreenEngine& screen, Dos& dos, std::uint16_t noticeScreenId,
                              std::uint8_t exitCode);

} // namespace snt
