#pragma once
// What the benchmarks of a change report share: a large generated tree, a number of changes made
// to it, runs in child processes (so that each run's peak memory is its own), mtree(8) run beside
// them, and medians.
//
// The tree: directories ten to a parent, three levels (L0/L3/L7 ...), 1,000 files in each leaf,
// names repeating across directories (each name standing in about twenty of them), every file
// dated 2020-01-01. The changes, spread over the tree: a quarter each deleted, touched (a new
// time, same size), resized (same time) and added.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_common.h"

namespace bench {

inline constexpr std::uint32_t filesPerDirectory = 1000;
inline constexpr std::int64_t baseTime = 1'577'880'000; // 2020-01-01, an even second

inline std::string leafPath(std::uint32_t leaf) {
    return "L" + std::to_string(leaf / 100) + "/L" + std::to_string(leaf / 10 % 10) + "/L" +
           std::to_string(leaf % 10);
}
inline std::string fileName(std::uint32_t leaf, std::uint32_t i) {
    return "F" + std::to_string((leaf * 1009 + i * 7) % 50000) + ".DAT";
}
inline std::uint32_t leafCount(std::uint32_t files) {
    return (files + filesPerDirectory - 1) / filesPerDirectory;
}

inline void setTime(const std::string& path, std::int64_t seconds) {
    timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) fail("utimensat " + path);
}

inline void writeFile(const std::string& path, const char* bytes, std::size_t size, int flags) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | flags, 0644);
    if (fd < 0) fail("create " + path);
    if (size > 0 && ::write(fd, bytes, size) != static_cast<ssize_t>(size)) fail("write " + path);
    ::close(fd);
}

inline void makeTree(const std::string& root, std::uint32_t files) {
    const std::uint32_t leaves = leafCount(files);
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
inline ChangeCounts applyChanges(const std::string& root, std::uint32_t files,
                                 std::uint32_t changes) {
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
    const std::uint32_t leaves = leafCount(files);
    for (std::uint32_t i = 0; counts.added < changes - 3 * quarter; ++i) {
        std::string path =
            root + "/" + leafPath(i * 7 % leaves) + "/N" + std::to_string(i) + ".NEW";
        writeFile(path, "new", 3, O_TRUNC);
        ++counts.added;
    }
    return counts;
}

struct Run {
    double seconds = 0;      // the whole run
    double innerSeconds = 0; // a part of it the benchmark times on its own
    long peakKiB = 0;
    std::uint32_t entries = 0; // report entries written
};

// What a child writes back through its pipe.
struct ChildResult {
    double seconds = 0, innerSeconds = 0;
    std::uint32_t entries = 0;
};

inline Run inChild(const std::function<ChildResult()>& work) {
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
    run.innerSeconds = result.innerSeconds;
    run.entries = result.entries;
    run.peakKiB = usage.ru_maxrss;
    return run;
}

// mtree itself, its standard output to `output`; it exits 2 when it found differences.
inline Run mtreeRun(const std::vector<std::string>& arguments, const std::string& output) {
    Command command = runCommand(arguments, output, true);
    if (!command.started) fail("mtree cannot be started (apt-get install mtree-netbsd)");
    if (command.exitCode < 0 || command.exitCode > 2) fail("mtree failed");
    Run run;
    run.seconds = command.seconds;
    run.peakKiB = command.peakKiB;
    return run;
}

struct ChangeBenchOptions {
    std::uint32_t files = 1'000'000;
    std::uint32_t changes = 1'000;
    int runs = 5;
    bool keep = false;
};

// A benchmark of a change report: its name (for its lines and its work directory), the title
// of its figure, whether a part timed on its own is shown beside it, and its two steps, each
// run in a child process: the tracker file of the tree written into `out`, and one timed run.
struct ChangeBench {
    const char* name = "bench";
    std::string figure;
    std::string innerFigure;      // empty: none
    std::string trackerDirectory; // made below `out` before the baseline, if not empty
    std::function<void(const std::string& tree, const std::string& out)> writeBaseline;
    std::function<ChildResult(const std::string& tree, const std::string& out)> run;
};

inline ChangeBenchOptions parseChangeBenchOptions(const char* name, int argc, char** argv) {
    ChangeBenchOptions options;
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
            fail(std::string("usage: ") + name + " [--files N] [--changes N] [--runs N] [--keep]");
    }
    if (options.changes < 4 || options.files < options.changes) fail("too few files or changes");
    return options;
}

