#include "tracker/erase_command.h"

#include <algorithm>
#include <string>

#include "screen/field_text.h"
#include "screen/message_lines.h"
#include "screen/screen_engine.h"
#include "tracker/tracker_list.h"

namespace snt {

namespace {

namespace entry = tracker_list_entry;

// Scan codes of the keys that end a pick and mean something here.
constexpr std::uint8_t escapeScanCode = 0x01;
constexpr std::uint8_t equalsScanCode = 0x0D; // "=" on a US keyboard also ends the command
constexpr std::uint8_t eScanCode = 0x12;      // E, in either case

constexpr std::string_view deletedName = "*Deleted*   ";
constexpr std::string_view deleteFailed = " Error! Dos Reported an Error Deleting File.";

// The Determine Drive Changes dialog gets the configured scan directory and PC name, and the
// list is built from them. Where that dialog's fields are not there, the configuration's texts
// serve directly.
std::string buildFromConfiguration(const EraseContext& context, RecordTable& list) {
    std::string_view scanDirectory = context.scanDirectory;
    std::string_view pcName = context.pcName;
    const std::span<std::uint8_t> scanField = context.changesScanDirectory;
    const std::span<std::uint8_t> pcField = context.changesPcName;
    if (!scanField.empty() && !pcField.empty()) {
        setFieldText(scanField, scanDirectory);
        setFieldText(pcField, pcName);
        scanDirectory = fieldText(scanField);
        pcName = fieldText(pcField);
    }
    return buildTrackerList({context.dos, context.screen, context.tables, context.lists},
                            scanDirectory, pcName, list);
}

enum class EraseStep : std::uint8_t { Continue, End };

// The highlighted line, asked about and deleted; the line then reads *Deleted* in place.
EraseStep eraseHighlighted(const EraseContext& context, RecordTable& list,
                           const std::string& directory) {
    RecordTables& tables = context.tables;
    TrackerLists& lists = context.lists;
    if (!tables.seekRecord(list, context.screen.listSelection().selectedRecordNumber))
        return EraseStep::Continue;
    const std::span<std::uint8_t> line = tables.nextRecord(list);
    // A *Deleted* line, or the no-files line, which names no file to erase.
    if (line.empty() || line[entry::name] == '*' || lists.noFiles) return EraseStep::Continue;

    const auto name = line.subspan(entry::name, entry::nameSize);
    setFieldText(lists.eraseFileName,
                 std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
    if (context.screen.showScreen(Screen::EraseConfirm)) return EraseStep::Continue;
    if (lists.eraseAnswer[0] != 'Y' && lists.eraseAnswer[0] != 'y') return EraseStep::Continue;

    if (context.dos.deleteFile(directory + std::string(trackerListName(line))).carry()) {
        context.messages.postMessage(deleteFailed);
        return EraseStep::End;
    }
    std::copy(deletedName.begin(), deletedName.end(), name.begin());
    return EraseStep::Continue;
}

} // namespace

void eraseTrackerFiles(const EraseContext& context) {
    ScreenEngine& screen = context.screen;
    RecordTables& tables = context.tables;
    RecordTable& list = context.lists.erase;
    TableListSelection& selection = screen.listSelection();
    const std::string directory = buildFromConfiguration(context, list);

    screen.showScreen(Screen::EraseList, {.drawAndLeaveUp = true});
    // The pick mode the list's state is saved with: between two calls none is in force, each
    // call being given its own.
    bool pickInPlace = false;
    tables.saveTableState(list, selection, pickInPlace);
    while (true) {
        // The same page and the same highlighted line as before the last step.
        tables.restoreTableState(list, selection, pickInPlace);
        screen.showScreen(Screen::EraseList, {.pickInPlace = true});
        tables.saveTableState(list, selection, pickInPlace);

        const std::uint8_t scanCode = static_cast<std::uint8_t>(screen.lastKey() >> 8);
        if (scanCode == escapeScanCode || scanCode == equalsScanCode) break;
        if (scanCode != eScanCode) continue;
        if (eraseHighlighted(context, list, directory) == EraseStep::End) break;
    }
    screen.showScreen(Screen::EraseList, {.takeDownAfterRedraw = true});
    tables.freeTable(list);
    context.lists.noFiles = false;
}

} // namespace snt
