#include "report/determine_changes.h"

#include <algorithm>

#include "report/change_comparison.h"
#include "report/report_file.h"
#include "report/report_printer.h"
#include "report/report_viewer.h"
#include "screen/field_text.h"
#include "shell/dos_lookup.h"
#include "shell/host_path_answer.h"
#include "shell/program.h"
#include "tracker/create_tracker.h"
#include "tracker/drive_scan.h"
#include "tracker/snapshot_checks.h"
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
void prepareDialog(Program& program) {
    DriveChangesFields& fields = program.driveChanges;
    const std::string today = makeTrackerName(program.dos, true);
    std::copy_n(today.begin(), std::min<std::size_t>(today.size(), 8),
                fields.newTrackerName.begin());
    setFieldText(fields.scanDrivesNow, "Y");
    setFieldText(fields.executablesOnlyAnswer, "N");
    setFieldText(fields.saveScanAnswer, "N");

    const Configuration& configuration = program.configuration;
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
bool showDialog(Program& program, std::uint16_t startField) {
    program.messages.showPendingMessage();
    const bool cancelled =
        program.screen.showScreen(Screen::ChangesDialog, {.startField = startField});
    program.messages.clearPendingMessage();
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

CheckResult checkDialog(Program& program, std::string& savePath) {
    DriveChangesFields& fields = program.driveChanges;
    MessageLines& lines = program.messages;

    // A host path for the scan directory or the report file: its DOS path, or that it has none.
    auto hostPathAnswered = [&](std::span<std::uint8_t> field, bool withFileName) {
        const HostPathAnswer answer = answerHostPath(program.dos, field, withFileName);
        if (answer != HostPathAnswer::None) lines.postMessage(hostPathMessage(answer));
        return answer != HostPathAnswer::None;
    };
    if (hostPathAnswered(fields.scanDirectory, false)) return {false, firstField};
    std::string directory =
        trackerDirectory(fieldText(fields.scanDirectory), fieldText(fields.pcName));
    if (!ensureTrackerDirectory(program, directory, true)) {
        lines.postMessage(trackerDirectoryMissing);
        return {false, firstField};
    }

    if (hostPathAnswered(fields.reportFile, true)) return {false, reportFileField};
    const std::string reportFile = fieldWord(fields.reportFile);
    if (findOnce(program.dos, reportFile, everyEntryMask).found()) {
        setFieldText(fields.existingReportFile, reportFile);
        const bool cancelled = program.screen.showScreen(Screen::ReplaceReportQuestion);
        if (cancelled || !isYes(fields.replaceReportAnswer)) {
            lines.postMessage(reenterReportName);
            return {false, reportFileField};
        }
    } else if (!directoryFound(program.dos, reportDirectoryOf(reportFile))) {
        // The report's directory is never created here.
        lines.postMessage(reportPathMissing);
        return {false, reportFileField};
    }

    if (isYes(fields.saveScanAnswer)) {
        // The new tracker file goes into the configured scan directory, whatever field 1 says.
        const ConfigurationRecord& record = program.configuration.record;
        if (!createCheck(program, record.text(ConfigField::ScanDirectory), fieldText(fields.pcName),
                         fieldTextCharacters(fields.newTrackerName), savePath))
            return {false, newTrackerNameField};
    }
    return {true, 0};
}

// What the command holds from the pick on, given back on every way out: the chosen tracker file
// and its directory table, then the tables of the newer side.
class HeldTables {
public:
    explicit HeldTables(Program& program) : program_(program) {}
    HeldTables(const HeldTables&) = delete;
    HeldTables& operator=(const HeldTables&) = delete;
    ~HeldTables() {
        releaseTracker();
        releaseNewerSide();
    }

    void trackerOpened(std::uint16_t handle) { trackerHandle_ = handle; }
    // Closes the chosen tracker file (if it was opened) and frees its directory table.
    void releaseTracker() {
        ChangeComparison& comparison = program_.report.comparison;
        if (trackerHandle_ != 0) program_.dos.closeFile(trackerHandle_);
        trackerHandle_ = 0;
        comparison.trackerHandle = 0;
        comparison.trackerName.clear();
        freeIfThere(comparison.trackerDirectories);
    }
    // Frees the directory table and the file table, those that exist.
    void releaseNewerSide() {
        ChangeComparison& comparison = program_.report.comparison;
        comparison.directories = nullptr;
        comparison.files = nullptr;
        freeIfThere(program_.scan.directoryTable);
        freeIfThere(program_.scan.fileTable);
    }

private:
    void freeIfThere(RecordTable& table) {
        if (table.exists()) program_.recordTables.freeTable(table);
    }

    Program& program_;
    std::uint16_t trackerHandle_ = 0;
};

TrackerStamp stampOf(const TrackerFileChoice& choice) {
    return {choice.name.data(), choice.date.data(), choice.time.data()};
}

// The chosen file's directory section into the tracker directory table, the file left open at
// its file section. False when it cannot be read; its message waits.
bool openChosenTracker(Program& program, HeldTables& held, const TrackerFileChoice& chosen) {
    ChangeComparison& comparison = program.report.comparison;
    program.recordTables.createTable(comparison.trackerDirectories);
    program.flags.escapePressed = 0;
    const TrackerDirectories read =
        readTrackerDirectories(program, chosen.path, comparison.trackerDirectories);
    held.trackerOpened(read.handle);
    // A damaged directory section has no file section after it to compare with.
    if (read.result == TrackerRead::Damaged)
        program.messages.postMessage(noReportMadeMessage(chosen.name.data()));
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
bool readSecondTracker(Program& program, const TrackerFileChoice& second) {
    RecordTables& tables = program.recordTables;
    ScanState& scan = program.scan;
    tables.createTable(scan.directoryTable);
    tables.createTable(scan.fileTable);
    const TrackerDirectories directories =
        readTrackerDirectories(program, second.path, scan.directoryTable);
    TrackerRead files = directories.result;
    if (files == TrackerRead::Read)
        files = readTrackerFiles(program, directories.handle, directories.count, scan.fileTable);
    if (directories.handle != 0) program.dos.closeFile(directories.handle);
    if (files == TrackerRead::Read && !isSoundFileTable(scan.directoryTable, scan.fileTable))
        files = TrackerRead::Damaged;
    if (files == TrackerRead::Damaged)
        program.messages.postMessage(noReportMadeMessage(second.name.data()));
    return files == TrackerRead::Read;
}

// The newer side from a fresh scan of the drives, with a window naming the file it is compared
// with. False when the user stopped it with Escape, or the drives hold more directories than a
// scan can record; the message waits.
bool scanForComparison(Program& program, const TrackerFileChoice& chosen) {
    DriveChangesFields& fields = program.driveChanges;
    setFieldText(fields.scanningTrackerName, chosen.name.data());
    setFieldText(fields.scanningTrackerNote, "of " + std::string(chosen.date.data()));
    program.screen.showScreen(Screen::ChangesScanning, {.noWait = true}); // up while scanning
    const ScanResult scanned = scanDrives(program);
    program.screen.showScreen(Screen::ChangesScanning); // takes it down
    if (scanned == ScanResult::Stopped) program.messages.postMessage(scanEscapedMessage);
    // Too many directories: its own message waits.
    if (scanned != ScanResult::Completed) return false;
    finishScan(program);
    const std::uint32_t unreadable = program.scan.unreadableDirectories;
    if (unreadable != 0) program.messages.postMessage(unreadableDirectoriesMessage(unreadable));
    return true;
}

// The dialog until its checks pass; false when it is left with Escape. With a save of the scan
// asked for, `savePath` holds the checked path of the new tracker file.
bool acceptDialog(Program& program, std::string& savePath) {
    std::uint16_t startField = firstField;
    while (true) {
        if (showDialog(program, startField)) return false;
        const CheckResult checked = checkDialog(program, savePath);
        if (checked.passed) return true;
        startField = checked.startField;
    }
}

// The second, newer tracker file picked from the same list and read; false when none was picked
// or it cannot be read (its message waits).
bool pickAndReadSecondTracker(Program& program, std::string_view scanDirectory,
                              std::string_view pcName, TrackerFileChoice& second) {
    return pickTrackerFile(program, scanDirectory, pcName, program.trackerLists.second,
                           Screen::SecondPick, second) &&
           readSecondTracker(program, second);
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

void determineDriveChanges(Program& program) {
    DriveChangesFields& fields = program.driveChanges;
    prepareDialog(program);
    std::string savePath;
    if (!acceptDialog(program, savePath)) return;
    // From here on a failure ends the command: the dialog does not come back.
    const std::string reportPath = fieldWord(fields.reportFile);
    const bool twoFiles = isNo(fields.scanDrivesNow);
    ChangeComparison& comparison = program.report.comparison;
    comparison.executablesOnly = isYes(fields.executablesOnlyAnswer) ? 1 : 0;
    comparison.compareAttributes = program.configuration.options.compareAttributes;

    const std::string_view scanDirectory = fieldText(fields.scanDirectory);
    const std::string_view pcName = fieldText(fields.pcName);
    TrackerLists& lists = program.trackerLists;
    TrackerFileChoice chosen;
    if (!pickTrackerFile(program, scanDirectory, pcName, lists.changes, Screen::ChangesPick,
                         chosen))
        return;
    HeldTables held(program);
    if (!openChosenTracker(program, held, chosen)) return;

    TrackerFileChoice second;
    if (twoFiles ? !pickAndReadSecondTracker(program, scanDirectory, pcName, second)
                 : !scanForComparison(program, chosen))
        return;
    comparison.directories = &program.scan.directoryTable;
    comparison.files = &program.scan.fileTable;

    ReportRequest request{reportPath, stampOf(chosen), {}, std::string(pcName)};
    if (twoFiles) request.second = stampOf(second);
    // The report's own message waits too; saving, viewing and printing are still offered.
    if (!writeReport(program, request)) program.screen.showScreen(Screen::ReportNotCreated);
    held.releaseTracker();

    if (program.flags.escapePressed != 0) {
        program.messages.postMessage(reportEscaped);
        program.flags.escapePressed = 0;
        return;
    }
    if (isYes(fields.saveScanAnswer) && !twoFiles) saveScan(program, savePath);
    viewReport(program, reportPath);
    printReport(program, reportPath);
}

} // namespace snt
