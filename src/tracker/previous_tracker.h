#pragma once
// The tracker file that a new one of the same tracker directory is compared with, for the daily
// report: of the other tracker files there (*.SNT), the one whose date and time (the DOS stamp
// the directory search gives, to two seconds) is the latest not later than the new file's.
//
// - A file stamped the same two seconds as the new one counts as before it: the new one is the
//   last written.
// - Of two files of the same stamp, the one with the higher name: the one the tracker file list
//   shows first (D930504A.SNT above D930504.SNT), as it would be picked there.
// - A file stamped later than the new one (a clock set back since, a file copied in) is not
//   before it, and is passed over.
// - Directories and the volume label are no tracker files, whatever their names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace snt {

class Dos;

struct TrackerFileFound {
    std::string name;       // "D930504.SNT"
    std::uint16_t date = 0; // packed DOS date and time
    std::uint16_t time = 0;
};

// `directory` ends with "\"; `newName` is the new file's name, which is never the answer.
std::optional<TrackerFileFound> previousTrackerFile(Dos& dos, const std::string& directory,
                                                    std::string_view newName, std::uint16_t newDate,
                                                    std::uint16_t newTime);

} // namespace snt
