#include "tracker/erase_command.h"

#include <algorithm>
#include <string>

#include "screen/field_text.h"
#include "shell/program.h"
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
std::string buildFromConfiguration(Program& program, RecordTable& list) {
    const ConfigurationRecord& record = program.configuration.record;
    std::string_view scanDirectory = record.text(ConfigField::ScanDirectory);
    std::string_view pcName = record.text(ConfigField::PcName);
    std::span<std::uint8_t> scanField =
        program.variables.bytes(BoundVariable::ChangesScanDirectory);
    std::span<std::uint8_t> pcField = program.variables.bytes(BoundVariable::ChangesPcName);
    if (!scanField.empty() && !pcField.empty()) {
        setFieldText(scanField, scanDirectory);
        setFieldText(pcField, pcName);
        scanDirectory = fieldText(scanField);
        pcName = fieldText(pcField);
    }
    return buildTrackerList(program, scanDirectory, pcName, list);
}

enum class EraseStep : std::uint8_t { Continue, End };

// The highlighted line, asked about and deleted; the line then reads *Deleted* in place.
EraseStep eraseHighlighted(Program& program, RecordTable& list, const std::string& directory) {
    RecordTables& tables = program.recordTables;
    TrackerLists& lists = program.trackerLists;
    if (!tables.seekRecord(list, program.screen.listSelection().selectedRecordNumber))
        return EraseStep::Continue;
    const std::span<std::uint8_t> line = tables.nextRecord(list);
    // A *Deleted* line, or the no-files line, which names no file to erase.
    if (line.empty() || line[entry::name] == '*' || lists.noFiles) return EraseStep::Continue;

    const auto name = line.subspan(entry::name, entry::nameSize);
    setFieldText(lists.eraseFileName,
                 std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
    if (program.screen.showScreen(Screen::EraseConfirm)) return EraseStep::Continue;
    if (lists.eraseAnswer[0] != 'Y' && lists.eraseAnswer[0] != 'y') return EraseStep::Continue;

    if (program.dos.deleteFile(directory + std::string(trackerListName(line))).carry()) {
        program.messages.postMessage(deleteFailed);
        return EraseStep::End;
    }
    std::copy(deletedName.begin(), deletedName.end(), name.begin());
    return EraseStep::Continue;
}

} // namespace

void eraseTrackerFiles(Program& program) {
    ScreenEngine& screen = program.screen;
    RecordTables& tables = program.recordTables;
    RecordTable& list = program.trackerLists.erase;
    TableListSelection& selection = screen.listSelection();
    const std::string directory = buildFromConfiguration(program, list);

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
        if (eraseHighlighted(program, list, directory) == EraseStep::End) break;
    }
    screen.showScreen(Screen::EraseList, {.takeDownAfterRedraw = true});
    tables.freeTable(list);
    program.trackerLists.noFiles = false;
}

} // namespace snt
