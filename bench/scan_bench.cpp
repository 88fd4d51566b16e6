// Times the drive scan as a command runs it (scanDrives, finishScan, writeTrackerFile) on a tree,
// beside, on the same tree and in the same run, what a user would use instead:
//
//   floor   a plain walk of getdents64 and statx on one thread, breadth first
//   find    find TREE -printf '%s %T@ %m %p\n' > /dev/null
//   mtree   mtree -c -k type,size,time,mode -p TREE > /dev/null (Debian: mtree-netbsd)
//
// All warm cache (one untimed walk first), the runs interleaved, medians printed, ratios to the
// floor. The scan runs twice a round, with the DOS layer's read-ahead off and on (its worker
// threads as many as the layer takes by default; "off" through the layer's own hook, which a user
// reaches by SNT_THREADS=0, where that setting is in), each time in a fresh process of its own
// (this program started again), so that its peak memory (VmHWM) is its own; it is printed in bytes
// per file, with the share of the two tables and of the process before the scan (code, libraries,
// the program's objects). The scan's own share (the two sorts and the link of finishScan, and the
// write) is printed apart from the listing, and the sorts once more on their own: the radix sort
// on one thread and on several, and the comb sort of the record tables, each on the file table
// as the scan leaves it. Last, the time from an Escape typed in the middle of a scan to the
// scan's end.
//
//   scan_bench [--files N] [--dirs N] [--runs N] [--base DIR] [--keep] [--no-generate] [TREE...]
//
// Without --no-generate a tree is made first under --base (default /tmp, on the disk as a user's
// tree is; the trees of /work/trees, made once by make_trees, spare the wait): N files
// (default 1,000,000) in N directories (default 60,000), names of every kind (plain 8.3, lower
// case, long with spaces, dot files, names alike but for case, non-ASCII), and chains of
// directories deep enough that about one directory in five has a DOS path longer than 60
// characters. Each TREE given is measured the same way (a copy of /usr, say).

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <functional>
#include <random>
#include <spawn.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_common.h"
#include "shell/command_contexts.h"
#include "shell/program.h"
#include "tracker/drive_scan.h"
#include "tracker/record_radix_sort.h"
#include "tracker/stop_signal.h"
#include "tracker/tracker_file.h"

namespace {

using namespace bench;

void removeTree(const std::string& root) {
    ::nftw(
        root.c_str(),
        [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 64,
        FTW_DEPTH | FTW_PHYS);
}

// --- the generated tree ---------------------------------------------------------------------

std::string fileName(std::mt19937& random, std::uint64_t n) {
    static const char* const stems[] = {"main",   "README", "Makefile", "index",  "__init__",
                                        "config", "libfoo", "test",     "résumé", "CHANGES"};
    static const char* const extensions[] = {".c",    ".h", ".txt", ".py",     ".html",
                                             ".so.6", "",   ".JPG", ".tar.gz", ".md"};
    const std::string number = std::to_string(n % 1000);
    switch (random() % 8) {
    case 0:
        return "FILE" + std::to_string(n % 10000) + ".TXT"; // already 8.3
    case 1:
        return std::string(stems[random() % 10]) + extensions[random() % 10];
    case 2:
        return "Some Long File Name " + number + extensions[random() % 10];
    case 3:
        return "." + std::string(stems[random() % 10]) + "rc"; // hidden
    case 4:
        return std::string(random() % 2 ? "Makefile" : "makefile") + number; // alike but for case
    case 5:
        return "data-" + number + "-" + std::to_string(random() % 100) + ".bin";
    default:
        return std::string(stems[random() % 10]) + number + extensions[random() % 10];
    }
}

std::string directoryName(std::mt19937& random, std::uint64_t n) {
    static const char* const names[] = {
        "src", "Program Files", "node_modules", "include",       "x86_64-linux-gnu", "share",
        "doc", "lib",           "python3.11",   "site-packages", "Übersicht",        "tests"};
    const std::string number = std::to_string(n);
    switch (random() % 4) {
    case 0:
        return "D" + number; // 8.3
    case 1:
        return names[random() % 12] + std::string("-") + number;
    default:
        return std::string(names[random() % 12]) + number;
    }
}

// Directories each under a parent picked at random, the earlier (shallower) ones more often, or,
// one time in twelve, under the one made just before (so that chains grow deep); files spread over
// all of them, each name made unique in its directory by its number when it is taken.
void generateTree(const std::string& root, std::uint64_t files, std::uint64_t directories) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> uniform(0, 1);
    auto earlier = [&](std::mt19937& r) { return std::pow(uniform(r), 2.5); };
    std::vector<std::string> made{root};
    made.reserve(directories + 1);
    for (std::uint64_t d = 1; d < directories; ++d) {
        const std::string& parent = random() % 12 == 0
                                        ? made.back()
                                        : made[static_cast<std::size_t>(
                                              earlier(random) * static_cast<double>(made.size()))];
        std::string path = parent + "/" + directoryName(random, d);
        if (::mkdir(path.c_str(), 0755) != 0) {
            if (errno == ENAMETOOLONG) continue;
            if (errno != EEXIST) fail("cannot make " + path + ": " + std::strerror(errno));
        }
        made.push_back(std::move(path));
    }
    for (std::uint64_t f = 0; f < files; ++f) {
        std::string path = made[random() % made.size()] + "/" + fileName(random, f);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) {
            path += "-" + std::to_string(f);
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        }
        if (fd < 0) {
            if (errno == ENAMETOOLONG) continue;
            fail("cannot make " + path + ": " + std::strerror(errno));
        }
        if (random() % 4 == 0 && ::ftruncate(fd, random() % 100000) != 0) fail("ftruncate");
        ::close(fd);
    }
}

