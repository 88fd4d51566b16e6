// Menu D on a large changed tree, as the user meets it: from the Enter that accepts the Determine
// Drive Changes dialog (the newest tracker file then picked at once) through the scan window, the
// scan, the sort, the report and its progress window, to the printer choice; beside mtree -f
// (mtree-netbsd) checking the same tree against its description (mtree -c) taken with the tracker
// file.
//
//   determine_changes_bench [--files N] [--changes N] [--runs N] [--keep]
//
// Defaults: 1,000,000 files, 1,000 changes (changed_tree.h), 5 timed runs of each side,
// interleaved, after one warm-up of each. The tree is made under a fresh directory in $TMPDIR (or
// /tmp) and removed at the end unless --keep.
//
// Each run is a child process, so that its peak memory is its own. The command runs with its
// windows drawn into the text memory (there is no terminal): the command's own time, without a
// terminal's; menu D as a user meets it, through a pseudo-terminal on the trees on disk, is a
// row of user_table. It runs with the configured report options (detailed, all three sections,
// attributes compared) and no viewer; the time from the dialog's
// Enter to the printer choice's key wait is the figure. The report must list exactly the changes
// made.

#include <filesystem>
#include <memory>
#include <string>

#include "changed_tree.h"
#include "config/configuration_file.h"
#include "report/determine_changes.h"
#include "shell/command_contexts.h"
#include "shell/platform/little_endian.h"
#include "shell/platform/machine_settings.h"
#include "shell/program.h"
#include "tracker/drive_scan.h"
#include "tracker/stop_signal.h"
#include "tracker/tracker_file.h"

namespace {

using namespace bench;

constexpr std::uint16_t ctrlEnter = 0x1C0A, enter = 0x1C0D, escape = 0x011B;

std::unique_ptr<snt::Program> makeProgram(const std::string& tree, const std::string& out) {
    snt::MachineSettingsResult settings = snt::readMachineSettings(
        {"SNT_DRIVES=C=" + tree + ";D=" + out + ":network", "SNT_CLOCK=2020-01-02 09:00"}, out);
    if (!settings.error.empty()) fail(settings.error);
    auto program = std::make_unique<snt::Program>(std::move(settings.settings));
    snt::ConfigurationRecord& record = program->configuration.record;
    const char* texts[] = {"D:\\SNT\\", "D:\\", "PC1", "", "", "", "Y", "59", "Y", "Y", "Y", "Y"};
    for (std::size_t f = 0; f < snt::configFieldCount; ++f)
        record.setText(static_cast<snt::ConfigField>(f), texts[f]);
    snt::applyConfigurationOptions(program->configuration);
    return program;
}

void writeBaseline(const std::string& tree, const std::string& out) {
    std::unique_ptr<snt::Program> program = makeProgram(tree, out);
    program->flags.quietMode = 1;
    snt::StopSignal stop(program->bios);
    if (snt::scanDrives(snt::scanContext(*program, stop)) != snt::ScanResult::Completed)
        fail("the baseline scan");
    snt::finishScan(program->scan, program->screen, program->flags.quietMode != 0);
    if (!snt::writeTrackerFile(snt::trackerFileContext(*program), "D:\\SNT\\PC1\\D200101A.SNT",
                               program->scan.directoryTable, program->scan.fileTable))
        fail("the tracker file");
}

// The user's keys: Ctrl+Enter on the dialog, Enter on the pick, Escape on the printer choice;
// the clock read as the first is handed over and as the program waits for the last.
class TimedKeys final : public snt::KeySource {
public:
    explicit TimedKeys(snt::Bios& bios) : bios_(bios) {}
    bool collect(snt::Keyboard& keyboard, bool wait) override {
        if (!wait || !keyboard.empty()) return !keyboard.empty();
        static constexpr std::uint16_t keys[] = {ctrlEnter, enter, escape};
        if (given_ >= std::size(keys)) return false;
        if (given_ == 0) accepted = Clock::now();
        if (given_ == 2) {
            printerChoice = Clock::now();
            if (bios_.screen().text().find("Print the Report") == std::string::npos)
                fail("the third key wait is not the printer choice:\n" + bios_.screen().text());
        }
        keyboard.push(snt::DecodedKey{keys[given_++], 0});
        return true;
    }
    Clock::time_point accepted, printerChoice;

private:
    snt::Bios& bios_;
    std::size_t given_ = 0;
};

ChildResult sntRun(const std::string& tree, const std::string& out) {
    // The report of the run before would bring the question whether to replace it.
    std::filesystem::remove(out + "/HARDDRIV.RPT");
    std::unique_ptr<snt::Program> program = makeProgram(tree, out);
    TimedKeys keys(program->bios);
    program->bios.useKeySource(keys);
    program->bios.onKeyStarved([](const snt::TextScreen& screen) -> std::uint16_t {
        fail("an unexpected key wait:\n" + screen.text());
    });
    program->screen.showScreen(snt::Screen::ColourBackground, {.noWait = true});
    snt::determineDriveChanges(snt::driveChangesContext(*program));
    if (program->messages.messagePending())
        fail("the command left a message:" + std::string(program->messages.messageText()));
    ChildResult result;
    result.seconds = std::chrono::duration<double>(keys.printerChoice - keys.accepted).count();
    result.entries = snt::readLe16(program->report.progress.entryCount.data());
    return result;
}

} // namespace

int main(int argc, char** argv) {
    bench::ChangeBench bench;
    bench.name = "determine_changes_bench";
    bench.figure = "menu D: Enter to printer choice";
    bench.innerFigure = "";
    bench.trackerDirectory = "SNT/PC1";
    bench.writeBaseline = writeBaseline;
    bench.run = sntRun;
    return bench::runChangeBench(argc, argv, bench);
}
