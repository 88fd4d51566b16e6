#pragma once
// What a scan writes, as the readers of a tracker file check it. A tracker file comes from
// outside: it may be damaged, edited or no tracker file at all, so its lines are taken only when
// they are what a scan itself makes, and the first one that is not is where the damage begins.
//
// - A directory section holds at most 65,535 lines (a file names its directory by a 16-bit
//   position), in path order with no two alike, each path of the scan's form (isScannedPath).
// - A file entry names a directory of its own side (1 to the section's count), its name and that
//   directory's path are text, and it sorts after the entry before it by name, then by directory
//   path. Two entries alike are out of order too: no directory holds a name twice.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tracker/tracker_entry.h"

namespace snt {

class RecordTable;

// A path field (60 bytes) as a scan fills it: a drive letter, ":\" and DOS names (1-8 name
// characters, then optionally "." and 1-3 more) each followed by "\", padded with spaces; or the
// key of a deep directory (directory_key.h): 45 characters of such a path, cut anywhere, "|", 13
// base-36 digits and "\".
bool isScannedPath(const std::uint8_t* field);

// Names and paths are text: DOS names never hold control characters, DEL or FFh.
bool isText(std::string_view characters);

// Two file entries by name, then by the paths of their directories, as unsigned bytes.
int compareByPath(FileEntryView a, DirectoryEntryView aDirectory, FileEntryView b,
                  DirectoryEntryView bDirectory);

// The lines of a directory section, one after another.
class DirectorySectionCheck {
public:
    // True when the entry may follow those taken before it.
    bool take(DirectoryEntryView entry);

private:
    std::array<std::uint8_t, directory_entry::pathSize> previous_{};
    std::uint32_t count_ = 0;
};

// The directories of one side, by position: each looked up once and its path checked then, so
// that a walk costs the same for every entry whatever the size of the table.
class DirectoryLookup {
public:
    explicit DirectoryLookup(const RecordTable& table);

    // The directory record at the 1-based position, when it is there and its path is text; none
    // (a view that tests false) when it is not.
    DirectoryEntryView find(std::uint16_t position);

private:
    static constexpr std::uint8_t unsound_ = 0; // marks a position looked at and refused
    const RecordTable& table_;
    std::vector<const std::uint8_t*> records_; // none yet: not looked at
};

// The file entries of one side, one after another.
class FileEntryCheck {
public:
    explicit FileEntryCheck(const RecordTable& directories) : lookup_(directories) {}

    // The entry's directory record when the entry may follow those taken before it; none (a view
    // that tests false) when it may not.
    DirectoryEntryView take(FileEntryView entry);

private:
    DirectoryLookup lookup_;
    FileEntry previous_;
    DirectoryEntryView previousDirectory_; // none before the first entry
};

// True when every record of the file table may follow the one before it, with its directory
// in `directories`.
bool isSoundFileTable(const RecordTable& directories, const RecordTable& files);

} // namespace snt
