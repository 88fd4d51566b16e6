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
// - mtree -f: mtree -k type,size,time -f SPEC -p TREE, its output to a file.
// The keys are those the comparison looks at (and the file type, so that mtree tells files from
// directories). The report must list exactly the changes made.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "changed_tree.h"
#include "report/change_comparison.h"
#include "report/report_file.h"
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
    if (snt::scanDrives(*program) != snt::ScanResult::Completed) fail("the baseline scan");
    snt::finishScan(*program);
    if (!snt::writeTrackerFile(*program, "D:\\BASE.SNT", program->scan.directoryTable,
                               program->scan.fileTable))
        fail("the tracker file");
}

ChildResult sntRun(const std::string& tree, const std::string& out) {
    Clock::time_point start = Clock::now();
    std::unique_ptr<snt::Program> program = makeProgram(tree, out);
    if (snt::scanDrives(*program) != snt::ScanResult::Completed) fail("the scan");
    snt::finishScan(*program);
    Clock::time_point reportStart = Clock::now();
    snt::ChangeComparison& comparison = program->report.comparison;
    program->recordTables.createTable(comparison.trackerDirectories);
    snt::TrackerDirectories read =
        snt::readTrackerDirectories(*program, "D:\\BASE.SNT", comparison.trackerDirectories);
    if (read.result != snt::TrackerRead::Read) fail("reading the tracker file");
    comparison.trackerHandle = read.handle;
    comparison.fileSectionOffset = snt::fileSectionOffset(read.count);
    comparison.directories = &program->scan.directoryTable;
    comparison.files = &program->scan.fileTable;
    comparison.compareAttributes = 1;
    snt::ReportRequest request{"D:\\HARDDRIV.RPT", {"BASE.SNT", "20/01/01", "12:00"}, {}, "BENCH"};
    if (!snt::writeReport(*program, request)) fail("the report");
    program->dos.closeFile(read.handle);
    ChildResult result;
    result.innerSeconds = secondsSince(reportStart);
    result.seconds = secondsSince(start);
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
            fail("usage: change_report_bench [--files N] [--changes N] [--runs N] [--keep]");
    }
    if (options.changes < 4 || options.files < options.changes) fail("too few files or changes");
    return options;
}

} // namespace

int main(int argc, char** argv) {
    bench::benchName = "change_report_bench";
    Options options = parseOptions(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as it comes, also into a file
    const char* temporary = std::getenv("TMPDIR");
    std::string work = std::string(temporary ? temporary : "/tmp") + "/snt-report-bench-XXXXXX";
    if (::mkdtemp(work.data()) == nullptr) fail("mkdtemp");
    if (!options.keep) workToRemove = work;
    const std::string tree = work + "/tree", out = work + "/out";
    std::filesystem::create_directories(out);

    Clock::time_point phase = Clock::now();
    makeTree(tree, options.files);
    std::printf("tree: %u files in %u directories, made in %.1f s\n", options.files,
                leafCount(options.files), secondsSince(phase));
    phase = Clock::now();
    inChild([&] {
        writeBaseline(tree, out);
        return ChildResult{};
    });
    const std::string spec = work + "/tree.spec";
    mtreeRun({"mtree", "-c", "-k", "type,size,time", "-p", tree}, spec);
    std::printf("baseline: tracker file and mtree listing in %.1f s\n", secondsSince(phase));

    ChangeCounts counts = applyChanges(tree, options.files, options.changes);
    std::printf("changes: %u deleted, %u added, %u touched, %u resized\n", counts.deleted,
                counts.added, counts.touched, counts.resized);

    auto snt = [&] { return inChild([&] { return sntRun(tree, out); }); };
    const std::string mtreeOutput = work + "/mtree.out";
    auto mtree = [&] {
        return mtreeRun({"mtree", "-k", "type,size,time", "-f", spec, "-p", tree}, mtreeOutput);
    };
    snt();
    mtree();
    std::vector<double> sntSeconds, reportSeconds, mtreeSeconds;
    long sntPeak = 0, mtreePeak = 0;
    std::printf("\nrun   snt scan+report   (report alone)   mtree -f\n");
    for (int r = 0; r < options.runs; ++r) {
        Run ours = r % 2 ? Run{} : snt();
        Run theirs = mtree();
        if (r % 2) ours = snt(); // interleaved: every other run mtree goes first
        if (ours.entries != counts.total())
            fail("the report holds " + std::to_string(ours.entries) + " entries, not " +
                 std::to_string(counts.total()));
        sntSeconds.push_back(ours.seconds);
        reportSeconds.push_back(ours.innerSeconds);
        mtreeSeconds.push_back(theirs.seconds);
        sntPeak = std::max(sntPeak, ours.peakKiB);
        mtreePeak = std::max(mtreePeak, theirs.peakKiB);
        std::printf("%3d   %13.3f s   (%10.3f s)   %8.3f s\n", r + 1, ours.seconds,
                    ours.innerSeconds, theirs.seconds);
    }
    double ours = median(sntSeconds), theirs = median(mtreeSeconds);
    std::printf("median %12.3f s   (%10.3f s)   %8.3f s\n", ours, median(reportSeconds), theirs);
    std::printf("mtree -f / snt: %.2fx\n", theirs / ours);
    std::printf("peak memory: snt %.1f MiB, mtree -f %.1f MiB\n", sntPeak / 1024.0,
                mtreePeak / 1024.0);

    if (!options.keep)
        std::filesystem::remove_all(work);
    else
        std::printf("kept: %s\n", work.c_str());
    return 0;
}
