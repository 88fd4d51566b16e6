#include "shell/unattended_scan.h"

#include <optional>
#include <string>
#include <vector>

#include "report/change_lines.h"
#include "report/daily_report.h"
#include "shell/command_contexts.h"
#include "shell/platform/break_checking.h"
#include "shell/platform/dos_lookup.h"
#include "shell/platform/exit_codes.h"
#include "shell/platform/host_text.h"
#include "shell/platform/little_endian.h"
#include "shell/platform/pending_file.h"
#include "shell/platform/short_name.h"
#include "shell/tracker_rotation.h"
#include "tracker/create_tracker.h"
#include "tracker/drive_scan.h"
#include "tracker/stop_signal.h"
#include "tracker/tracker_file.h"
#include "tracker/tracker_lock.h"
#include "tracker/tracker_name.h"

namespace snt {

namespace {

constexpr std::string_view alreadyScannedText =
    "SNT: No Drive Scan Performed. Drives already scanned today. ";
constexpr std::string_view deleteWarningLine =
    " Warning: SNT unable to delete old tracker file\r\n$";

constexpr std::uint16_t standardOutput = 1, standardError = 2;

// How the run ended for today's tracker file.
enum class ScanEnd : std::uint8_t {
    Written,
    AlreadyScanned,   // today's file was there, or another run wrote it while this one scanned
    DirectoryMissing, // the tracker directory is not there and was not made
    Busy,             // another run held the tracker directory's lock
    Stopped,          // by Escape
    TooManyDirectories,
    NotWritten, // the file (or the lock file beside it) could not be written: nothing deleted
    NotNamed,   // written whole and the old files deleted, but it could not take its name
};

// What the run has to tell once the terminal is given back.
struct ScanOutcome {
    ScanEnd end = ScanEnd::Written;
    std::string directory; // the tracker directory
    std::string path;      // today's file
    RotationResult rotation;
    std::uint32_t unreadableDirectories = 0;
    std::vector<std::string> firstUnreadable; // DOS paths
};

// The lines of this run, through the standard handles (a path may hold "$", which would end a
// string written by function 09h). With /REPORT they are for cron mail and the journal and end
// with the host's LF alone, a CR being a control character there; otherwise with CR LF, as DOS
// writes them.
class RunLines {
public:
    RunLines(Dos& dos, bool hostLineEnds) : dos_(dos), lineEnd_(hostLineEnds ? "\n" : "\r\n") {}
    void out(std::string_view text) const { write(standardOutput, text); }
    void error(std::string_view text) const { write(standardError, text); }

private:
    void write(std::uint16_t handle, std::string_view text) const {
        std::string line(text);
        line += lineEnd_;
        // A line of a million changes' worth of names still goes out whole, in pieces.
        for (std::size_t at = 0; at < line.size(); at += 0x8000) {
            const std::size_t count = std::min<std::size_t>(0x8000, line.size() - at);
            dos_.writeFile(handle, reinterpret_cast<const std::uint8_t*>(line.data() + at),
                           static_cast<std::uint16_t>(count));
        }
    }

