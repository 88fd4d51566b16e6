/*
 * Searches a PC's tracker directory through DOS, turns each file found into a fixed-width line of
 * a record table, and lets the user pick one on a screen. buildTrackerList creates and fills the
 * table; pickTrackerFile calls it, shows the screen, then cuts the chosen line apart at the
 * offsets it was built with. The noFiles flag passes between the two and keeps the line that
 * reports an empty directory from being taken for a file.
 */
#include "tracker/tracker_list.h"

#include <algorithm>
#include <cstring>

#include "screen/field_text.h"
#include "screen/number_text.h"
#include "screen/screen_engine.h"
#include "screen/table_list.h"
#include "shell/platform/little_endian.h"
#include "tracker/tracker_name.h"

namespace snt {

namespace {

namespace entry = tracker_list_entry;

// Every file, whatever its attributes (read-only, hidden, system, archive).
constexpr std::uint16_t trackerSearchMask = 0x7F;

// The size right-aligned to its last position, with commas between groups of three digits.
void writeSize(std::string& line, std::uint32_t size) {
    const std::string text = withThousandsCommas(std::to_string(size));
    // A size of 1234 becomes "1,234" and fills positions 44 to 48. The longest text, 13
    // characters, starts at 36, behind the time, so the replacement never changes the line's
    // length.
    line.replace(entry::sizeEnd + 1 - text.size(), text.size(), text);
}

// The text of a field or configuration value up to its first space or zero byte.
std::string_view wordOf(std::string_view text) {
    // A find without a match gives npos, the largest value, so min takes the other one; with
    // neither present the whole text stays.
    return text.substr(0, std::min(text.find(' '), text.find('\0')));
}

template <std::size_t N> void copyText(std::array<char, N>& out, std::string_view text) {
    // One place is kept for the zero: a 12-character name just fills the 13 bytes of
    // TrackerFileChoice::name.
    const std::size_t count = std::min(text.size(), N - 1);
    std::copy_n(text.begin(), count, out.begin());
    out[count] = '\0';
}

} // namespace

std::string trackerListLine(std::string_view name, std::uint16_t date, std::uint16_t time,
                            std::uint32_t size) {
    std::string line(entry::builtSize, ' ');
    // At most 16 characters go in, so a longer name cannot run into the date at 18.
    name = name.substr(0, entry::date - entry::name);
    std::copy(name.begin(), name.end(), line.begin() + entry::name);
    packedDateText(date, line.data() + entry::date);
    packedTimeText(time, line.data() + entry::time);
    writeSize(line, size);
    return line;
}

std::string_view trackerListName(std::span<const std::uint8_t> line) {
    // The result points into the line's own bytes, so it is good only while they are; the line
    // must reach at least to position 13.
    std::string_view name(reinterpret_cast<const char*>(line.data()) + entry::name,
                          entry::nameSize);
    return wordOf(name);
}

std::string trackerDirectoryOf(std::string_view scanDirectory, std::string_view pcName) {
    // trackerDirectory stops only at a zero byte, so padding spaces have to be cut here: "C:\SNT
    // " and "PC1 " give C:\SNT\PC1\.
    return trackerDirectory(wordOf(scanDirectory), wordOf(pcName));
}

// The tables are bound by address, so this object has to stay in place while the bindings are in
// use.
TrackerLists::TrackerLists(BoundVariables& variables) {
    variables.bindTable(BoundVariable::ChangesTrackerList, &changes);
    variables.bindTable(BoundVariable::SecondTrackerList, &second);
    variables.bindTable(BoundVariable::EraseTrackerList, &erase);
    bindBlankFieldText(variables, BoundVariable::ChangesListLine, changesLine);
    bindBlankFieldText(variables, BoundVariable::SecondListLine, secondLine);
    bindBlankFieldText(variables, BoundVariable::EraseListLine, eraseLine);
    bindBlankFieldText(variables, BoundVariable::EraseFileName, eraseFileName);
    bindBlankFieldText(variables, BoundVariable::EraseAnswer, eraseAnswer);
}

std::string buildTrackerList(const TrackerListContext& context, std::string_view scanDirectory,
                             std::string_view pcName, RecordTable& list) {
    RecordTables& tables = context.tables;
    Dos& dos = context.dos;
    const std::string directory = trackerDirectoryOf(scanDirectory, pcName);
    tables.createTable(list);

    std::array<std::uint8_t, diskTransferAreaSize> area{};
    // Each search leaves its result in this area, so it must be set before findFirst and stay set
    // through the loop.
    dos.setDiskTransferArea(area.data());
    DosStatus found = dos.findFirst(directory + "*.SNT", trackerSearchMask);
    if (found.carry()) {
        // No file, or no such directory: the list says so.
        tables.appendText(list, noTrackerFilesLine);
        tables.seekRecord(list, 1);
        context.lists.noFiles = true;
    } else {
        context.lists.noFiles = false;
        for (; found.ok(); found = dos.findNext()) {
            // The search result's name field is 13 bytes with its zero, and the bound keeps
            // strnlen inside it.
            const char* name = reinterpret_cast<const char*>(area.data() + dta_offset::name);
            tables.appendText(list, trackerListLine(std::string_view(name, ::strnlen(name, 13)),
                                                    readLe16(area.data() + dta_offset::date),
                                                    readLe16(area.data() + dta_offset::time),
                                                    readLe32(area.data() + dta_offset::size)));
        }
        // Every line starts with the same two spaces, so the name decides first. "D930504A.SNT"
        // comes before "D930504.SNT" because "A" is greater than ".".
        tables.sortTable(list, SortOrder::Descending);
        tables.seekRecord(list, 1);
    }
    // The area is a local array, so DOS must not keep its address after the return.
    dos.setDiskTransferArea(nullptr);
    // Done for an empty directory too, so that no record number from an earlier list is taken for
    // one of this list.
    resetListSelection(context.screen.listSelection());
    return directory;
}

bool pickTrackerFile(const TrackerListContext& context, std::string_view scanDirectory,
                     std::string_view pcName, RecordTable& list, Screen pickScreen,
                     TrackerFileChoice& chosen) {
    RecordTables& tables = context.tables;
    const std::string directory = buildTrackerList(context, scanDirectory, pcName, list);
    const bool cancelled = context.screen.showScreen(pickScreen);
    bool picked = false;
    // The noFiles test must come before the line is read: the name cut from the "No Tracker Files"
    // line would be "==>".
    if (!cancelled && !context.lists.noFiles &&
        tables.seekRecord(list, context.screen.listSelection().selectedRecordNumber)) {
        const std::span<std::uint8_t> line = tables.nextRecord(list);
        if (!line.empty()) {
            const auto text = [&](std::size_t at, std::size_t size) {
                return std::string_view(reinterpret_cast<const char*>(line.data()) + at, size);
            };
            // The texts are copied out here because the line is only a view and the table is freed
            // below.
            copyText(chosen.name, trackerListName(line));
            copyText(chosen.date, text(entry::date, entry::dateSize));
            copyText(chosen.time, text(entry::time, entry::timeSize));
            chosen.path = directory + std::string(trackerListName(line));
            picked = true;
        }
    }
    // Reached after a pick, an Escape and an empty directory alike, which leaves the table free to
    // be created again by the next call.
    tables.freeTable(list);
    context.lists.noFiles = false;
    return picked;
}

} // namespace snt
