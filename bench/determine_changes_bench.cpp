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
// windows drawn (into the text memory: there is no terminal), the configured report options
// (detailed, all three sections, attributes compared) and no viewer; the time from the dialog's
// Enter to the printer choice's key wait is the figure. The report must list exactly the changes
// made.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "changed_tree.h"
#include "config/configuration_file.h"
#include "report/determine_changes.h"
#include "shell/platform/little_endian.h"
#include "shell/platform/machine_settings.h"
#include "shell/program.h"
#include "tracker/drive_scan.h"
#include "tracker/tracker_file.h"

namespace {

using namespace bench;

struct Options {
    std::uint32_t files = 1'000'000;
    std::uint32_t changes = 1'000;
    int runs = 5;
    bool keep = false;
};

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
    if (snt::scanDrives(*program) != snt::ScanResult::Completed) fail("the baseline scan");
    snt::finishScan(*program);
    if (!snt::writeTrackerFile(*program, "D:\\SNT\\PC1\\D200101A.SNT", program->scan.directoryTable,
                               program->scan.fileTable))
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
    program->screen.options().noWait = true;
    program->screen.showScreen(snt::Screen::ColourBackground);
    snt::determineDriveChanges(*program);
    if (program->messages.messagePending())
        fail("the command left a message:" + std::string(program->messages.messageText()));
    ChildResult result;
    result.seconds = std::chrono::duration<double>(keys.printerChoice - keys.accepted).count();
    result.entries = snt::readLe16(program->report.progress.entryCount.data());
    return result;
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        auto value = [&]() -> std::uint32_t {
            if (i + 1 >= argc) fail("a number after " + argument);
            return static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        };
        if (argument == "--files")
            options.files = value();
        else if (argument == "--changes")
            options.changes = value();
        else if (argument == "--runs")
            options.runs = static_cast<int>(value());
        else if (argument == "--keep")
            options.keep = true;
        else
            fail("usage: determine_changes_bench [--files N] [--changes N] [--runs N] [--keep]");
    }
    if (options.changes < 4 || options.files < options.changes) fail("too few files or changes");
    return options;
}

} // namespace

int main(int argc, char** argv) {
    bench::benchName = "determine_changes_bench";
    Options options = parseOptions(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as it comes, also into a file
    const char* temporary = std::getenv("TMPDIR");
    std::string work = std::string(temporary ? temporary : "/tmp") + "/snt-changes-bench-XXXXXX";
    if (::mkdtemp(work.data()) == nullptr) fail("mkdtemp");
    if (!options.keep) workToRemove = work;
    const std::string tree = work + "/tree", out = work + "/out";
    std::filesystem::create_directories(out + "/SNT/PC1");

    Clock::time_point phase = Clock::now();
    makeTree(tree, options.files);
    std::printf("tree: %u files in %u directories, made in %.1f s\n", options.files,
                leafCount(options.files), secondsSince(phase));
    phase = Clock::now();
    inChild([&] {
        writeBaseline(tree, out);
        return ChildResult{};
    });
    const std::string description = work + "/tree.mtree";
    mtreeRun({"mtree", "-c", "-k", "type,size,time", "-p", tree}, description);
    std::printf("baseline: tracker file and mtree description in %.1f s\n", secondsSince(phase));

    ChangeCounts counts = applyChanges(tree, options.files, options.changes);
    std::printf("changes: %u deleted, %u added, %u touched, %u resized\n", counts.deleted,
                counts.added, counts.touched, counts.resized);

    auto snt = [&] { return inChild([&] { return sntRun(tree, out); }); };
    const std::string mtreeOutput = work + "/mtree.out";
    auto mtree = [&] {
        return mtreeRun({"mtree", "-k", "type,size,time", "-f", description, "-p", tree},
                        mtreeOutput);
    };
    snt();
    mtree();
    std::vector<double> sntSeconds, mtreeSeconds;
    long sntPeak = 0, mtreePeak = 0;
    std::printf("\nrun   menu D: Enter to printer choice   mtree -f\n");
    for (int r = 0; r < options.runs; ++r) {
        Run ours = r % 2 ? Run{} : snt();
        Run theirs = mtree();
        if (r % 2) ours = snt(); // interleaved: every other run mtree goes first
        if (ours.entries != counts.total())
            fail("the report holds " + std::to_string(ours.entries) + " entries, not " +
                 std::to_string(counts.total()));
        sntSeconds.push_back(ours.seconds);
        mtreeSeconds.push_back(theirs.seconds);
        sntPeak = std::max(sntPeak, ours.peakKiB);
        mtreePeak = std::max(mtreePeak, theirs.peakKiB);
        std::printf("%3d   %31.3f s   %8.3f s\n", r + 1, ours.seconds, theirs.seconds);
    }
    double ours = median(sntSeconds), theirs = median(mtreeSeconds);
    std::printf("median %30.3f s   %8.3f s\n", ours, theirs);
    std::printf("mtree -f / snt: %.2fx\n", theirs / ours);
    std::printf("peak memory: snt %.1f MiB, mtree -f %.1f MiB\n", sntPeak / 1024.0,
                mtreePeak / 1024.0);

    if (!options.keep)
        std::filesystem::remove_all(work);
    else
        std::printf("kept: %s\n", work.c_str());
    return 0;
}
