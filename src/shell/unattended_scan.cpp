#include "shell/unattended_scan.h"

#include <string>

#include "shell/break_checking.h"
#include "shell/dos_lookup.h"
#include "shell/pending_file.h"
#include "shell/program.h"
#include "shell/tracker_rotation.h"
#include "tracker/create_tracker.h"
#include "tracker/drive_scan.h"
#include "tracker/tracker_file.h"
#include "tracker/tracker_lock.h"
#include "tracker/tracker_name.h"

namespace snt {

namespace {

constexpr std::string_view alreadyScannedLine =
    "SNT: No Drive Scan Performed. Drives already scanned today. \r\n$";
constexpr std::string_view deleteWarningLine =
    " Warning: SNT unable to delete old tracker file\r\n$";

constexpr std::uint16_t standardOutput = 1, standardError = 2;

// What the run has to tell once the terminal is given back.
struct ScanOutcome {
    bool scanRefused = false;
    bool directoryMissing = false; // the refusal came from the tracker directory, not today's file
    bool busy = false;             // another run writes in the tracker directory
    std::string directory;
    bool scanned = false; // the lock was taken and the scan started: a file was to be written
    bool stopped = false; // by Escape
    bool written = false;
    bool rotated = false; // the old tracker files beyond the count were deleted
    bool deleteFailed = false;
    std::string failure; // a message the scan or the save left, which no message line shows here
    std::uint32_t unreadableDirectories = 0;
};

// A line of this run's own, through a standard handle: a path may hold "$", which would end a
// string written by function 09h.
void printLine(Program& program, std::string_view text, std::uint16_t handle = standardOutput) {
    std::string line(text);
    line += "\r\n";
    program.dos.writeFile(handle, reinterpret_cast<const std::uint8_t*>(line.data()),
                          static_cast<std::uint16_t>(line.size()));
}

std::string pendingMessage(Program& program) {
    if (!program.messages.messagePending()) return {};
    std::string text(program.messages.messageText());
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Today's file in the order that deletes nothing for a file that is not written: the file whole
// under its temporary name and on the disk first, then the rotation, then the file's name. A
// stopped or failed scan, or a file that cannot be written (a full disk), leaves every old file.
void saveToday(Program& program, const std::string& path, ScanOutcome& outcome) {
    ScanState& scan = program.scan;
    // 1. The whole file under its temporary name, on the disk.
    PendingFile pending(program.dos);
    if (!writeTrackerTemporary(program, path, scan.directoryTable, scan.fileTable, pending)) return;
    // 2. Only now the old files beyond the count go; a signal waits until today's file has its
    // name, so that no signal leaves the directory with fewer files and none of today.
    BreakCheckingOff held(program.dos);
    const ConfigurationRecord& record = program.configuration.record;
    outcome.deleteFailed =
        rotateTrackerFiles(program, record.text(ConfigField::ScanDirectory),
                           record.text(ConfigField::PcName), program.commandLine.keepCount)
            .deleteFailed;
    outcome.rotated = true;
    // 3. Its name, and the name on the disk.
    outcome.written = nameTrackerFile(program, pending, path);
}

// The scan, then the tracker directory's lock (tracker_lock.h says why not before the scan),
// under which today's file is looked for again: the run that held the lock may have written it
// meanwhile. The lock goes once the file has its name.
void scanAndSave(Program& program, const std::string& path, ScanOutcome& outcome) {
    ScanState& scan = program.scan;
    outcome.scanned = true;
    const ScanResult result = scanDrives(program);
    outcome.stopped = result == ScanResult::Stopped;
    if (result == ScanResult::Completed) {
        finishScan(program);
        outcome.unreadableDirectories = scan.unreadableDirectories;
        const std::string directory = path.substr(0, path.rfind('\\') + 1);
        TrackerDirectoryLock lock(program.dos);
        switch (lock.take(directory)) {
        case TrackerLock::Busy:
            outcome.busy = true;
            outcome.directory = directory;
            break;
        case TrackerLock::Failed:
            // No file can be made there: neither the lock file nor a tracker file.
            program.messages.postMessage(outputFileMessage);
            break;
        case TrackerLock::Taken:
            if (findOnce(program.dos, path, everyEntryMask).found())
                outcome.scanRefused = true;
            else
                saveToday(program, path, outcome);
            // 4. The directory free for the next run.
            lock.release();
            break;
        }
    }
    // Too many directories, or a file that could not be written: the message says which.
    outcome.failure = pendingMessage(program);
    program.recordTables.freeTable(scan.directoryTable);
    program.recordTables.freeTable(scan.fileTable);
}

void report(Program& program, const ScanOutcome& outcome) {
    const bool quiet = program.flags.quietMode != 0;
    // What the start had to say while the terminal showed the run's windows.
    std::string& untold = program.configuration.untoldWarning;
    if (!untold.empty()) printLine(program, untold, standardError);
    untold.clear();
    // A missing tracker directory, another run and a failure are printed also with /QUIET: the
    // run did not do what it is scheduled for. An existing file of today is the ordinary second
    // run.
    if (outcome.directoryMissing) {
        printLine(program, "SNT: No Drive Scan Performed. Tracker directory not found: " +
                               outcome.directory + " ");
    } else if (outcome.busy) {
        printLine(program, "SNT: No tracker file written: another scan is writing in " +
                               outcome.directory + " now.");
    } else if (outcome.scanRefused && !quiet) {
        program.dos.writeString(alreadyScannedLine);
    }
    if (outcome.deleteFailed) program.dos.writeString(deleteWarningLine);
    if (!outcome.failure.empty()) printLine(program, "SNT:" + outcome.failure);
    // The old files stay when today's is not written: said on standard error, also with /QUIET
    // (another run writing there, or today's file found after the scan, is said already).
    if (outcome.scanned && !outcome.written && !outcome.rotated && !outcome.busy &&
        !outcome.scanRefused)
        printLine(program,
                  outcome.stopped
                      ? "SNT: The scan was stopped: no tracker file written, no old one deleted."
                      : "SNT: No tracker file written, so no old tracker file was deleted.",
                  standardError);
    // Directories that could not be read come back every day on most machines: told only when
    // the run is not quiet.
    if (outcome.unreadableDirectories > 0 && outcome.failure.empty() && !quiet)
        printLine(program, "SNT:" + unreadableDirectoriesMessage(outcome.unreadableDirectories));
}

} // namespace

void runUnattendedScan(Program& program) {
    ProgramFlags& flags = program.flags;
    ScreenEngine& screen = program.screen;
    const bool quiet = flags.quietMode != 0;
    if (!quiet) {
        // The colour background, whatever the display type.
        screen.options().noWait = true;
        screen.showScreen(Screen::ColourBackground);
    }
    std::string name = makeTrackerName(program.dos, false);
    const ConfigurationRecord& record = program.configuration.record;
    const std::string_view scanDirectory = record.text(ConfigField::ScanDirectory);
    const std::string_view pcName = record.text(ConfigField::PcName);

    ScanOutcome outcome;
    flags.unattendedMode = 1;
    std::string path;
    if (!createCheck(program, scanDirectory, pcName,
                     std::span(reinterpret_cast<std::uint8_t*>(name.data()), name.size()), path)) {
        outcome.scanRefused = true;
        outcome.directory = trackerDirectory(scanDirectory, pcName);
        // Its message, for a dialog that is not there, is left unread.
        outcome.directoryMissing = !ensureTrackerDirectory(program, outcome.directory, true);
    } else {
        scanAndSave(program, path, outcome);
    }

    if (!quiet) screen.showScreen(Screen::ColourBackground); // takes it down
    // What follows is written on the terminal's normal screen, where the user reads it.
    program.bios.giveTerminalBack();
    report(program, outcome);
}

} // namespace snt
