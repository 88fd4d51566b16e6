#pragma once

#include <cstdint>

namespace snt {

// The flags every part of the program reads.
struct ProgramFlags {
    std::uint8_t quietMode = 0;      // /QUIET: the unattended scan shows no window
    std::uint8_t unattendedMode = 0; // the unattended scan is running
};

} // namespace snt