// --- the floor and the other tools -------------------------------------------------------------

struct Counts {
    std::uint64_t files = 0, directories = 0;
};

// One thread, breadth first, every entry's metadata by statx at its directory's descriptor.
Counts floorWalk(const std::string& root) {
    Counts counts;
    std::deque<std::string> queue{root};
    std::vector<char> buffer(1 << 16);
    while (!queue.empty()) {
        const std::string directory = std::move(queue.front());
        queue.pop_front();
        const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        ++counts.directories;
        for (;;) {
            const ssize_t got = ::getdents64(fd, buffer.data(), buffer.size());
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                struct statx st {};
                if (::statx(fd, name, AT_SYMLINK_NOFOLLOW,
                            STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME, &st) != 0)
                    continue;
                if (S_ISDIR(st.stx_mode))
                    queue.push_back(directory + "/" + name);
                else if (S_ISREG(st.stx_mode))
                    ++counts.files;
            }
        }
        ::close(fd);
    }
    return counts;
}

// Runs a program with its output to /dev/null; the seconds it took, or -1 when it could not run.
double timeCommand(const std::vector<std::string>& arguments) {
    const Command command = runCommand(arguments, "/dev/null");
    return command.started && command.exitCode == 0 ? command.seconds : -1;
}

// --- the scan ---------------------------------------------------------------------------------

struct ScanFigures {
    double scan = 0, finish = 0, write = 0;
    std::uint64_t directories = 0, files = 0, longDirectories = 0, unreadable = 0;
    std::uint64_t peakBytes = 0, tableBytes = 0, beforeBytes = 0;
    unsigned threads = 0; // the read-ahead's worker threads
    double total() const { return scan + finish + write; }
};

std::unique_ptr<snt::Program> benchProgram(const std::string& tree, const std::string& output) {
    snt::MachineSettingsResult settings =
        snt::readMachineSettings({"SNT_DRIVES=C=" + tree + ";W=" + output + ":network"}, tree);
    if (!settings.error.empty()) fail(settings.error);
    auto program = std::make_unique<snt::Program>(std::move(settings.settings));
    program->flags.quietMode = 1; // no terminal: the windows would go nowhere
    return program;
}

void freeScanTables(snt::Program& program) {
    for (snt::RecordTable* table : {&program.scan.directoryTable, &program.scan.fileTable})
        if (table->exists()) program.recordTables.freeTable(*table);
}

