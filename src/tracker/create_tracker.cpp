#include "tracker/create_tracker.h"

#include <algorithm>

#include "screen/field_text.h"
#include "shell/dos_lookup.h"
#include "shell/host_path_answer.h"
#include "shell/platform/ascii.h"
#include "shell/platform/short_name.h"
#include "shell/program.h"
#include "tracker/drive_scan.h"
#include "tracker/tracker_file.h"
#include "tracker/tracker_name.h"

namespace snt {

namespace {

bool isNameCharacter(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A directory path ending with "\" exists when DOS finds anything in it, or it is empty (12h).
// Three characters or fewer (C:\, a lone \) stand for a root, which needs no test.
bool directoryExists(Dos& dos, const std::string& directory) {
    return directory.size() <= 3 || directoryFound(dos, directory);
}

// Every missing directory of the path, from the top: C:\SNT\PC1\ makes C:\SNT, then C:\SNT\PC1.
// The top is the drive and its root (C:\), or just the root (\) or the drive (C:) of a path
// that names no more; a path with neither starts in the current directory.
bool makeDirectoriesDown(Program& program, const std::string& directory) {
    const std::string path = directory.substr(0, directory.size() - 1);
    std::size_t top = 0;
    if (path.size() >= 2 && path[1] == ':') top = 2;
    if (path.size() > top && path[top] == '\\') ++top;
    std::string made = path.substr(0, top);
    std::size_t at = top;
    while (at < path.size()) {
        std::size_t end = std::min(path.find('\\', at), path.size());
        made += path.substr(at, end - at);
        if (!directoryExists(program.dos, made + "\\") && !program.dos.makeDirectory(made).ok()) {
            program.messages.postMessage(directoryNotMadeMessage);
            return false;
        }
        made += "\\";
        at = end + 1;
    }
    return true;
}

// The configured texts replace the dialog's once the configuration dialog has been opened, and
// whenever the field is empty.
void takeConfiguredTexts(Program& program) {
    CreateDialogFields& fields = program.createDialog;
    const ConfigurationRecord& record = program.configuration.record;
    const bool opened = program.configuration.configurationOpened != 0;
    if (opened || fields.pcName[0] == ' ')
        setFieldText(fields.pcName, record.text(ConfigField::PcName));
    if (opened || fields.scanDirectory[0] == ' ')
        setFieldText(fields.scanDirectory, record.text(ConfigField::ScanDirectory));
}

} // namespace

CreateDialogFields::CreateDialogFields(BoundVariables& variables) {
    bindBlankFieldText(variables, BoundVariable::CreateScanDirectory, scanDirectory);
    bindBlankFieldText(variables, BoundVariable::CreatePcName, pcName);
    bindBlankFieldText(variables, BoundVariable::CreateTrackerName, trackerName);
    bindBlankFieldText(variables, BoundVariable::ExistingTrackerName, existingTrackerName);
    bindBlankFieldText(variables, BoundVariable::ReplaceTrackerAnswer, replaceAnswer);
    bindBlankFieldText(variables, BoundVariable::MissingDirectoryPath, missingDirectoryPath);
    bindBlankFieldText(variables, BoundVariable::CreateDirectoryAnswer, createDirectoryAnswer);
}

bool ensureTrackerDirectory(Program& program, std::string& directory, bool mustExist) {
    directory = upperAscii(directory);
    if (directoryExists(program.dos, directory)) return true;
    if (mustExist) return false;
    CreateDialogFields& fields = program.createDialog;
    setFieldText(fields.missingDirectoryPath, directory);
    const bool cancelled = program.screen.showScreen(Screen::CreateDirectoryQuestion);
    if (cancelled || toUpperAscii(fields.createDirectoryAnswer[0]) != 'Y') return false;
    return makeDirectoriesDown(program, directory);
}

bool createCheck(Program& program, std::string_view scanDirectory, std::string_view pcName,
                 std::span<std::uint8_t> trackerName, std::string& path) {
    path = trackerDirectory(scanDirectory, pcName);
    if (!ensureTrackerDirectory(program, path, false)) {
        program.messages.postMessage(differentDirectoryMessage);
        return false;
    }
    toUpperAsciiInPlace(trackerName);
    const auto end = std::find_if(trackerName.begin(), trackerName.end(),
                                  [](std::uint8_t c) { return c == ' ' || c == 0; });
    const std::string name(trackerName.begin(), end);
    if (name.empty() || !std::all_of(name.begin(), name.end(), isNameCharacter)) {
        program.messages.postMessage(badTrackerNameMessage);
        return false;
    }
    path += name + std::string(trackerExtension);
    if (!findOnce(program.dos, path, everyEntryMask).found()) return true;
    if (program.flags.unattendedMode) return false; // the unattended scan tells it its own way
    CreateDialogFields& fields = program.createDialog;
    setFieldText(fields.existingTrackerName, name);
    const bool cancelled = program.screen.showScreen(Screen::ReplaceTrackerQuestion);
    if (!cancelled && toUpperAscii(fields.replaceAnswer[0]) == 'Y') return true;
    program.messages.postMessage(differentFileNameMessage);
    return false;
}

void createTrackerFile(Program& program) {
    CreateDialogFields& fields = program.createDialog;
    const std::string today = makeTrackerName(program.dos, true);
    std::copy(today.begin(), today.end(), fields.trackerName.begin());
    takeConfiguredTexts(program);

    std::string path;
    while (true) {
        program.messages.showPendingMessage();
        const bool cancelled = program.screen.showScreen(Screen::CreateDialog);
        program.messages.clearPendingMessage();
        if (cancelled) return;
        // A host path for the scan directory: its DOS path, or that it has none, first.
        if (HostPathAnswer answer = answerHostPath(program.dos, fields.scanDirectory);
            answer != HostPathAnswer::None) {
            program.messages.postMessage(hostPathMessage(answer));
            continue;
        }
        if (createCheck(program, fieldText(fields.scanDirectory), fieldText(fields.pcName),
                        fieldTextCharacters(fields.trackerName), path))
            break;
    }

    ScanState& scan = program.scan;
    const ScanResult result = scanDrives(program);
    if (result == ScanResult::Stopped) program.messages.postMessage(scanEscapedMessage);
    if (result == ScanResult::Completed) {
        finishScan(program);
        // A failed write keeps its own message; otherwise the user learns of what was missed.
        if (saveScan(program, path) && scan.unreadableDirectories > 0)
            program.messages.postMessage(unreadableDirectoriesMessage(scan.unreadableDirectories));
    }
    program.recordTables.freeTable(scan.directoryTable);
    program.recordTables.freeTable(scan.fileTable);
}

} // namespace snt
