// Determining the changes of a large tree: a tracker file of it is compared with a fresh scan
// after a number of changes and the detailed report written, beside mtree -f (mtree-netbsd)
// checking the same tree against an mtree listing taken at the same moment as the tracker file.
//
//   change_report_bench [--files N] [--changes N] [--runs N] [--keep]
//
// Defaults: 1,000,000 files, 1,000 changes (a quarter each deleted, added, touched and resized),
// 5 timed runs of each side, interleaved, after one warm-up of each. The tree is made under a fresh
// directory in $TMPDIR (or /tmp) and removed at the end unless --keep.
//
// Each run is a child process, so that its peak memory is its own:
// - snt: the scan of the drive (scanDrives, finishScan), the tracker file's directory section read,
//   and the detailed report of all three sections written (writeReport); the time of the report
//   alone (the comparison passes and the writing) is shown beside it;
// - mtree -f: mtree -k type,size,time -f MANIFEST -p TREE, its output to a file.
// The keys are those the comparison looks at (and the file type, so that mtree tells files from
// directories). The report must list exactly the changes made.

#include <filesystem>
#include <memory>
#include <string>

#include "changed_tree.h"
#include "report/change_comparison.h"
#include "report/report_file.h"
#include "shell/command_contexts.h"
#include "shell/platform/machine_settings.h"
#include "shell/program.h"
#include "tracker/drive_scan.h"
#include "tracker/stop_signal.h"
#include "tracker/tracker_file.h"

namespace {

using namespace bench;

std::unique_ptr<snt::Program> makeProgram(const std::string& tree, const std::string& out) {
    snt::MachineSettingsResult settings = snt::readMachineSettings(
        {"SNT_DRIVES=C=" + tree + ";D=" + out + ":network", "SNT_CLOCK=2020-01-02 09:00"}, out);
    if (!settings.error.empty()) fail(settings.error);
    auto program = std::make_unique<snt::Program>(std::move(settings.settings));
    program->flags.quietMode = 1;
    snt::ConfigurationOptions& options = program->configuration.options;
    options.detailedReport = 1;
    options.pageLength = 59;
    options.reportModified = options.reportNew = options.reportMissing = 1;
    return program;
}

void writeBaseline(const std::string& tree, const std::string& out) {
    std::unique_ptr<snt::Program> program = makeProgram(tree, out);
    snt::StopSignal stop(program->bios);
    if (snt::scanDrives(snt::scanContext(*program, stop)) != snt::ScanResult::Completed)
        fail("the baseline scan");
    snt::finishScan(program->scan, program->screen, program->flags.quietMode != 0);
    if (!snt::writeTrackerFile(snt::trackerFileContext(*program), "D:\\BASE.SNT",
                               program->scan.directoryTable, program->scan.fileTable))
        fail("the tracker file");
}

ChildResult sntRun(const std::string& tree, const std::string& out) {
    Clock::time_point start = Clock::now();
    std::unique_ptr<snt::Program> program = makeProgram(tree, out);
    snt::StopSignal stop(program->bios);
    if (snt::scanDrives(snt::scanContext(*program, stop)) != snt::ScanResult::Completed)
        fail("the scan");
    snt::finishScan(program->scan, program->screen, program->flags.quietMode != 0);
    Clock::time_point reportStart = Clock::now();
    snt::ChangeComparison& comparison = program->report.comparison;
    program->recordTables.createTable(comparison.trackerDirectories);
    snt::TrackerDirectories read = snt::readTrackerDirectories(
        snt::trackerFileContext(*program), "D:\\BASE.SNT", comparison.trackerDirectories);
    if (read.result != snt::TrackerRead::Read) fail("reading the tracker file");
    comparison.trackerHandle = read.handle;
    comparison.fileSectionOffset = snt::fileSectionOffset(read.count);
    comparison.directories = &program->scan.directoryTable;
    comparison.files = &program->scan.fileTable;
    comparison.compareAttributes = 1;
    snt::ReportRequest request{"D:\\HARDDRIV.RPT", {"BASE.SNT", "20/01/01", "12:00"}, {}, "BENCH"};
    if (!snt::writeReport(snt::reportContext(*program, stop), request)) fail("the report");
    program->dos.closeFile(read.handle);
    ChildResult result;
    result.innerSeconds = secondsSince(reportStart);
    result.seconds = secondsSince(start);
    result.entries = snt::readLe16(program->report.progress.entryCount.data());
    return result;
}

} // namespace

int main(int argc, char** argv) {
    bench::ChangeBench bench;
    bench.name = "change_report_bench";
    bench.figure = "snt scan+report";
    bench.innerFigure = "report alone";
    bench.trackerDirectory = "";
    bench.writeBaseline = writeBaseline;
    bench.run = sntRun;
    return bench::runChangeBench(argc, argv, bench);
}