// The child process: one scan, finished and written, its figures on standard output. `threads`
// is the read-ahead's worker threads, or "default".
int runScanChild(const std::string& tree, const std::string& output, const std::string& threads) {
    std::unique_ptr<snt::Program> program = benchProgram(tree, output);
    if (threads != "default") program->dos.setReadAheadThreads(std::stoul(threads));
    ScanFigures figures;
    figures.beforeBytes = statusBytes("VmRSS");
    Clock::time_point start = Clock::now();
    snt::StopSignal stop(program->bios);
    if (snt::scanDrives(snt::scanContext(*program, stop)) != snt::ScanResult::Completed)
        fail("the scan did not complete");
    figures.scan = secondsSince(start);
    start = Clock::now();
    snt::finishScan(program->scan, program->screen, program->flags.quietMode != 0);
    figures.finish = secondsSince(start);
    start = Clock::now();
    if (!snt::writeTrackerFile(snt::trackerFileContext(*program), "W:\\BENCH.SNT",
                               program->scan.directoryTable, program->scan.fileTable))
        fail("the tracker file was not written");
    figures.write = secondsSince(start);
    snt::ScanState& scan = program->scan;
    figures.directories = scan.directoryTable.recordCount;
    figures.files = scan.fileTable.recordCount;
    figures.longDirectories = scan.longDirectoryCount;
    figures.unreadable = scan.unreadableDirectories;
    figures.tableBytes = (scan.directoryTable.blocks().size() + scan.fileTable.blocks().size()) *
                         snt::recordBlockSize;
    figures.peakBytes = statusBytes("VmHWM");
    std::printf("%.6f %.6f %.6f %llu %llu %llu %llu %llu %llu %llu\n", figures.scan, figures.finish,
                figures.write, static_cast<unsigned long long>(figures.directories),
                static_cast<unsigned long long>(figures.files),
                static_cast<unsigned long long>(figures.longDirectories),
                static_cast<unsigned long long>(figures.unreadable),
                static_cast<unsigned long long>(figures.peakBytes),
                static_cast<unsigned long long>(figures.tableBytes),
                static_cast<unsigned long long>(figures.beforeBytes));
    freeScanTables(*program);
    return 0;
}

ScanFigures timeScan(const std::string& self, const std::string& tree, const std::string& output,
                     const std::string& threads) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) fail("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<std::string> arguments{self, "--scan-child", tree, output, threads};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        fail("cannot start the scan");
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ScanFigures figures;
    unsigned long long counts[7] = {};
    if (std::sscanf(text.c_str(), "%lf %lf %lf %llu %llu %llu %llu %llu %llu %llu", &figures.scan,
                    &figures.finish, &figures.write, &counts[0], &counts[1], &counts[2], &counts[3],
                    &counts[4], &counts[5], &counts[6]) != 10)
        fail("the scan failed");
    figures.directories = counts[0];
    figures.files = counts[1];
    figures.longDirectories = counts[2];
    figures.unreadable = counts[3];
    figures.peakBytes = counts[4];
    figures.tableBytes = counts[5];
    figures.beforeBytes = counts[6];
    return figures;
}

// The file table as the scan leaves it, sorted by each sort from the same bytes.
void timeSorts(const std::string& tree, const std::string& output) {
    std::unique_ptr<snt::Program> program = benchProgram(tree, output);
    snt::StopSignal stop(program->bios);
    if (snt::scanDrives(snt::scanContext(*program, stop)) != snt::ScanResult::Completed)
        fail("the scan did not complete");
    snt::RecordTable& files = program->scan.fileTable;
    const std::uint32_t perBlock = files.recordsPerBlock();
    std::vector<std::uint8_t> asScanned;
    for (std::size_t b = 0; b < files.blocks().size(); ++b) {
        const std::uint32_t inBlock = std::min<std::uint32_t>(
            perBlock, files.recordCount - static_cast<std::uint32_t>(b) * perBlock);
        const std::uint8_t* first = files.blocks()[b].bytes + snt::firstRecordOffset;
        asScanned.insert(asScanned.end(), first, first + inBlock * files.recordSize);
    }
    auto restore = [&] {
        std::size_t at = 0;
        for (std::size_t b = 0; b < files.blocks().size() && at < asScanned.size(); ++b) {
            const std::size_t bytes =
                std::min<std::size_t>(perBlock * files.recordSize, asScanned.size() - at);
            std::memcpy(files.blocks()[b].bytes + snt::firstRecordOffset, &asScanned[at], bytes);
            at += bytes;
        }
    };
    auto time = [&](auto sort) {
        std::vector<double> runs;
        for (int r = 0; r < 3; ++r) {
            restore();
            const Clock::time_point start = Clock::now();
            sort();
            runs.push_back(secondsSince(start));
        }
        return median(runs);
    };
    const double radixOne = time([&] { snt::radixSortTable(files, snt::fileEntryKeyOrder, 1); });
    const double radixMany = time([&] { snt::radixSortTable(files, snt::fileEntryKeyOrder, 0); });
    const double comb = time([&] {
        program->recordTables.sortTable(files, snt::SortOrder::Ascending,
                                        [](const std::uint8_t* a, const std::uint8_t* b) {
                                            return snt::compareFileEntries(a, b);
                                        });
    });
    std::printf("  sorts of the %u file entries as scanned (median of 3):\n", files.recordCount);
    std::printf("    radix, 1 thread %8.3f s\n", radixOne);
    std::printf("    radix, %u threads%7.3f s\n",
                std::clamp(std::thread::hardware_concurrency(), 1u, 8u), radixMany);
    std::printf("    comb sort       %8.3f s\n", comb);
    freeScanTables(*program);
}

