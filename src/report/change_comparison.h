#pragma once
// The change comparison: the file section of a tracker file (the older state) and a file table
// (the newer state) walked in step, both in FileEntry order, with a handler called for every
// difference as it is met. Nothing is collected: the report writes each call out at once.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tracker/record_table.h"
#include "tracker/tracker_entry.h"

namespace snt {

class Dos;
class MessageLines;
class StopSignal;

// EXE, COM, BIN and OVL back to back.
inline constexpr std::string_view executableExtensions = "EXECOMBINOVL";

// A "." within the first nine characters of the name, followed by one of the four extensions.
bool isExecutableName(const FileEntry& entry);

// The three handler slots of one pass. A slot left as it is does nothing.
struct ChangeHandlers {
    // The same file on both sides, changed; the directory is the current entry's.
    std::function<void(const FileEntry& tracker, const FileEntry& current,
                       const DirectoryEntry& currentDirectory)>
        onModified = [](const FileEntry&, const FileEntry&, const DirectoryEntry&) {};
    // A file on the newer side only.
    std::function<void(const FileEntry& current, const DirectoryEntry& directory)> onNew =
        [](const FileEntry&, const DirectoryEntry&) {};
    // A file in the tracker file only.
    std::function<void(const FileEntry& tracker, const DirectoryEntry& directory)> onMissing =
        [](const FileEntry&, const DirectoryEntry&) {};
};

// What the Determine Drive Changes command prepares before the report runs the passes.
struct ChangeComparison {
    // The older tracker file, open for reading, and the offset of its file section: the number
    // of its directory entries x 82 + 2.
    std::uint16_t trackerHandle = 0;
    std::uint32_t fileSectionOffset = 0;
    std::string trackerName; // "D930504A.SNT", for the message that blames it; may be empty
    // Its directory section, loaded.
    RecordTable trackerDirectories{directoryEntrySize, 18};
    // The newer state: the tables of a drive scan, or those of a second tracker file. They belong
    // to whoever built them.
    RecordTable* directories = nullptr;
    RecordTable* files = nullptr;
    std::uint8_t compareAttributes = 0; // an attribute change alone makes a file modified
    std::uint8_t executablesOnly = 0;   // the report shows executable names only
};

// Why a pass ended.
enum class PassEnd : std::uint8_t {
    Finished, // both sides used up
    Escaped,  // the stop signal had seen Escape
    ReadError,
    Damaged, // a side is not a well-formed snapshot: the walk stopped where the damage begins
};

inline constexpr std::string_view trackerReadErrorMessage = " Error: Reading Tracker File.";
// A pass stopped by damage: the older tracker file named, when its name is known (a second
// tracker file is checked whole before it is compared, so the damage is the older file's).
std::string damagedTrackerMessage(std::string_view trackerName);

// What one pass touches: DOS to read the tracker file, the message line for what stopped it, the
// comparison prepared, and the stop signal of the command, which the handlers' caller checks.
struct ComparisonContext {
    Dos& dos;
    MessageLines& messages;
    ChangeComparison& comparison;
    const StopSignal& stop;
};

// One pass over both sides from their starts. A read error or damage posts its message for the
// message line. Moves the tracker file's position; the tables are read where their records
// stand, and their cursors stay where they were. The pass ends before the next tracker line once
// the stop signal has seen Escape.
PassEnd compareTracker(const ComparisonContext& context, const ChangeHandlers& handlers);

} // namespace snt
