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
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline constexpr std::uint32_t filesPerDirectory = 1000;
inline constexpr std::int64_t baseTime = 1'577'880'000; // 2020-01-01, an even second

// The benchmark's name, for its error lines.
inline const char* benchName = "bench";
// The directory a failure removes with everything in it (empty: none).
inline std::string workToRemove;

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", benchName, what.c_str());
    std::error_code ignored;
    if (!workToRemove.empty()) std::filesystem::remove_all(workToRemove, ignored);
    std::exit(1);
}

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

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

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace bench