// A key source that types Escape once the deadline has passed.
class EscapeAt final : public snt::KeySource {
public:
    explicit EscapeAt(Clock::time_point deadline) : deadline_(deadline) {}
    bool collect(snt::Keyboard& keyboard, bool) override {
        if (!typed_ && Clock::now() >= deadline_) {
            keyboard.push(snt::DecodedKey{0x011B, 0});
            typed_ = true;
        }
        return !keyboard.empty();
    }

private:
    Clock::time_point deadline_;
    bool typed_ = false;
};

void timeEscape(const std::string& tree, const std::string& output, double scanSeconds) {
    std::unique_ptr<snt::Program> program = benchProgram(tree, output);
    const Clock::time_point deadline =
        Clock::now() +
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(scanSeconds / 2));
    EscapeAt key(deadline);
    program->bios.useKeySource(key);
    snt::StopSignal stop(program->bios);
    const snt::ScanResult result = snt::scanDrives(snt::scanContext(*program, stop));
    const double late = std::chrono::duration<double>(Clock::now() - deadline).count();
    std::printf("  Escape typed halfway: the scan %s %.1f ms after it\n",
                result == snt::ScanResult::Stopped ? "stopped" : "had ended", late * 1000);
    freeScanTables(*program);
}

void measure(const std::string& self, const std::string& tree, const std::string& base, int runs,
             bool generated) {
    std::string output = base + "/snt-bench-out-XXXXXX"; // where the tracker file goes
    if (::mkdtemp(output.data()) == nullptr) fail("cannot make a directory in " + base);
    const Counts counts = floorWalk(tree); // warms the cache
    std::printf("\n%s (%s): %llu files, %llu directories\n", tree.c_str(),
                generated ? "generated" : "given", static_cast<unsigned long long>(counts.files),
                static_cast<unsigned long long>(counts.directories));
    struct Side {
        std::string threads; // as the child is told
        std::vector<double> total, scan, finish, write, peak;
        ScanFigures last;
    };
    Side off, on;
    off.threads = "0";
    on.threads = "default";
    std::vector<double> floor, find, mtree;
    // Each round in another order, so that none of them always follows the same one.
    const std::vector<std::function<void()>> steps = {
        [&] {
            const Clock::time_point start = Clock::now();
            floorWalk(tree);
            floor.push_back(secondsSince(start));
        },
        [&] {
            find.push_back(timeCommand({"find", tree, "-printf", "%s %T@ %m %p\n"}));
        },
        [&] {
            mtree.push_back(timeCommand({"mtree", "-c", "-k", "type,size,time,mode", "-p", tree}));
        },
        [&] {
            for (Side* side : {&off, &on}) {
                ScanFigures figures = timeScan(self, tree, output, side->threads);
                side->scan.push_back(figures.scan);
                side->finish.push_back(figures.finish);
                side->write.push_back(figures.write);
                side->total.push_back(figures.total());
                side->peak.push_back(static_cast<double>(figures.peakBytes));
                side->last = figures;
            }
        },
    };
    for (int r = 0; r < runs; ++r)
        for (std::size_t k = 0; k < steps.size(); ++k)
            steps[(k + static_cast<std::size_t>(r)) % steps.size()]();
    const double floorSeconds = median(floor);
    auto line = [&](const std::string& what, double seconds) {
        if (seconds < 0)
            std::printf("  %-50s   (could not run)\n", what.c_str());
        else
            std::printf("  %-50s %8.3f s %7.2f x floor\n", what.c_str(), seconds,
                        seconds / floorSeconds);
    };
    const unsigned threads = snt::Dos::defaultReadAheadThreads();
    std::printf("  medians of %d runs, warm cache\n", runs);
    line("floor: getdents64 + statx, 1 thread", floorSeconds);
    line("find -printf '%s %T@ %m %p\\n'", median(find));
    line("mtree -c -k type,size,time,mode", median(mtree));
    for (Side* side : {&off, &on}) {
        const std::string name =
            side == &off ? "snt, read-ahead off"
                         : "snt, read-ahead on (" + std::to_string(threads) + " threads)";
        line(name + ": scan, finish, write", median(side->total));
        line("  scanDrives (the DOS layer's listing)", median(side->scan));
        line("  finishScan (two sorts, the link)", median(side->finish));
        line("  writeTrackerFile", median(side->write));
        std::printf("    the scan's own share (finish + write): %.3f s, %.1f %% of the whole\n",
                    median(side->finish) + median(side->write),
                    100 * (median(side->finish) + median(side->write)) / median(side->total));
        const ScanFigures& figures = side->last;
        const double perFile = figures.files ? 1.0 / static_cast<double>(figures.files) : 0;
        std::printf("    peak memory: %.0f bytes, %.1f bytes per file (the tables %.1f, the "
                    "process before the scan %.1f, the rest %.1f)\n",
                    median(side->peak), median(side->peak) * perFile,
                    static_cast<double>(figures.tableBytes) * perFile,
                    static_cast<double>(figures.beforeBytes) * perFile,
                    (median(side->peak) - static_cast<double>(figures.tableBytes) -
                     static_cast<double>(figures.beforeBytes)) *
                        perFile);
    }
    const ScanFigures& figures = on.last;
    std::printf("  recorded: %llu directories (%llu under a key: paths over 60 characters, "
                "%llu unreadable), %llu files\n",
                static_cast<unsigned long long>(figures.directories),
                static_cast<unsigned long long>(figures.longDirectories),
                static_cast<unsigned long long>(figures.unreadable),
                static_cast<unsigned long long>(figures.files));
    if (off.last.files != on.last.files || off.last.directories != on.last.directories)
        fail("the scans with the read-ahead off and on recorded different counts");
    timeSorts(tree, output);
    timeEscape(tree, output, median(on.scan));
    removeTree(output);
}

} // namespace

