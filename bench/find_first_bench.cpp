// Times a whole-drive listing through the DOS layer against find(1) on the same tree.
//
// The tree is made under a fresh directory in /tmp: directories ten to a parent, breadth first,
// files spread evenly over them, names a mix of plain 8.3 names, mixed-case names that are still
// 8.3, long names with spaces, dot files and, now and then, two names that differ only in case, so
// every way of making a short name is taken. The listing goes as the drive scan goes: one disk
// transfer area, find first / find next on "*.*" with every attribute, directories queued breadth
// first. find(1) reads the same metadata: find TREE -printf '%s %T@ %m\n' > /dev/null.
//
//   find_first_bench [--files N] [--dirs N] [--runs N] [--dos-only] [--keep]
//
// Defaults: 100000 files in 10000 directories, 5 timed runs of each side after one warm-up.
// --dos-only skips find and the warm-up (for running under a profiler); --keep leaves the tree.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <ftw.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "shell/platform/dos.h"
#include "shell/platform/machine_settings.h"

extern char** environ;

namespace {

struct Options {
    std::uint64_t files = 100000;
    std::uint64_t dirs = 10000;
    int runs = 5;
    bool dosOnly = false;
    bool keep = false;
};

void removeTree(const std::string& root);

std::string treeToRemove; // set while the tree exists and is not to be kept

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "find_first_bench: %s\n", message.c_str());
    if (!treeToRemove.empty()) removeTree(treeToRemove);
    std::exit(1);
}

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: find_first_bench [--files N] [--dirs N] [--runs N] [--dos-only] "
                         "[--keep]\n");
    std::exit(2);
}

std::uint64_t numberArgument(int argc, char** argv, int& i) {
    if (i + 1 >= argc) usage();
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(argv[++i], &end, 10);
    if (errno != 0 || end == argv[i] || *end != '\0') usage();
    return value;
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--files")
            options.files = numberArgument(argc, argv, i);
        else if (arg == "--dirs")
            options.dirs = numberArgument(argc, argv, i);
        else if (arg == "--runs")
            options.runs = static_cast<int>(numberArgument(argc, argv, i));
        else if (arg == "--dos-only")
            options.dosOnly = true;
        else if (arg == "--keep")
            options.keep = true;
        else
            usage();
    }
    if (options.dirs == 0 || options.runs < 1) usage();
    return options;
}

// --- the tree ---------------------------------------------------------------------------------

struct TreeTotals {
    std::uint64_t files = 0;
    std::uint64_t dirs = 0;
    std::uint64_t bytes = 0;
    int depth = 0;
};

std::string directoryName(std::uint64_t id) {
    char name[64];
    switch (id % 10) {
    case 0:
    case 1:
    case 2:
        std::snprintf(name, sizeof name, "dir%05llu", static_cast<unsigned long long>(id));
        break;
    case 3:
        std::snprintf(name, sizeof name, "SRC%05llu", static_cast<unsigned long long>(id));
        break;
    case 4:
        std::snprintf(name, sizeof name, "Lib%04llu.old", static_cast<unsigned long long>(id));
        break;
    case 5:
        std::snprintf(name, sizeof name, "Project Folder %llu",
                      static_cast<unsigned long long>(id));
        break;
    case 6:
        std::snprintf(name, sizeof name, "Program Files %llu", static_cast<unsigned long long>(id));
        break;
    case 7:
        std::snprintf(name, sizeof name, "build-output-%llu", static_cast<unsigned long long>(id));
        break;
    default:
        std::snprintf(name, sizeof name, "D%07llu", static_cast<unsigned long long>(id));
        break;
    }
    return name;
}

// A name unique within its directory: `serial` counts the files of the whole tree.
std::string fileName(std::uint64_t serial, std::uint64_t indexInDirectory, bool caseClash) {
    if (caseClash && indexInDirectory < 2)
        return indexInDirectory == 0 ? "readme.txt" : "README.TXT";
    auto n = static_cast<unsigned long long>(serial);
    char name[80];
    switch (serial % 10) {
    case 0:
    case 1:
        std::snprintf(name, sizeof name, "file%04llu.txt", n % 10000);
        break;
    case 2:
        std::snprintf(name, sizeof name, "DATA%04llu.DAT", n % 10000);
        break;
    case 3:
        std::snprintf(name, sizeof name, "ReadMe%02llu.Txt", n % 100);
        break;
    case 4:
        std::snprintf(name, sizeof name, "NOEXT%03llu", n % 1000);
        break;
    case 5:
        std::snprintf(name, sizeof name, "Some Long Name %llu.text", n);
        break;
    case 6:
        std::snprintf(name, sizeof name, "My Document (%llu).docx", n);
        break;
    case 7:
        std::snprintf(name, sizeof name, "photo_2023-05-%llu.jpeg", n);
        break;
    case 8:
        std::snprintf(name, sizeof name, "x%llu.c", n % 100000);
        break;
    default:
        std::snprintf(name, sizeof name, ".config%llu", n);
        break;
    }
    // The serial modulo a power of ten could repeat within one directory only if it held more
    // than ten thousand files; keep the names apart whatever the counts.
    std::string unique(name);
    if (indexInDirectory >= 100) {
        unique += '_';
        unique += std::to_string(indexInDirectory);
    }
    return unique;
}

