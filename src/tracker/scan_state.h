#pragma once
// What one drive scan builds and works with: the directory table and the file table, the real
// paths of the directories too deep for the path field, the fields of the progress window and of
// the list of scanned directories. One per program; a test makes a fresh one.

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/platform/dos.h"
#include "tracker/record_table.h"
#include "tracker/tracker_entry.h"

namespace snt {

class BoundVariables;

// A directory whose path does not fit the path field: the path by which it is listed. Its path
// field holds directoryKey(realPath, salt) (see directory_key.h). Kept only until it is listed.
struct LongDirectory {
    std::uint32_t recordNumber = 0; // its place in the directory table while the scan runs
    std::uint8_t salt = 0;          // 0 unless another directory's key came out alike
    std::string realPath;           // C:\...\NAME\, upper case
};

struct ScanState {
    // Binds the tables and the fields of the progress and list windows.
    explicit ScanState(BoundVariables& variables);
    ScanState(const ScanState&) = delete;
    ScanState& operator=(const ScanState&) = delete;

    RecordTable directoryTable{static_cast<std::uint8_t>(directoryEntrySize), 10};
    RecordTable fileTable{static_cast<std::uint8_t>(fileEntrySize), 18};
    // The directories under a key that are still to be listed, in the order the scan met them,
    // which is directory-table order during the scan; each goes once it is listed. How many there
    // were in all.
    std::deque<LongDirectory> longDirectories;
    std::uint32_t longDirectoryCount = 0;
    // Directories whose listing failed (access denied, a read error, gone meanwhile): they are
    // in the table with no entries.
    std::uint32_t unreadableDirectories = 0;
    // The first few of them by their DOS paths, for a message that names them.
    static constexpr std::size_t unreadableNamed = 3;
    std::vector<std::string> firstUnreadable;
    // Set before a scan whose files are then named by their host paths (the daily report): every
    // directory recorded under a key keeps its real path here, by its key (60 characters).
    bool keepDeepPaths = false;
    std::unordered_map<std::string, std::string> deepPaths;

    // The progress window: the path being listed and the directories counted so far.
    std::array<std::uint8_t, 32 + 2> progressPath{};
    std::array<std::uint8_t, 2 + 6 + 2> directoryCount{};
    // The list of scanned directories gives back its chosen line here.
    std::array<std::uint8_t, 80 + 2> directoryListLine{};
    // The transfer area of every search the scan makes.
    std::array<std::uint8_t, diskTransferAreaSize> findData{};
};

} // namespace snt