int main(int argc, char** argv) {
    benchName = "scan_bench";
    if (argc == 5 && std::strcmp(argv[1], "--scan-child") == 0)
        return runScanChild(argv[2], argv[3], argv[4]);
    std::uint64_t files = 1000000, directories = 60000;
    int runs = 5;
    bool keep = false, generate = true;
    std::string base = "/tmp";
    std::vector<std::string> trees;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&] {
            if (i + 1 >= argc) fail("a value is missing after " + argument);
            return std::string(argv[++i]);
        };
        if (argument == "--files")
            files = std::stoull(value());
        else if (argument == "--dirs")
            directories = std::stoull(value());
        else if (argument == "--runs")
            runs = std::max(1, std::stoi(value()));
        else if (argument == "--base")
            base = value();
        else if (argument == "--keep")
            keep = true;
        else if (argument == "--no-generate")
            generate = false;
        else if (!argument.empty() && argument[0] == '-')
            fail("usage: scan_bench [--files N] [--dirs N] [--runs N] [--base DIR] [--keep] "
                 "[--no-generate] [TREE...]");
        else
            trees.push_back(argument);
    }
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) fail("cannot find this program");
    self[length] = 0;

    std::string generated;
    if (generate) {
        std::string pattern = base + "/snt-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a directory in " + base);
        generated = pattern;
        const Clock::time_point start = Clock::now();
        generateTree(generated, files, directories);
        std::printf("made %s in %.1f s\n", generated.c_str(), secondsSince(start));
        // The layer trusts a directory's names only two seconds after its last change, as it
        // would on a tree that was not made just now.
        std::this_thread::sleep_for(std::chrono::milliseconds(3100));
        trees.insert(trees.begin(), generated);
    }
    for (const std::string& tree : trees)
        measure(self, tree, base, runs, tree == generated);
    if (!generated.empty() && !keep) removeTree(generated);
    return 0;
}
