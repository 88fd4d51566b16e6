#pragma once
// The tracker file list: one line for every tracker file (*.SNT) of a PC's tracker directory,
// the highest name first, so that D930612 stands above D930504 and D930504A above D930504.
// Determine Drive Changes picks from it, the Erase command erases from it, and the unattended
// scan reads it without showing it to delete old files.
//
// A line (TrackerListEntry), 58 bytes, built as a text of 50 and padded with spaces:
//   0-1    spaces
//   2-17   the name with extension as the directory search returns it (at most 12 characters)
//   18-25  the file's date, yy/mm/dd
//   26-27  spaces
//   28-32  the file's time, hh:mm
//   33-35  spaces
//   36-48  the size with commas, its last digit at 48: every digit of the 32-bit size, so up
//          to 4,294,967,295 (a size of a billion bytes and more is never cut to nine digits)
//   49-57  spaces
// A directory without tracker files gives the single line "====> No Tracker Files Found <====",
// and the no-files flag is set.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "screen/screens.h"
#include "tracker/record_table.h"

namespace snt {

class BoundVariables;
class Dos;
class ScreenEngine;

inline constexpr std::uint8_t trackerListEntrySize = 58;
inline constexpr std::uint16_t trackerListRowsPerPage = 9;
inline constexpr std::string_view noTrackerFilesLine = "====> No Tracker Files Found <====";

namespace tracker_list_entry {
inline constexpr std::size_t name = 2;
inline constexpr std::size_t nameSize = 12; // what a pick and an erase take of the name field
inline constexpr std::size_t date = 18;
inline constexpr std::size_t dateSize = 8;
inline constexpr std::size_t time = 28;
inline constexpr std::size_t timeSize = 5;
inline constexpr std::size_t sizeEnd = 48; // the size's last digit
inline constexpr std::size_t builtSize = 50;
} // namespace tracker_list_entry

// The 50-character text of one found file: name, packed DOS date and time, size.
std::string trackerListLine(std::string_view name, std::uint16_t date, std::uint16_t time,
                            std::uint32_t size);

// The file name of a list line: its name field up to the first space, "D930504A.SNT".
std::string_view trackerListName(std::span<const std::uint8_t> line);

// The PC's tracker directory: the scan directory, "\" unless it ends with one, the PC name,
// "\" unless the text so far ends with one; each text taken up to its first space or zero.
std::string trackerDirectoryOf(std::string_view scanDirectory, std::string_view pcName);

// The three list tables of the program and what their windows are bound to.
struct TrackerLists {
    explicit TrackerLists(BoundVariables& variables);
    TrackerLists(const TrackerLists&) = delete;
    TrackerLists& operator=(const TrackerLists&) = delete;

    RecordTable changes{trackerListEntrySize, trackerListRowsPerPage}; // Determine Drive Changes
    RecordTable second{trackerListEntrySize, trackerListRowsPerPage};  // its second, newer file
    RecordTable erase{trackerListEntrySize, trackerListRowsPerPage};   // the Erase command
    // Set by buildTrackerList when the directory holds no tracker file.
    bool noFiles = false;

    // The lines the lists leave when they are left, and the Erase question's two fields.
    std::array<std::uint8_t, trackerListEntrySize + 2> changesLine{};
    std::array<std::uint8_t, trackerListEntrySize + 2> secondLine{};
    std::array<std::uint8_t, trackerListEntrySize + 2> eraseLine{};
    std::array<std::uint8_t, 12 + 2> eraseFileName{};
    std::array<std::uint8_t, 1 + 2> eraseAnswer{};
};

// What building and showing a tracker file list touches: DOS for the search, the screen for the
// list's window and selection, the record tables, and the lists themselves.
struct TrackerListContext {
    Dos& dos;
    ScreenEngine& screen;
    RecordTables& tables;
    TrackerLists& lists;
};

// Creates `list` (which must not exist) and fills it with the lines of the tracker directory's
// *.SNT files, sorted descending by whole line; the cursor on the first line and the list
// selection reset. Returns the tracker directory. The caller frees the list.
std::string buildTrackerList(const TrackerListContext& context, std::string_view scanDirectory,
                             std::string_view pcName, RecordTable& list);

// The file a pick chose, each text zero-terminated.
struct TrackerFileChoice {
    std::array<char, 12 + 1> name{}; // up to the name's first space: "D930504A.SNT"
    std::array<char, 8 + 1> date{};  // "93/05/04"
    std::array<char, 5 + 1> time{};  // "14:30"
    std::string path;                // the tracker directory followed by the name
};

// Builds the list on `list` and shows `pickScreen` (a window whose one field is a table list
// over that table: ChangesPick over `changes`, SecondPick over `second`). True when a file was
// picked, with `chosen` filled; false on Escape or when the directory holds no tracker file, and
// `chosen` is left alone. The list is freed and the no-files flag cleared in every case.
bool pickTrackerFile(const TrackerListContext& context, std::string_view scanDirectory,
                     std::string_view pcName, RecordTable& list, Screen pickScreen,
                     TrackerFileChoice& chosen);

} // namespace snt