TreeTotals makeTree(const std::string& root, const Options& options) {
    std::mt19937_64 random(20240517);
    std::uniform_int_distribution<std::uint32_t> sizeOf(0, 1023);
    // 1995-01-01 to 2024-12-31.
    std::uniform_int_distribution<std::int64_t> timeOf(788918400, 1735603200);
    std::vector<char> content(1024, 'z');

    // Directories breadth first, ten to a parent; node 0 is the root itself.
    struct Node {
        std::string path;
        int depth;
    };
    std::vector<Node> nodes{{root, 0}};
    TreeTotals totals;
    for (std::size_t parent = 0; nodes.size() - 1 < options.dirs; ++parent) {
        for (int k = 0; k < 10 && nodes.size() - 1 < options.dirs; ++k) {
            std::uint64_t id = nodes.size();
            Node node{nodes[parent].path + "/" + directoryName(id), nodes[parent].depth + 1};
            if (::mkdir(node.path.c_str(), 0755) != 0)
                fail("mkdir " + node.path + ": " + std::strerror(errno));
            totals.depth = std::max(totals.depth, node.depth);
            nodes.push_back(std::move(node));
        }
    }
    totals.dirs = nodes.size() - 1;

    std::uint64_t serial = 0;
    for (std::uint64_t d = 1; d <= totals.dirs; ++d) {
        std::uint64_t count = options.files / totals.dirs + (d - 1 < options.files % totals.dirs);
        bool caseClash = d % 50 == 0;
        for (std::uint64_t i = 0; i < count; ++i, ++serial) {
            std::string path = nodes[d].path + "/" + fileName(serial, i, caseClash);
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) fail("create " + path + ": " + std::strerror(errno));
            std::uint32_t size = sizeOf(random);
            if (size > 0 && ::write(fd, content.data(), size) != static_cast<ssize_t>(size))
                fail("write " + path + ": " + std::strerror(errno));
            timespec times[2] = {{static_cast<time_t>(timeOf(random)), 0}, {0, 0}};
            times[1] = times[0];
            if (::futimens(fd, times) != 0) fail("futimens " + path + ": " + std::strerror(errno));
            ::close(fd);
            totals.bytes += size;
            ++totals.files;
        }
    }
    return totals;
}

int removeEntry(const char* path, const struct stat*, int, FTW*) {
    if (::remove(path) != 0)
        std::fprintf(stderr, "find_first_bench: remove %s: %s\n", path, std::strerror(errno));
    return 0;
}

void removeTree(const std::string& root) {
    ::nftw(root.c_str(), removeEntry, 64, FTW_DEPTH | FTW_PHYS);
}

// --- the two listings -------------------------------------------------------------------------

std::uint32_t little16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t little32(const std::uint8_t* p) {
    return little16(p) | little16(p + 2) << 16;
}

struct Seen {
    std::uint64_t files = 0;
    std::uint64_t dirs = 0;
    std::uint64_t bytes = 0;
    std::uint64_t searches = 0;
    std::uint32_t stamps = 0; // keeps the date and time reads alive
};

Seen listThroughDos(const snt::MachineSettings& settings) {
    snt::Dos dos(settings);
    std::uint8_t dta[snt::diskTransferAreaSize] = {};
    dos.setDiskTransferArea(dta);
    Seen seen;
    std::deque<std::string> queue{"C:\\*.*"};
    while (!queue.empty()) {
        std::string pattern = std::move(queue.front());
        queue.pop_front();
        ++seen.searches;
        std::string directory = pattern.substr(0, pattern.size() - 3); // "C:\...\"
        for (snt::DosStatus status = dos.findFirst(pattern, 0x7F); status.ok();
             status = dos.findNext()) {
            std::uint8_t attribute = dta[snt::dta_offset::attribute];
            std::uint32_t time = little16(dta + snt::dta_offset::time);
            std::uint32_t date = little16(dta + snt::dta_offset::date);
            std::uint32_t size = little32(dta + snt::dta_offset::size);
            const char* name = reinterpret_cast<const char*>(dta + snt::dta_offset::name);
            seen.stamps ^= time ^ (date << 16);
            if (attribute & snt::dos_attribute::directory) {
                if (name[0] == '.') continue;
                ++seen.dirs;
                queue.push_back(directory + name + "\\*.*");
            } else {
                ++seen.files;
                seen.bytes += size;
            }
        }
    }
    return seen;
}