// The tree made, its tracker file and mtree description taken, the changes made, then the runs
// of snt and of mtree -f, interleaved, after one warm-up of each; medians and peaks last.
inline int runChangeBench(int argc, char** argv, const ChangeBench& bench) {
    benchName = bench.name;
    const ChangeBenchOptions options = parseChangeBenchOptions(bench.name, argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as it comes, also into a file
    const char* temporary = std::getenv("TMPDIR");
    std::string work =
        std::string(temporary ? temporary : "/tmp") + "/snt-" + bench.name + "-XXXXXX";
    if (::mkdtemp(work.data()) == nullptr) fail("mkdtemp");
    if (!options.keep) workToRemove = work;
    const std::string tree = work + "/tree", out = work + "/out";
    std::filesystem::create_directories(out + "/" + bench.trackerDirectory);

    Clock::time_point phase = Clock::now();
    makeTree(tree, options.files);
    std::printf("tree: %u files in %u directories, made in %.1f s\n", options.files,
                leafCount(options.files), secondsSince(phase));
    phase = Clock::now();
    inChild([&] {
        bench.writeBaseline(tree, out);
        return ChildResult{};
    });
    const std::string description = work + "/tree.mtree";
    mtreeRun({"mtree", "-c", "-k", "type,size,time", "-p", tree}, description);
    std::printf("baseline: tracker file and mtree description in %.1f s\n", secondsSince(phase));

    const ChangeCounts counts = applyChanges(tree, options.files, options.changes);
    std::printf("changes: %u deleted, %u added, %u touched, %u resized\n", counts.deleted,
                counts.added, counts.touched, counts.resized);

    auto snt = [&] { return inChild([&] { return bench.run(tree, out); }); };
    const std::string mtreeOutput = work + "/mtree.out";
    auto mtree = [&] {
        return mtreeRun({"mtree", "-k", "type,size,time", "-f", description, "-p", tree},
                        mtreeOutput);
    };
    snt();
    mtree();
    const bool inner = !bench.innerFigure.empty();
    const int width = static_cast<int>(bench.figure.size()) - 2;
    const int innerWidth = static_cast<int>(bench.innerFigure.size()) - 2;
    std::vector<double> sntSeconds, innerSeconds, mtreeSeconds;
    long sntPeak = 0, mtreePeak = 0;
    std::printf("\nrun   %s", bench.figure.c_str());
    if (inner) std::printf("   (%s)", bench.innerFigure.c_str());
    std::printf("   mtree -f\n");
    // The label fills the six characters of "run   ".
    auto row = [&](const std::string& label, double ours, double part, double theirs) {
        std::printf("%-6s%*.3f s", label.c_str(), width, ours);
        if (inner) std::printf("   (%*.3f s)", innerWidth, part);
        std::printf("   %8.3f s\n", theirs);
    };
    for (int r = 0; r < options.runs; ++r) {
        Run ours = r % 2 ? Run{} : snt();
        Run theirs = mtree();
        if (r % 2) ours = snt(); // interleaved: every other run mtree goes first
        if (ours.entries != counts.total())
            fail("the report holds " + std::to_string(ours.entries) + " entries, not " +
                 std::to_string(counts.total()));
        sntSeconds.push_back(ours.seconds);
        innerSeconds.push_back(ours.innerSeconds);
        mtreeSeconds.push_back(theirs.seconds);
        sntPeak = std::max(sntPeak, ours.peakKiB);
        mtreePeak = std::max(mtreePeak, theirs.peakKiB);
        char label[16];
        std::snprintf(label, sizeof label, "%3d", r + 1);
        row(label, ours.seconds, ours.innerSeconds, theirs.seconds);
    }
    const double ours = median(sntSeconds), theirs = median(mtreeSeconds);
    row("median", ours, median(innerSeconds), theirs);
    std::printf("mtree -f / snt: %.2fx\n", theirs / ours);
    std::printf("peak memory: snt %.1f MiB, mtree -f %.1f MiB\n", sntPeak / 1024.0,
                mtreePeak / 1024.0);

    if (!options.keep)
        std::filesystem::remove_all(work);
    else
        std::printf("kept: %s\n", work.c_str());
    return 0;
}

} // namespace bench
