// Determining the changes of a large tree: a tracker file of it is compared with a fresh scan
// after a number of changes and the detailed report written, beside mtree -f (mtree-netbsd)
// checking the same tree against a specification taken at the same moment as the tracker file.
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

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "report/change_comparison.h"
#include "report/report_file.h"
#include "shell/platform/machine_settings.h"
#include "shell/program.h"
#include "tracker/drive_scan.h"
#include "tracker/tracker_file.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::uint32_t files = 1'000'000;
    std::uint32_t changes = 1'000;
    int runs = 5;
    bool keep = false;
};

constexpr std::uint32_t filesPerDirectory = 1000;
constexpr std::int64_t baseTime = 1'577'880'000; // 2020-01-01, an even second

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "change_report_bench: %s\n", what.c_str());
    std::exit(1);
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Directories ten to a parent, three levels (L0/L3/L7 ...); the files in the leaves. Names repeat
// across directories, each name standing in about twenty of them.
std::string leafPath(std::uint32_t leaf) {
    return "L" + std::to_string(leaf / 100) + "/L" + std::to_string(leaf / 10 % 10) + "/L" +
           std::to_string(leaf % 10);
}
std::string fileName(std::uint32_t leaf, std::uint32_t i) {
    return "F" + std::to_string((leaf * 1009 + i * 7) % 50000) + ".DAT";
}

void setTime(const std::string& path, std::int64_t seconds) {
    timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) fail("utimensat " + path);
}

void writeFile(const std::string& path, const char* bytes, std::size_t size, int flags) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | flags, 0644);
    if (fd < 0) fail("create " + path);
    if (size > 0 && ::write(fd, bytes, size) != static_cast<ssize_t>(size)) fail("write " + path);
    ::close(fd);
}

void makeTree(const std::string& root, std::uint32_t files) {
    const std::uint32_t leaves = (files + filesPerDirectory - 1) / filesPerDirectory;
    std::filesystem::create_directories(root);
    for (std::uint32_t leaf = 0, made = 0; leaf < leaves; ++leaf) {
        std::string directory = root + "/" + leafPath(leaf);
        std::filesystem::create_directories(directory);
        for (std::uint32_t i = 0; i < filesPerDirectory && made < files; ++i, ++made) {
            std::string path = directory + "/" + fileName(leaf, i);
            writeFile(path, "snt", i % 4, O_TRUNC);
            setTime(path, baseTime);
        }
    }
}

struct ChangeCounts {
    std::uint32_t deleted = 0, added = 0, touched = 0, resized = 0;
    std::uint32_t total() const { return deleted + added + touched + resized; }
};

// Spread over the tree: every k-th file of the generation order.
ChangeCounts applyChanges(const std::string& root, std::uint32_t files, std::uint32_t changes) {
    ChangeCounts counts;
    const std::uint32_t quarter = changes / 4;
    const std::uint32_t step = std::max<std::uint32_t>(1, files / (3 * quarter + 1));
    std::uint32_t at = step / 2;
    auto pathAt = [&](std::uint32_t n) {
        return root + "/" + leafPath(n / filesPerDirectory) + "/" +
               fileName(n / filesPerDirectory, n % filesPerDirectory);
    };
    for (std::uint32_t i = 0; i < quarter; ++i, at += step, ++counts.deleted)
        if (::unlink(pathAt(at).c_str()) != 0) fail("unlink");
    for (std::uint32_t i = 0; i < quarter; ++i, at += step, ++counts.touched)
        setTime(pathAt(at), baseTime + 2 * (1 + i % 30));
    for (std::uint32_t i = 0; i < quarter; ++i, at += step, ++counts.resized) {
        writeFile(pathAt(at), "grown", 5, O_APPEND);
        setTime(pathAt(at), baseTime);
    }
    const std::uint32_t leaves = (files + filesPerDirectory - 1) / filesPerDirectory;
    for (std::uint32_t i = 0; counts.added < changes - 3 * quarter; ++i) {
        std::string path =
            root + "/" + leafPath(i * 7 % leaves) + "/N" + std::to_string(i) + ".NEW";
        writeFile(path, "new", 3, O_TRUNC);
        ++counts.added;
    }
    return counts;
}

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

struct Run {
    double seconds = 0;       // the whole run
    double reportSeconds = 0; // snt: the report alone
    long peakKiB = 0;
    std::uint32_t entries = 0; // snt: report entries written
};

// What a child writes back through its pipe.
struct ChildResult {
    double seconds = 0, reportSeconds = 0;
    std::uint32_t entries = 0;
};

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
    result.reportSeconds = secondsSince(reportStart);
    result.seconds = secondsSince(start);
    result.entries = snt::readLe16(program->report.progress.entryCount.data());
    return result;
}

Run inChild(const std::function<ChildResult()>& work) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) fail("pipe");
    Clock::time_point start = Clock::now();
    pid_t child = ::fork();
    if (child < 0) fail("fork");
    if (child == 0) {
        ::close(pipeEnds[0]);
        ChildResult result = work();
        if (::write(pipeEnds[1], &result, sizeof result) != sizeof result) std::_Exit(1);
        std::_Exit(0);
    }
    ::close(pipeEnds[1]);
    ChildResult result;
    if (::read(pipeEnds[0], &result, sizeof result) != sizeof result) fail("the child's result");
    ::close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("a child failed");
    Run run;
    run.seconds = result.seconds > 0 ? result.seconds : secondsSince(start);
    run.reportSeconds = result.reportSeconds;
    run.entries = result.entries;
    run.peakKiB = usage.ru_maxrss;
    return run;
}

// mtree itself, its standard output to `output`; it exits 2 when it found differences.
Run mtreeRun(const std::vector<std::string>& arguments, const std::string& output) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    Clock::time_point start = Clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        fail("mtree cannot be started (apt-get install mtree-netbsd)");
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    Run run;
    run.seconds = secondsSince(start);
    run.peakKiB = usage.ru_maxrss;
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 2) fail("mtree failed");
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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
    Options options = parseOptions(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as it comes, also into a file
    const char* temporary = std::getenv("TMPDIR");
    std::string work = std::string(temporary ? temporary : "/tmp") + "/snt-report-bench-XXXXXX";
    if (::mkdtemp(work.data()) == nullptr) fail("mkdtemp");
    const std::string tree = work + "/tree", out = work + "/out";
    std::filesystem::create_directories(out);

    Clock::time_point phase = Clock::now();
    makeTree(tree, options.files);
    std::printf("tree: %u files in %u directories, made in %.1f s\n", options.files,
                (options.files + filesPerDirectory - 1) / filesPerDirectory, secondsSince(phase));
    phase = Clock::now();
    inChild([&] {
        writeBaseline(tree, out);
        return ChildResult{};
    });
    const std::string spec = work + "/tree.spec";
    mtreeRun({"mtree", "-c", "-k", "type,size,time", "-p", tree}, spec);
    std::printf("baseline: tracker file and mtree specification in %.1f s\n", secondsSince(phase));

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
        reportSeconds.push_back(ours.reportSeconds);
        mtreeSeconds.push_back(theirs.seconds);
        sntPeak = std::max(sntPeak, ours.peakKiB);
        mtreePeak = std::max(mtreePeak, theirs.peakKiB);
        std::printf("%3d   %13.3f s   (%10.3f s)   %8.3f s\n", r + 1, ours.seconds,
                    ours.reportSeconds, theirs.seconds);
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
