#include "tracker/create_tracker.h"

#include <algorithm>

#include "screen/field_text.h"
#include "screen/host_path_answer.h"
#include "screen/message_lines.h"
#include "screen/screen_engine.h"
#include "shell/platform/ascii.h"
#include "shell/platform/dos_lookup.h"
#include "shell/platform/short_name.h"
#include "tracker/drive_scan.h"
#include "tracker/record_table.h"
#include "tracker/scan_state.h"
#include "tracker/stop_signal.h"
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
bool makeDirectoriesDown(Dos& dos, MessageLines& messages, const std::string& directory) {
    const std::string path = directory.substr(0, directory.size() - 1);
    std::size_t top = 0;
    if (path.size() >= 2 && path[1] == ':') top = 2;
    if (path.size() > top && path[top] == '\\') ++top;
    std::string made = path.substr(0, top);
    std::size_t at = top;
    while (at < path.size()) {
        std::size_t end = std::min(path.find('\\', at), path.size());
        made += path.substr(at, end - at);
        if (!directoryExists(dos, made + "\\") && !dos.makeDirectory(made).ok()) {
            messages.postMessage(directoryNotMadeMessage);
            return false;
        }
        made += "\\";
        at = end + 1;
    }
    return true;
}

// The configured texts replace the dialog's once the configuration dialog has been opened, and
// whenever the field is empty.
void takeConfiguredTexts(const CreateTrackerContext& context) {
    CreateDialogFields& fields = context.fields;
    const bool opened = context.configurationOpened;
    if (opened || fields.pcName[0] == ' ') setFieldText(fields.pcName, context.pcName);
    if (opened || fields.scanDirectory[0] == ' ')
        setFieldText(fields.scanDirectory, context.scanDirectory);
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

bool ensureTrackerDirectory(const CreateCheckContext& context, std::string& directory,
                            bool mustExist) {
    directory = upperAscii(directory);
    if (directoryExists(context.dos, directory)) return true;
    if (mustExist) return false;
    CreateDialogFields& fields = context.fields;
    setFieldText(fields.missingDirectoryPath, directory);
    const bool cancelled = context.screen.showScreen(Screen::CreateDirectoryQuestion);
    if (cancelled || toUpperAscii(fields.createDirectoryAnswer[0]) != 'Y') return false;
    return makeDirectoriesDown(context.dos, context.messages, directory);
}

bool createCheck(const CreateCheckContext& context, std::string_view scanDirectory,
                 std::string_view pcName, std::span<std::uint8_t> trackerName, std::string& path) {
    path = trackerDirectory(scanDirectory, pcName);
    if (!ensureTrackerDirectory(context, path, false)) {
        context.messages.postMessage(differentDirectoryMessage);
        return false;
    }
    toUpperAsciiInPlace(trackerName);
    const auto end = std::find_if(trackerName.begin(), trackerName.end(),
                                  [](std::uint8_t c) { return c == ' ' || c == 0; });
    const std::string name(trackerName.begin(), end);
    if (name.empty() || !std::all_of(name.begin(), name.end(), isNameCharacter)) {
        context.messages.postMessage(badTrackerNameMessage);
        return false;
    }
    path += name + std::string(trackerExtension);
    if (!findOnce(context.dos, path, everyEntryMask).found()) return true;
    if (context.unattended) return false; // the unattended scan tells it its own way
    CreateDialogFields& fields = context.fields;
    setFieldText(fields.existingTrackerName, name);
    const bool cancelled = context.screen.showScreen(Screen::ReplaceTrackerQuestion);
    if (!cancelled && toUpperAscii(fields.replaceAnswer[0]) == 'Y') return true;
    context.messages.postMessage(differentFileNameMessage);
    return false;
}

void createTrackerFile(const CreateTrackerContext& context) {
    StopSignal stop(context.bios, context.escapeCheckInterval);
    CreateDialogFields& fields = context.fields;
    MessageLines& messages = context.messages;
    const std::string today = makeTrackerName(context.dos, true);
    std::copy(today.begin(), today.end(), fields.trackerName.begin());
    takeConfiguredTexts(context);

    const CreateCheckContext check{context.dos, context.screen, messages, fields};
    std::string path;
    while (true) {
        messages.showPendingMessage();
        const bool cancelled = context.screen.showScreen(Screen::CreateDialog);
        messages.clearPendingMessage();
        if (cancelled) return;
        // A host path for the scan directory: its DOS path, or that it has none, first.
        if (postHostPathAnswer(context.dos, messages, fields.scanDirectory)) continue;
        if (createCheck(check, fieldText(fields.scanDirectory), fieldText(fields.pcName),
                        fieldTextCharacters(fields.trackerName), path))
            break;
    }

    ScanState& scan = context.scan;
    const ScanResult result =
        scanDrives({context.dos, context.screen, messages, context.tables, scan, stop,
                    context.includeDrives, context.excludeDrives});
    if (result == ScanResult::Stopped) messages.postMessage(scanEscapedMessage);
    if (result == ScanResult::Completed) {
        finishScan(scan, context.screen, false);
        // A failed write keeps its own message; otherwise the user learns of what was missed.
        if (saveScan({context.dos, context.screen, messages, context.tables, scan}, path) &&
            scan.unreadableDirectories > 0)
            messages.postMessage(unreadableDirectoriesMessage(scan.unreadableDirectories));
    }
    context.tables.freeTable(scan.directoryTable);
    context.tables.freeTable(scan.fileTable);
}

} // namespace snt
