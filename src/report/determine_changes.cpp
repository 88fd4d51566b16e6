#include "report/determine_changes.h"

#include <algorithm>

#include "config/configuration_file.h"
#include "report/change_comparison.h"
#include "report/change_report.h"
#include "report/report_file.h"
#include "report/report_output.h"
#include "report/report_printer.h"
#include "report/report_viewer.h"
#include "screen/field_text.h"
#include "screen/host_path_answer.h"
#include "screen/message_lines.h"
#include "screen/screen_engine.h"
#include "shell/platform/dos_lookup.h"
#include "tracker/create_tracker.h"
#include "tracker/drive_scan.h"
#include "tracker/scan_state.h"
#include "tracker/snapshot_checks.h"
#include "tracker/stop_signal.h"
#include "tracker/tracker_file.h"
#include "tracker/tracker_list.h"
#include "tracker/tracker_name.h"

namespace snt {

namespace {

constexpr std::string_view trackerDirectoryMissing = " Error - Scan Directory / PC Name Not Found.";
constexpr std::string_view reenterReportName = " Re-enter Report Filename.";
constexpr std::string_view reportPathMissing = " Path Not Found. Enter an Existing Report Path.";
constexpr std::string_view reportEscaped = " Escape Key use Detected. Report creation aborted.";
constexpr std::string_view defaultReportName = "HARDDRIV.RPT";

// A tracker file too damaged to compare, by its name: the reader's own message would tell of a
// file read up to its last whole line, as if it had been used, and would not say which of two.
std::string noReportMadeMessage(std::string_view trackerName) {
    return " Error: Tracker File " + std::string(trackerName) + " Is Damaged. No Report Was Made.";
}

// The dialog's fields, counted from 1, where a failed check sends the cursor.
constexpr std::uint16_t firstField = 0;
constexpr std::uint16_t reportFileField = 3;
constexpr std::uint16_t newTrackerNameField = 7;

// --- the parts its steps use ----------------------------------------------------------------

CreateCheckContext createCheckOf(const DriveChangesContext& context) {
    return {context.dos, context.screen, context.messages, context.createDialog};
}
TrackerFileContext trackerFilesOf(const DriveChangesContext& context) {
    return {context.dos, context.screen, context.messages, context.tables};
}
TrackerListContext trackerListsOf(const DriveChangesContext& context) {
    return {context.dos, context.screen, context.tables, context.lists};
}

// --- field texts ----------------------------------------------------------------------------

// The field's text up to its first space: a path or name.
std::string fieldWord(std::span<const std::uint8_t> field) {
    std::string_view text = fieldText(field);
    return std::string(text.substr(0, std::min(text.find(' '), text.size())));
}

bool isYes(std::span<const std::uint8_t> answer) {
    return answer[0] == 'Y' || answer[0] == 'y';
}
bool isNo(std::span<const std::uint8_t> answer) {
    return answer[0] == 'N' || answer[0] == 'n';
}

// --- the dialog -----------------------------------------------------------------------------

// Steps before the first show: the answers afresh, today's tracker name, and the directories and
// PC name from the configuration when it has been edited during this run or a field is blank.
void prepareDialog(const DriveChangesContext& context) {
    DriveChangesFields& fields = context.fields;
    const std::string today = makeTrackerName(context.dos, true);
    std::copy_n(today.begin(), std::min<std::size_t>(today.size(), 8),
                fields.newTrackerName.begin());
    setFieldText(fields.scanDrivesNow, "Y");
    setFieldText(fields.executablesOnlyAnswer, "N");
    setFieldText(fields.saveScanAnswer, "N");

    const Configuration& configuration = context.configuration;
    const bool reset = configuration.configurationOpened != 0;
    const ConfigurationRecord& record = configuration.record;
    if (reset || fields.scanDirectory[0] == ' ')
        setFieldText(fields.scanDirectory, record.text(ConfigField::ScanDirectory));
    if (reset || fields.pcName[0] == ' ')
        setFieldText(fields.pcName, record.text(ConfigField::PcName));
    if (reset || fields.reportFile[0] == ' ') {
        // A directory that passed the configuration's check ends with "\".
        setFieldText(fields.reportFile, std::string(record.text(ConfigField::ReportDirectory)) +
                                            std::string(defaultReportName));
    }
}

// The dialog between the message line's show and take-down; true when it was left with Escape.
bool showDialog(const DriveChangesContext& context, std::uint16_t startField) {
    context.messages.showPendingMessage();
    const bool cancelled =
        context.screen.showScreen(Screen::ChangesDialog, {.startField = startField});
    context.messages.clearPendingMessage();
    return cancelled;
}

// The report file's directory: the name up to its last "\"; without one, the root of the drive
// the name gives, or of the current drive.
std::string reportDirectoryOf(const std::string& reportFile) {
    const std::size_t slash = reportFile.rfind('\\');
    if (slash != std::string::npos) return reportFile.substr(0, slash + 1);
    if (reportFile.size() >= 2 && reportFile[1] == ':') return reportFile.substr(0, 2) + "\\";
    return "\\";
}

// The checks after the dialog, in order: the tracker directory, the report file, the save name.
struct CheckResult {
    bool passed;
    std::uint16_t startField; // where the dialog starts again; its message waits
};

CheckResult checkDialog(const DriveChangesContext& context, std::string& savePath) {
    DriveChangesFields& fields = context.fields;
    MessageLines& lines = context.messages;

    // A host path for the scan directory or the report file: its DOS path, or that it has none.
    if (postHostPathAnswer(context.dos, lines, fields.scanDirectory)) return {false, firstField};
    std::string directory =
        trackerDirectory(fieldText(fields.scanDirectory), fieldText(fields.pcName));
    if (!ensureTrackerDirectory(createCheckOf(context), directory, true)) {
        lines.postMessage(trackerDirectoryMissing);
        return {false, firstField};
    }

    if (postHostPathAnswer(context.dos, lines, fields.reportFile, true))
        return {false, reportFileField};
    const std::string reportFile = fieldWord(fields.reportFile);
    if (findOnce(context.dos, reportFile, everyEntryMask).found()) {
        setFieldText(fields.existingReportFile, reportFile);
        const bool cancelled = context.screen.showScreen(Screen::ReplaceReportQuestion);
        if (cancelled || !isYes(fields.replaceReportAnswer)) {
            lines.postMessage(reenterReportName);
            return {false, reportFileField};
        }
    } else if (!directoryFound(context.dos, reportDirectoryOf(reportFile))) {
        // The report's directory is never created here.
        lines.postMessage(reportPathMissing);
        return {false, reportFileField};
    }

    if (isYes(fields.saveScanAnswer)) {
        // The new tracker file goes into the configured scan directory, whatever field 1 says.
        const ConfigurationRecord& record = context.configuration.record;
        if (!createCheck(createCheckOf(context), record.text(ConfigField::ScanDirectory),
                         fieldText(fields.pcName), fieldTextCharacters(fields.newTrackerName),
                         savePath))
            return {false, newTrackerNameField};
    }
    return {true, 0};
}

// What the command holds from the pick on, given back on every way out: the chosen tracker file
// and its directory table, then the tables of the newer side.
class HeldTables {
public:
    explicit HeldTables(const DriveChangesContext& context) : context_(context) {}
    HeldTables(const HeldTables&) = delete;
    HeldTables& operator=(const HeldTables&) = delete;
    ~HeldTables() {
        releaseTracker();
        releaseNewerSide();
    }

