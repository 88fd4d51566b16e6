#pragma once
// The unattended scan keeps only the highest-named tracker files of a PC: before it adds today's
// file, every file from place keepCount of the list on (the highest name at place 1) is deleted,
// so that with today's file keepCount remain. 0 and 1 both delete every old file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace snt {

struct TrackerListContext;

struct RotationResult {
    std::uint32_t deleted = 0;
    std::vector<std::string> notDeleted; // files that could not be deleted, D930101.SNT
    // A file could not be deleted; the others still were.
    bool deleteFailed() const { return !notDeleted.empty(); }
};

// The list is built on the Erase list's table, never shown.
RotationResult rotateTrackerFiles(const TrackerListContext& context, std::string_view scanDirectory,
                                  std::string_view pcName, std::uint16_t keepCount);

} // namespace snt
