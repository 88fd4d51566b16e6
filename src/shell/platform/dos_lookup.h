#pragma once
// A look at one path through DOS find first, for the checks that only ask what is there: the
// search runs in a transfer area of the call's own, and the program's transfer area is unset
// after it, so that no search is left going.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/platform/dos.h"

namespace snt {

// Every entry: files of any attribute, directories and the volume label.
inline constexpr std::uint16_t everyEntryMask = 0x7F;

struct FoundEntry {
    DosStatus status;
    std::array<std::uint8_t, diskTransferAreaSize> area{}; // what was found, when it was

    bool found() const { return status.ok(); }
    std::uint8_t attribute() const { return area[dta_offset::attribute]; }
};

FoundEntry findOnce(Dos& dos, std::string_view pathWithPattern, std::uint16_t attributeMask);

// A directory, its path ending with "\", is there when DOS finds anything in it, or finds it
// empty (12h: an empty root has no "." and "..").
bool directoryFound(Dos& dos, const std::string& directoryWithBackslash);

// A file written under that name can replace what is there: nothing, or a file that is neither
// read-only nor a directory.
bool replaceableEntry(Dos& dos, std::string_view path);

} // namespace snt