void runFind(const std::string& root) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string program = "find";
    std::string format = "-printf";
    std::string printfFormat = "%s %T@ %m\n";
    std::string tree = root;
    char* argv[] = {program.data(), tree.data(), format.data(), printfFormat.data(), nullptr};
    pid_t child = 0;
    int error = posix_spawnp(&child, "find", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) fail(std::string("cannot run find: ") + std::strerror(error));
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) fail(std::string("waitpid: ") + std::strerror(errno));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("find failed");
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

template <class F> double timed(F&& body) {
    auto start = std::chrono::steady_clock::now();
    body();
    return seconds(std::chrono::steady_clock::now() - start);
}

struct Figures {
    double best = 0, median = 0;
};

Figures figuresOf(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::size_t n = times.size();
    double median = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    return Figures{times.front(), median};
}

} // namespace

int main(int argc, char** argv) {
    Options options = parseOptions(argc, argv);

    char templ[] = "/tmp/find_first_bench.XXXXXX";
    if (::mkdtemp(templ) == nullptr) fail(std::string("mkdtemp: ") + std::strerror(errno));
    const std::string root = templ;
    if (!options.keep) treeToRemove = root;

    TreeTotals totals;
    double made = timed([&] { totals = makeTree(root, options); });
    std::printf("tree: %llu files in %llu directories (depth %d), %llu bytes, under %s "
                "(made in %.1f s)\n",
                static_cast<unsigned long long>(totals.files),
                static_cast<unsigned long long>(totals.dirs), totals.depth,
                static_cast<unsigned long long>(totals.bytes), root.c_str(), made);
    std::fflush(stdout);

    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) std::strcpy(cwd, "/");
    snt::MachineSettingsResult settings = snt::readMachineSettings({"SNT_DRIVES=C=" + root}, cwd);
    if (!settings.error.empty()) fail("settings: " + settings.error);

    int exitCode = 0;
    auto check = [&](const Seen& seen) {
        if (seen.files == totals.files && seen.dirs == totals.dirs && seen.bytes == totals.bytes)
            return true;
        std::fprintf(stderr,
                     "find_first_bench: MISMATCH: the DOS listing saw %llu files, %llu "
                     "directories, %llu bytes; the tree has %llu files, %llu directories, %llu "
                     "bytes\n",
                     static_cast<unsigned long long>(seen.files),
                     static_cast<unsigned long long>(seen.dirs),
                     static_cast<unsigned long long>(seen.bytes),
                     static_cast<unsigned long long>(totals.files),
                     static_cast<unsigned long long>(totals.dirs),
                     static_cast<unsigned long long>(totals.bytes));
        exitCode = 1;
        return false;
    };

    std::vector<double> dosTimes, findTimes;
    Seen seen;
    if (!options.dosOnly) {
        // Warm-ups: the page cache and dentry cache hold the tree from here on.
        check(listThroughDos(settings.settings));
        runFind(root);
    }
    for (int run = 0; run < options.runs && exitCode == 0; ++run) {
        dosTimes.push_back(timed([&] { seen = listThroughDos(settings.settings); }));
        if (!check(seen)) break;
        if (!options.dosOnly) findTimes.push_back(timed([&] { runFind(root); }));
    }

    if (exitCode == 0) {
        Figures dos = figuresOf(dosTimes);
        std::printf("dos find-first/next: best %.3f s  median %.3f s  (%d runs, %llu searches, "
                    "%.1f us per directory)\n",
                    dos.best, dos.median, options.runs,
                    static_cast<unsigned long long>(seen.searches),
                    dos.median * 1e6 / static_cast<double>(seen.searches));
        if (!options.dosOnly) {
            Figures find = figuresOf(findTimes);
            std::printf("find -printf:        best %.3f s  median %.3f s  (%d runs)\n", find.best,
                        find.median, options.runs);
            std::printf("ratio layer/find:    best %.2fx  median %.2fx  (target 1.50x)\n",
                        dos.best / find.best, dos.median / find.median);
        }
    }

    if (options.keep)
        std::printf("tree kept: %s\n", root.c_str());
    else
        removeTree(root);
    return exitCode;
}