    Dos& dos_;
    std::string_view lineEnd_;
};

// Today's file in the order that deletes nothing for a file that is not written: the file whole
// under its temporary name and on the disk first, then the rotation, then the file's name. A
// stopped or failed scan, or a file that cannot be written (a full disk), leaves every old file.
// With /REPORT the file before today's is opened between the first two steps.
void saveToday(Program& program, ScanOutcome& outcome, DailyReport* daily) {
    ScanState& scan = program.scan;
    // 1. The whole file under its temporary name, on the disk.
    PendingFile pending(program.dos);
    if (!writeTrackerTemporary(trackerFileContext(program), outcome.path, scan.directoryTable,
                               scan.fileTable, pending)) {
        outcome.end = ScanEnd::NotWritten;
        return;
    }
    if (daily != nullptr) {
        const FoundEntry today = findOnce(program.dos, pending.temporaryPath(), everyEntryMask);
        daily->openOlder(outcome.directory, outcome.path.substr(outcome.directory.size()),
                         readLe16(today.area.data() + dta_offset::date),
                         readLe16(today.area.data() + dta_offset::time));
    }
    // 2. Only now the old files beyond the count go; a signal waits until today's file has its
    // name, so that no signal leaves the directory with fewer files and none of today.
    BreakCheckingOff held(program.dos);
    const ConfigurationRecord& record = program.configuration.record;
    outcome.rotation =
        rotateTrackerFiles(trackerListContext(program), record.text(ConfigField::ScanDirectory),
                           record.text(ConfigField::PcName), program.commandLine.keepCount);
    // 3. Its name, and the name on the disk.
    if (!nameTrackerFile(program.messages, pending, outcome.path)) outcome.end = ScanEnd::NotNamed;
}

// The scan, then the tracker directory's lock (tracker_lock.h says why not before the scan),
// under which today's file is looked for again: the run that held the lock may have written it
// meanwhile. The lock goes once the file has its name; the report comes after that.
void scanAndSave(Program& program, StopSignal& stop, ScanOutcome& outcome, DailyReport* daily) {
    ScanState& scan = program.scan;
    scan.keepDeepPaths = daily != nullptr;
    const ScanResult result = scanDrives(scanContext(program, stop));
    if (result == ScanResult::Stopped) outcome.end = ScanEnd::Stopped;
    if (result == ScanResult::TooManyDirectories) outcome.end = ScanEnd::TooManyDirectories;
    if (result == ScanResult::Completed) {
        finishScan(program.scan, program.screen, program.flags.quietMode != 0);
        outcome.unreadableDirectories = scan.unreadableDirectories;
        outcome.firstUnreadable = scan.firstUnreadable;
        TrackerDirectoryLock lock(program.dos);
        switch (lock.take(outcome.directory)) {
        case TrackerLock::Busy:
            outcome.end = ScanEnd::Busy;
            break;
        case TrackerLock::Failed:
            // No file can be made there: neither the lock file nor a tracker file.
            outcome.end = ScanEnd::NotWritten;
            break;
        case TrackerLock::Taken:
            if (findOnce(program.dos, outcome.path, everyEntryMask).found())
                outcome.end = ScanEnd::AlreadyScanned;
            else
                saveToday(program, outcome, daily);
            // 4. The directory free for the next run.
            lock.release();
            break;
        }
        // Only a run that wrote today's file reports. One that finds it there (a second run the
        // same day) has nothing new to say: the report of the run that wrote it stays, and the
        // run ends with 0, as without /REPORT. A run that failed has no file to compare.
        if (daily != nullptr && outcome.end == ScanEnd::Written) daily->write();
    }
    program.recordTables.freeTable(scan.directoryTable);
    program.recordTables.freeTable(scan.fileTable);
}

// The host path of a DOS path, where it has one, for a line that names a place.
std::string placeOf(Dos& dos, const std::string& dosPath) {
    std::string path = dosPath;
    if (path.size() > 3 && path.back() == '\\') path.pop_back();
    const std::optional<std::string> host = dos.hostPathOf(path);
    return printableDosText(dosPath) + (host ? " (" + printableHostText(*host) + ")" : "");
}

// The one line of standard error for a run that wrote no tracker file because something failed.
std::string failureLine(Program& program, const ScanOutcome& outcome) {
    switch (outcome.end) {
    case ScanEnd::DirectoryMissing:
        return "SNT: No tracker file written: the tracker directory " +
               printableDosText(outcome.directory) +
               " is not there (snt /SCAN in a terminal offers to make it).";
    case ScanEnd::Busy:
        return "SNT: No tracker file written: another scan is writing in " +
               printableDosText(outcome.directory) + " now.";
    case ScanEnd::TooManyDirectories:
        return "SNT: No tracker file written: the drives hold over 65,535 directories; exclude "
               "drives or map fewer. No old tracker file was deleted.";
    case ScanEnd::NotWritten:
        return "SNT: No tracker file written: " + placeOf(program.dos, outcome.path) +
               " could not be written in full; no old tracker file was deleted.";
    case ScanEnd::NotNamed:
        return "SNT: No tracker file written: " + placeOf(program.dos, outcome.path) +
               " was written but could not take its name.";
    case ScanEnd::Stopped:
        return "SNT: The scan was stopped: no tracker file written, no old one deleted.";
    case ScanEnd::Written:
    case ScanEnd::AlreadyScanned:
        break;
    }
    return {};
}

// "2 directories could not be read; their files are not recorded: /a, /b".
std::string unreadableLine(Program& program, const ScanOutcome& outcome) {
    std::string line = "SNT:" + unreadableDirectoriesMessage(outcome.unreadableDirectories);
    line.pop_back(); // the full stop
    std::string named;
    for (const std::string& path : outcome.firstUnreadable) {
        std::string directory = path;
        if (directory.size() > 3) directory.pop_back();
        const std::optional<std::string> host = program.dos.hostPathOf(directory);
        named += (named.empty() ? ": " : ", ") +
                 (host ? printableHostText(*host) : printableDosText(path));
    }
    const std::size_t more = outcome.unreadableDirectories - outcome.firstUnreadable.size();
    if (more > 0) named += ", and " + std::to_string(more) + " more";
    return line + named + ".";
}

// What a daily report that is not whole says on standard error.
std::string reportTroubleLine(Program& program, const DailyReportResult& report) {
    const std::string older = placeOf(program.dos, report.trackerDirectory + report.olderName);
    switch (report.end) {
    case DailyReportEnd::OlderUnread:
        return "SNT: No report written: the tracker file " + older +
               (report.olderDamaged ? " is damaged." : " could not be read.");
    case DailyReportEnd::NotCreated: {
        const std::string directory =
            report.reportPath.substr(0, report.reportPath.rfind('\\') + 1);
        if (!directoryFound(program.dos, directory))
            return "SNT: No report written: the report directory " + printableDosText(directory) +
                   " is not there.";
        return "SNT: No report written: " + placeOf(program.dos, report.reportPath) +
               " could not be made (a read-only file or a directory of the name?).";
    }
    case DailyReportEnd::Stopped:
        return "SNT: The report was stopped with Escape: " + printableDosText(report.reportPath) +
               " lists only the changes before it.";
    case DailyReportEnd::Incomplete:
        return "SNT: The report is incomplete: the tracker file " + older +
               " is damaged or could not be read part way; " + printableDosText(report.reportPath) +
               " says where.";
    case DailyReportEnd::Written:
    case DailyReportEnd::NoOlderFile:
        break;
    }
    return {};
}

// With /REPORT, once today's file is written: the report's lines on standard output (nothing
// with /QUIET when nothing changed, as a scheduled checker keeps quiet on a quiet day), and on
// standard error why the report is not whole.
void tellReport(Program& program, const RunLines& lines, const DailyReportResult& report) {
    const bool quiet = program.flags.quietMode != 0;
    if (report.end == DailyReportEnd::NoOlderFile) {
        // Said also with /QUIET: the first day, or every old file gone, is worth a line.
        lines.out(noOlderFileLine(report));
        return;
    }
    // A report not written says nothing of changes: the report file is not there to show them.
    const bool listed = report.end == DailyReportEnd::Written ||
                        report.end == DailyReportEnd::Stopped ||
                        report.end == DailyReportEnd::Incomplete;
    if (listed && (report.listsChanges() || !quiet)) {
        lines.out(summaryLine(report));
        for (const std::string& line : changeLines(program.dos, report, program.scan.deepPaths))
            lines.out(line);
    }
    if (!report.whole()) lines.error(reportTroubleLine(program, report));
}

void tell(Program& program, const ScanOutcome& outcome, const DailyReport* daily) {
    const bool quiet = program.flags.quietMode != 0;
    const RunLines lines(program.dos, daily != nullptr);
    // What the start had to say while the terminal showed the run's windows.
    std::string& untold = program.configuration.untoldWarning;
    if (!untold.empty()) lines.error(untold);
    untold.clear();
    // An existing file of today is the ordinary second run: said only when not quiet.
    if (outcome.end == ScanEnd::AlreadyScanned && !quiet) {
        if (daily != nullptr)
            lines.out(alreadyScannedText);
        else
            program.dos.writeString(std::string(alreadyScannedText) + "\r\n$");
    }
    // What needs attention, also with /QUIET, one line each on standard error.
    if (std::string failure = failureLine(program, outcome); !failure.empty()) lines.error(failure);
    if (outcome.rotation.deleteFailed() && daily == nullptr)
        program.dos.writeString(deleteWarningLine);
    for (const std::string& name : outcome.rotation.notDeleted)
        lines.error("SNT: The old tracker file " + placeOf(program.dos, outcome.directory + name) +
                    " could not be deleted.");
    if (outcome.unreadableDirectories > 0) lines.error(unreadableLine(program, outcome));
    if (daily != nullptr && outcome.end == ScanEnd::Written)
        tellReport(program, lines, daily->result());
}

std::uint8_t exitCodeOf(const ScanOutcome& outcome, const DailyReport* daily) {
    switch (outcome.end) {
    case ScanEnd::Written:
        break;
    case ScanEnd::AlreadyScanned:
    case ScanEnd::Stopped: // the user's own stop, from the keyboard
        return exitNormal;
    default:
        return exitScanFailed;
    }
    if (daily == nullptr) return exitNormal;
    const DailyReportResult& report = daily->result();
    if (report.end == DailyReportEnd::NoOlderFile) return exitNormal;
    if (!report.whole()) return exitReportIncomplete;
    return report.listsChanges() ? exitChangesFound : exitNormal;
}

} // namespace

std::uint8_t runUnattendedScan(Program& program) {
    ProgramFlags& flags = program.flags;
    ScreenEngine& screen = program.screen;
    const bool quiet = flags.quietMode != 0;
    if (!quiet) {
        // The colour background, whatever the display type.
        screen.showScreen(Screen::ColourBackground, {.noWait = true});
    }
    std::string name = makeTrackerName(program.dos, false);
    const ConfigurationRecord& record = program.configuration.record;
    const std::string_view scanDirectory = record.text(ConfigField::ScanDirectory);
    const std::string_view pcName = record.text(ConfigField::PcName);

    // The scan and the report after it stop at the one Escape.
    StopSignal stop(program.bios, program.escapeCheckInterval);
    ScanOutcome outcome;
    std::optional<DailyReport> daily;
    if (program.commandLine.given(optionReport)) daily.emplace(dailyReportContext(program, stop));
    flags.unattendedMode = 1;
    outcome.directory = upperAscii(trackerDirectory(scanDirectory, pcName));
    if (!createCheck(createCheckContext(program), scanDirectory, pcName,
                     std::span(reinterpret_cast<std::uint8_t*>(name.data()), name.size()),
                     outcome.path)) {
        // Its message, for a dialog that is not there, is left unread.
        std::string directory = outcome.directory;
        outcome.end = ensureTrackerDirectory(createCheckContext(program), directory, true)
                          ? ScanEnd::AlreadyScanned
                          : ScanEnd::DirectoryMissing;
        outcome.path = directory + name + std::string(trackerExtension);
    } else {
        // The directory of the path the check made, where the lock is taken.
        outcome.directory = outcome.path.substr(0, outcome.path.rfind('\\') + 1);
        scanAndSave(program, stop, outcome, daily ? &*daily : nullptr);
    }

    if (!quiet) screen.showScreen(Screen::ColourBackground); // takes it down
    // What follows is written on the terminal's normal screen, where the user reads it.
    program.bios.giveTerminalBack();
    const DailyReport* told = daily ? &*daily : nullptr;
    tell(program, outcome, told);
    return exitCodeOf(outcome, told);
}

std::uint8_t runConfiguredScan(Program& program) {
    if (loadConfiguration(configurationLoadContext(program))) return runUnattendedScan(program);
    // Left at the configuration dialog: the directories it needs cannot be used.
    program.bios.giveTerminalBack();
    const RunLines lines(program.dos, program.commandLine.given(optionReport));
    lines.error("SNT: No tracker file written: the configuration's directories cannot be used "
                "(the configuration dialog was left).");
    return exitScanFailed;
}

} // namespace snt
