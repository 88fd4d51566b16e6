#pragma once
// The drive scan: every directory of every chosen drive becomes a DirectoryEntry of the scan's
// directory table and every file a FileEntry of its file table; finishScan then numbers, sorts and
// links them into the order a tracker file stores and the comparison walks.
//
// The drives: A: and B: only when includeDrives names them; C: to Z: unless excludeDrives names
// them, when includeDrives does, or else when DOS calls them fixed disks (IOCTL 4408h). Each drive
// is walked breadth first, the directory table serving as the queue.
//
// Beyond what DOS allowed for:
// - A directory whose path does not fit the 60-character path field is recorded under a key
//   (directory_key.h), listed by its real path, which the scan keeps beside the table.
// - The directory table holds at most 65,535 directories: a file names its directory by a 16-bit
//   position. A scan that would record more stops, and nothing of it may be written.
// - Directories whose listing fails (access denied, a read error, gone meanwhile) stay in the
//   table with no entries, and are counted.

#include <cstdint>
#include <string>
#include <string_view>

namespace snt {

class Dos;
class MessageLines;
class RecordTables;
class ScreenEngine;
class StopSignal;
struct ScanState;

inline constexpr std::uint32_t directoryLimit = 65535;

inline constexpr std::string_view tooManyDirectoriesMessage =
    " Error: Over 65,535 directories. Exclude drives or map fewer drives and retry.";

enum class ScanResult : std::uint8_t {
    Completed,
    Stopped,            // the stop signal saw Escape; the tables hold a partial scan
    TooManyDirectories, // the limit was reached; its message waits for the message line
};

// Whether the scan takes drive `drive` (0 for A:), by the two drive lists of the configuration.
bool driveChosen(Dos& dos, std::uint8_t drive, std::string_view includeDrives,
                 std::string_view excludeDrives);

// What a scan touches: DOS for the searches, the screen for its windows, the message line, the
// record tables and the scan's own state, the stop signal of the command that runs it, and the
// configuration's two drive lists.
struct ScanContext {
    Dos& dos;
    ScreenEngine& screen;
    MessageLines& messages;
    RecordTables& tables;
    ScanState& scan;
    StopSignal& stop;
    std::string_view includeDrives;
    std::string_view excludeDrives;
    bool quiet = false; // no window at all: the quiet unattended scan
};

// Creates the directory table and the file table (neither may exist), scans the chosen drives
// into them and selects the drive that was current before; stops as soon as the stop signal has
// seen Escape (also before it begins). The caller frees both tables whatever the result. Shows
// the progress window unless quiet.
ScanResult scanDrives(const ScanContext& context);

// After a completed scan: the directory table in path order with each entry numbered, the file
// table in FileEntry order with each file holding the 1-based position of its directory. Shows
// the sorting notice unless quiet.
void finishScan(ScanState& scan, ScreenEngine& screen, bool quiet);

// What a user is told after an interactive scan in which some directories could not be read.
std::string unreadableDirectoriesMessage(std::uint32_t count);

} // namespace snt
