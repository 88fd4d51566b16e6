#include "shell/unattended_scan.h"

#include <string>

#include "shell/program.h"
#include "shell/tracker_rotation.h"
#include "tracker/create_tracker.h"
#include "tracker/drive_scan.h"
#include "tracker/tracker_file.h"
#include "tracker/tracker_name.h"

namespace snt {

namespace {

constexpr std::string_view alreadyScannedLine =
    "SNT: No Drive Scan Performed. Drives already scanned today. \r\n$";
constexpr std::string_view deleteWarningLine =
    " Warning: SNT unable to delete old tracker file\r\n$";

// What the run has to tell once the terminal is given back.
struct ScanOutcome {
    bool scanRefused = false;
    bool directoryMissing = false; // the refusal came from the tracker directory, not today's file
    std::string directory;
    bool deleteFailed = false;
    std::string failure; // a message the scan or the save left, which no message line shows here
    std::uint32_t unreadableDirectories = 0;
};

// A line of this run's own, through standard output's handle: a path may hold "$", which would
// end a string written by function 09h.
void printLine(Program& program, std::string_view text) {
    std::string line(text);
    line += "\r\n";
    program.dos.writeFile(1, reinterpret_cast<const std::uint8_t*>(line.data()),
                          static_cast<std::uint16_t>(line.size()));
}

std::string pendingMessage(Program& program) {
    if (!program.messages.messagePending()) return {};
    std::string text(program.messages.messageText());
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

void scanAndSave(Program& program, const std::string& path, ScanOutcome& outcome) {
    ScanState& scan = program.scan;
    const ScanResult result = scanDrives(program);
    // Escape: no tracker file, and nothing to say; the user stopped it.
    if (result == ScanResult::Completed) {
        finishScan(program);
        saveScan(program, path);
        outcome.unreadableDirectories = scan.unreadableDirectories;
    }
    // Too many directories, or a file that could not be written: the message says which.
    outcome.failure = pendingMessage(program);
    program.recordTables.freeTable(scan.directoryTable);
    program.recordTables.freeTable(scan.fileTable);
}

void report(Program& program, const ScanOutcome& outcome) {
    const bool quiet = program.flags.quietMode != 0;
    // A missing tracker directory and a failure are printed also with /QUIET: the run did not
    // do what it is scheduled for. An existing file of today is the ordinary second run.
    if (outcome.directoryMissing) {
        printLine(program, "SNT: No Drive Scan Performed. Tracker directory not found: " +
                               outcome.directory + " ");
    } else if (outcome.scanRefused && !quiet) {
        program.dos.writeString(alreadyScannedLine);
    }
    if (outcome.deleteFailed) program.dos.writeString(deleteWarningLine);
    if (!outcome.failure.empty()) printLine(program, "SNT:" + outcome.failure);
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
        outcome.deleteFailed =
            rotateTrackerFiles(program, scanDirectory, pcName, program.commandLine.keepCount)
                .deleteFailed;
        scanAndSave(program, path, outcome);
    }

    if (!quiet) screen.showScreen(Screen::ColourBackground); // takes it down
    // What follows is written on the terminal's normal screen, where the user reads it.
    program.bios.giveTerminalBack();
    report(program, outcome);
}

} // namespace snt