    void trackerOpened(std::uint16_t handle) { trackerHandle_ = handle; }
    // Closes the chosen tracker file (if it was opened) and frees its directory table.
    void releaseTracker() {
        ChangeComparison& comparison = context_.report.comparison;
        if (trackerHandle_ != 0) context_.dos.closeFile(trackerHandle_);
        trackerHandle_ = 0;
        comparison.trackerHandle = 0;
        comparison.trackerName.clear();
        freeIfThere(comparison.trackerDirectories);
    }
    // Frees the directory table and the file table, those that exist.
    void releaseNewerSide() {
        ChangeComparison& comparison = context_.report.comparison;
        comparison.directories = nullptr;
        comparison.files = nullptr;
        freeIfThere(context_.scan.directoryTable);
        freeIfThere(context_.scan.fileTable);
    }

private:
    void freeIfThere(RecordTable& table) {
        if (table.exists()) context_.tables.freeTable(table);
    }

    const DriveChangesContext& context_;
    std::uint16_t trackerHandle_ = 0;
};

TrackerStamp stampOf(const TrackerFileChoice& choice) {
    return {choice.name.data(), choice.date.data(), choice.time.data()};
}

// The chosen file's directory section into the tracker directory table, the file left open at
// its file section. False when it cannot be read; its message waits.
bool openChosenTracker(const DriveChangesContext& context, HeldTables& held,
                       const TrackerFileChoice& chosen) {
    ChangeComparison& comparison = context.report.comparison;
    context.tables.createTable(comparison.trackerDirectories);
    const TrackerDirectories read =
        readTrackerDirectories(trackerFilesOf(context), chosen.path, comparison.trackerDirectories);
    held.trackerOpened(read.handle);
    // A damaged directory section has no file section after it to compare with.
    if (read.result == TrackerRead::Damaged)
        context.messages.postMessage(noReportMadeMessage(chosen.name.data()));
    if (read.result != TrackerRead::Read) return false;
    comparison.trackerName = chosen.name.data();
    comparison.trackerHandle = read.handle;
    comparison.fileSectionOffset = fileSectionOffset(read.count);
    return true;
}

// The newer side from a second tracker file, read whole into the scan's tables and closed.
// False when it cannot be read; its message waits. A file damaged anywhere, in its lines or in
// what they hold, is not compared: the files after the damage would all be reported missing, or
// the report would stop at damage it blames on the older file.
bool readSecondTracker(const DriveChangesContext& context, const TrackerFileChoice& second) {
    RecordTables& tables = context.tables;
    ScanState& scan = context.scan;
    tables.createTable(scan.directoryTable);
    tables.createTable(scan.fileTable);
    const TrackerDirectories directories =
        readTrackerDirectories(trackerFilesOf(context), second.path, scan.directoryTable);
    TrackerRead files = directories.result;
    if (files == TrackerRead::Read)
        files = readTrackerFiles(trackerFilesOf(context), directories.handle, directories.count,
                                 scan.fileTable);
    if (directories.handle != 0) context.dos.closeFile(directories.handle);
    if (files == TrackerRead::Read && !isSoundFileTable(scan.directoryTable, scan.fileTable))
        files = TrackerRead::Damaged;
    if (files == TrackerRead::Damaged)
        context.messages.postMessage(noReportMadeMessage(second.name.data()));
    return files == TrackerRead::Read;
}

// The newer side from a fresh scan of the drives, with a window naming the file it is compared
// with. False when the user stopped it with Escape, or the drives hold more directories than a
// scan can record; the message waits.
bool scanForComparison(const DriveChangesContext& context, StopSignal& stop,
                       const TrackerFileChoice& chosen) {
    DriveChangesFields& fields = context.fields;
    setFieldText(fields.scanningTrackerName, chosen.name.data());
    setFieldText(fields.scanningTrackerNote, "of " + std::string(chosen.date.data()));
    context.screen.showScreen(Screen::ChangesScanning, {.noWait = true}); // up while scanning
    const ConfigurationRecord& record = context.configuration.record;
    const ScanResult scanned = scanDrives(
        {context.dos, context.screen, context.messages, context.tables, context.scan, stop,
         record.text(ConfigField::IncludeDrives), record.text(ConfigField::ExcludeDrives)});
    context.screen.showScreen(Screen::ChangesScanning); // takes it down
    if (scanned == ScanResult::Stopped) context.messages.postMessage(scanEscapedMessage);
    // Too many directories: its own message waits.
    if (scanned != ScanResult::Completed) return false;
    finishScan(context.scan, context.screen, false);
    const std::uint32_t unreadable = context.scan.unreadableDirectories;
    if (unreadable != 0) context.messages.postMessage(unreadableDirectoriesMessage(unreadable));
    return true;
}

// The dialog until its checks pass; false when it is left with Escape. With a save of the scan
// asked for, `savePath` holds the checked path of the new tracker file.
bool acceptDialog(const DriveChangesContext& context, std::string& savePath) {
    std::uint16_t startField = firstField;
    while (true) {
        if (showDialog(context, startField)) return false;
        const CheckResult checked = checkDialog(context, savePath);
        if (checked.passed) return true;
        startField = checked.startField;
    }
}

// The second, newer tracker file picked from the same list and read; false when none was picked
// or it cannot be read (its message waits).
bool pickAndReadSecondTracker(const DriveChangesContext& context, std::string_view scanDirectory,
                              std::string_view pcName, TrackerFileChoice& second) {
    return pickTrackerFile(trackerListsOf(context), scanDirectory, pcName, context.lists.second,
                           Screen::SecondPick, second) &&
           readSecondTracker(context, second);
}

} // namespace

DriveChangesFields::DriveChangesFields(BoundVariables& variables) {
    bindBlankFieldText(variables, BoundVariable::ChangesScanDirectory, scanDirectory);
    bindBlankFieldText(variables, BoundVariable::ChangesPcName, pcName);
    bindBlankFieldText(variables, BoundVariable::ReportFile, reportFile);
    bindBlankFieldText(variables, BoundVariable::ScanDrivesNow, scanDrivesNow);
    bindBlankFieldText(variables, BoundVariable::ExecutablesOnlyAnswer, executablesOnlyAnswer);
    bindBlankFieldText(variables, BoundVariable::SaveScanAnswer, saveScanAnswer);
    bindBlankFieldText(variables, BoundVariable::NewTrackerName, newTrackerName);
    bindBlankFieldText(variables, BoundVariable::ExistingReportFile, existingReportFile);
    bindBlankFieldText(variables, BoundVariable::ReplaceReportAnswer, replaceReportAnswer);
    bindBlankFieldText(variables, BoundVariable::ScanningTrackerName, scanningTrackerName);
    bindBlankFieldText(variables, BoundVariable::ScanningTrackerNote, scanningTrackerNote);
}

void determineDriveChanges(const DriveChangesContext& context) {
    StopSignal stop(context.bios, context.escapeCheckInterval);
    DriveChangesFields& fields = context.fields;
    prepareDialog(context);
    std::string savePath;
    if (!acceptDialog(context, savePath)) return;
    // From here on a failure ends the command: the dialog does not come back.
    const std::string reportPath = fieldWord(fields.reportFile);
    const bool twoFiles = isNo(fields.scanDrivesNow);
    ChangeComparison& comparison = context.report.comparison;
    comparison.executablesOnly = isYes(fields.executablesOnlyAnswer) ? 1 : 0;
    comparison.compareAttributes = context.configuration.options.compareAttributes;

    const std::string_view scanDirectory = fieldText(fields.scanDirectory);
    const std::string_view pcName = fieldText(fields.pcName);
    TrackerLists& lists = context.lists;
    TrackerFileChoice chosen;
    if (!pickTrackerFile(trackerListsOf(context), scanDirectory, pcName, lists.changes,
                         Screen::ChangesPick, chosen))
        return;
    HeldTables held(context);
    if (!openChosenTracker(context, held, chosen)) return;

    TrackerFileChoice second;
    if (twoFiles ? !pickAndReadSecondTracker(context, scanDirectory, pcName, second)
                 : !scanForComparison(context, stop, chosen))
        return;
    comparison.directories = &context.scan.directoryTable;
    comparison.files = &context.scan.fileTable;

    ReportRequest request{reportPath, stampOf(chosen), {}, std::string(pcName)};
    if (twoFiles) request.second = stampOf(second);
    // The report's own message waits too; saving, viewing and printing are still offered.
    if (!writeReport({context.dos, context.bios, context.screen, context.messages, context.report,
                      context.configuration.options, stop},
                     request))
        context.screen.showScreen(Screen::ReportNotCreated);
    held.releaseTracker();

    if (stop.seen()) {
        context.messages.postMessage(reportEscaped);
        return;
    }
    if (isYes(fields.saveScanAnswer) && !twoFiles)
        saveScan({context.dos, context.screen, context.messages, context.tables, context.scan},
                 savePath);
    viewReport({context.dos, context.bios, context.screen, context.messages, context.configuration,
                context.output},
               reportPath);
    printReport({context.dos, context.bios, context.screen, context.output}, reportPath);
}

} // namespace snt
