// Times a whole-drive walk through the DOS layer against the plain host walks a user could pick
// instead, on the same tree, in one run.
//
// The walk goes as the drive scan goes: one disk transfer area, find first / find next on "*.*"
// with every attribute, the directories found queued breadth first. It runs through the layer
// with the read-ahead off and on, each in a child process of its own so that the layer's peak
// memory can be told. Beside it: the floor, a plain getdents64 + statx walk on one thread and on
// N threads (N from the machine's processors), written here; find TREE -printf '%s %T@ %m\n';
// and mtree -c -k type,size,time,mode where it is installed. All sides run once per round,
// rotating which goes first, after one warm-up round; the figures are medians over the rounds.
// The two walks through the layer must find the same entries in the same order (a digest of all
// they found is compared), and on a tree made here exactly the files and bytes it holds.
//
// The tree is either an existing one (--tree DIR, left as it is) or made under a fresh directory
// in /tmp (--base DIR: in DIR, which should be on a disk, not in memory): directories ten to a
// parent, breadth first, files spread evenly over them, names a mix of plain 8.3 names, mixed-case
// names that are still 8.3, long names with spaces, dot files and, now and then, two names that
// differ only in case, so every way of making a short name is taken.
//
//   find_first_bench [--tree DIR | --files N --dirs N] [--runs N] [--threads N] [--keep]
//   find_first_bench --growth [links|files|opens|wide] [--runs N] [--base DIR]
//   find_first_bench --layer-only [--tree DIR | --files N --dirs N] [--read-ahead N]
//
// Defaults: 100000 files in 10000 directories, 5 timed rounds, N = the processors, at most 8.
// --growth prints how the layer's time per entry grows with the shape of the tree; its part
// "wide" how the CPU time and the peak memory of an entry grow with the size of one directory
// (10,000 to 1,000,000 files, made under --base). --layer-only walks through the layer once in
// this process (for running under a profiler), with N worker threads reading ahead (0: none).

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <functional>
#include <mutex>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "shell/platform/dos.h"
#include "shell/platform/machine_settings.h"

// Measures how fast a directory tree is walked through the DOS emulation layer, set against plain
// host walks and external tools. Options are parsed first; then a tree is generated or an existing
// one taken, and one of three paths runs: the side-by-side comparison, a single walk in this
// process, or the growth tables, which build trees of their own. A freshly made tree must be left
// to settle before the layer is timed on it. Walk results travel as plain structs, through a pipe
// when the walk ran in a forked child. The global path of the tree to remove is shared by all of
// this, so that an error exit also cleans up.
extern char** environ;

namespace {

struct Options {
    std::string tree; // empty: make one
    std::uint64_t files = 100000;
    std::uint64_t dirs = 10000;
    int runs = 5;
    unsigned threads = 0;
    bool keep = false;
    std::string base = "/tmp"; // where trees are made
    bool growth = false;
    std::string growthPart = "all"; // links, files, opens, wide or all
    bool layerOnly = false;
    int readAhead = -1; // --layer-only: the layer's worker threads; -1: as --threads
};

// Declared ahead of its definition because fail, just below, needs it.
void removeTree(const std::string& root);

// Empty means there is nothing to remove. It is set as soon as the fresh directory exists, before
// it is filled, so that a failure halfway through making the tree still removes what was made.
std::string treeToRemove; // set while a tree made here exists and is not to be kept

// Ends the process with code 1, the same code a mismatch between walks gives; a bad command line
// gives 2. The message is printed before the removal, which can take long on a large tree.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "find_first_bench: %s\n", message.c_str());
    if (!treeToRemove.empty()) removeTree(treeToRemove);
    std::exit(1);
}

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: find_first_bench [--tree DIR | --files N --dirs N] [--runs N] "
                         "[--threads N] [--keep] [--base DIR] [--growth [PART]] "
                         "[--layer-only [--read-ahead N]]\n");
    std::exit(2);
}

// Takes the argument after position i and moves i onto it, so the caller's loop goes on behind the
// number. The whole argument must be a number: "12x" stops at the x and an empty one has no
// digits, and both end in the usage message.
std::uint64_t numberArgument(int argc, char** argv, int& i) {
    if (i + 1 >= argc) usage();
    char* end = nullptr;
    // strtoull sets errno on overflow but leaves it alone on success, so an old value must be
    // cleared first.
    errno = 0;
    unsigned long long value = std::strtoull(argv[++i], &end, 10);
    if (errno != 0 || end == argv[i] || *end != '\0') usage();
    return value;
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--tree" && i + 1 < argc)
            options.tree = argv[++i];
        else if (arg == "--files")
            options.files = numberArgument(argc, argv, i);
        else if (arg == "--dirs")
            options.dirs = numberArgument(argc, argv, i);
        else if (arg == "--runs")
            options.runs = static_cast<int>(numberArgument(argc, argv, i));
        else if (arg == "--threads")
            options.threads = static_cast<unsigned>(numberArgument(argc, argv, i));
        else if (arg == "--base" && i + 1 < argc)
            options.base = argv[++i];
        else if (arg == "--keep")
            options.keep = true;
        else if (arg == "--growth") {
            options.growth = true;
            if (i + 1 < argc && argv[i + 1][0] != '-') options.growthPart = argv[++i];
        } else if (arg == "--layer-only")
            options.layerOnly = true;
        else if (arg == "--read-ahead")
            options.readAhead = static_cast<int>(numberArgument(argc, argv, i));
        else
            usage();
    }
    if (options.dirs == 0 || options.runs < 1) usage();
    if (options.threads == 0)
        options.threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    return options;
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Runs the body once and gives its wall-clock seconds. Results leave the body through captured
// references, as in timed([&] { seen = walkLayer(dos); }).
template <class F> double timed(F&& body) {
    auto start = std::chrono::steady_clock::now();
    body();
    return seconds(std::chrono::steady_clock::now() - start);
}

// Takes a copy, so sorting leaves the caller's order of rounds alone. The list must not be empty.
// An even count averages the middle two: 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// --- trees ------------------------------------------------------------------------------------

struct TreeTotals {
    // What makeTree created, kept so that compare can check the layer's walk against it. The root
    // itself is not counted in dirs.
    std::uint64_t files = 0;
    std::uint64_t dirs = 0;
    std::uint64_t bytes = 0;
    int depth = 0;
};

// The id appears whole in each form, so no two directories of a tree share a name. The last digit
// picks the form: 13 gives "SRC00013", 4 gives "Lib0004.old", 25 gives "Project Folder 25".
std::string directoryName(std::uint64_t id) {
    char name[64];
    auto n = static_cast<unsigned long long>(id);
    switch (id % 10) {
    case 0:
    case 1:
    case 2:
        std::snprintf(name, sizeof name, "dir%05llu", n);
        break;
    case 3:
        std::snprintf(name, sizeof name, "SRC%05llu", n);
        break;
    case 4:
        std::snprintf(name, sizeof name, "Lib%04llu.old", n);
        break;
    case 5:
        std::snprintf(name, sizeof name, "Project Folder %llu", n);
        break;
    case 6:
        std::snprintf(name, sizeof name, "Program Files %llu", n);
        break;
    case 7:
        std::snprintf(name, sizeof name, "build-output-%llu", n);
        break;
    default:
        std::snprintf(name, sizeof name, "D%07llu", n);
        break;
    }
    return name;
}

// A name unique within its directory: `serial` counts the files of the whole tree.
std::string fileName(std::uint64_t serial, std::uint64_t indexInDirectory, bool caseClash) {
    // The first two files of such a directory differ only in case, which a case-sensitive host
    // keeps apart but a DOS name cannot. A directory with a single file gets only the first of
    // them.
    if (caseClash && indexInDirectory < 2)
        return indexInDirectory == 0 ? "readme.txt" : "README.TXT";
    // The last digit of the serial picks the form, so ten files in a row go through all of them.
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
    // The shortest cycle above is the serial modulo 100, so the first hundred files of a directory
    // cannot meet. From index 100 on the index itself is appended: with serials starting at 0,
    // file 3 is "ReadMe03.Txt" and file 103 is "ReadMe03.Txt_103".
    if (indexInDirectory >= 100) {
        unique += '_';
        unique += std::to_string(indexInDirectory);
    }
    return unique;
}

// The i-th name of one wide directory: 8.3 names and long ones, two of each kind in four.
std::string wideName(std::uint64_t i) {
    const std::string number = std::to_string(i);
    const std::string padded = std::string(number.size() < 7 ? 7 - number.size() : 0, '0') + number;
    switch (i % 4) {
    case 0:
        return "F" + padded + ".DAT";
    case 1:
        return "Some Long Name " + number + ".text";
    case 2:
        return "d" + padded + ".txt";
    default:
        return "photo_2023-05-" + number + ".jpeg";
    }
}

// Writes the first `size` bytes of content, which must hold at least that many. The time is given
// in whole seconds since the epoch.
void makeFile(const std::string& path, std::uint32_t size, std::int64_t time,
              const std::vector<char>& content) {
    // O_EXCL makes a repeated name an error instead of silently overwriting a file, which would
    // leave fewer files than makeTree counted.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) fail("create " + path + ": " + std::strerror(errno));
    if (size > 0 && ::write(fd, content.data(), size) != static_cast<ssize_t>(size))
        fail("write " + path + ": " + std::strerror(errno));
    // The times are set after the write, since writing would move the modification time to now.
    timespec times[2] = {{static_cast<time_t>(time), 0}, {static_cast<time_t>(time), 0}};
    if (::futimens(fd, times) != 0) fail("futimens " + path + ": " + std::strerror(errno));
    ::close(fd);
}

void makeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0) fail("mkdir " + path + ": " + std::strerror(errno));
}

// Makes all directories first, then the files. The root must exist already and receives no files
// of its own, and dirs must not be 0.
TreeTotals makeTree(const std::string& root, std::uint64_t files, std::uint64_t dirs) {
    // The fixed seed gives the same sizes and times for the same counts, so figures from separate
    // runs are about the same tree.
    std::mt19937_64 random(20240517);
    std::uniform_int_distribution<std::uint32_t> sizeOf(0, 1023);
    // 1995-01-01 to 2024-12-31.
    std::uniform_int_distribution<std::int64_t> timeOf(788918400, 1735603200);
    // One byte more than the largest size drawn, so each file can be cut from this one buffer.
    std::vector<char> content(1024, 'z');

    // Directories breadth first, ten to a parent; node 0 is the root itself.
    struct Node {
        std::string path;
        int depth;
    };
    std::vector<Node> nodes{{root, 0}};
    TreeTotals totals;
    // Node p gets the children 10p + 1 to 10p + 10, so parents always come before their children
    // in the list. The default 10000 directories end at depth 4: 10, 100 and 1000 fill the first
    // three levels and the other 8890 stand in the fourth.
    for (std::size_t parent = 0; nodes.size() - 1 < dirs; ++parent) {
        for (int k = 0; k < 10 && nodes.size() - 1 < dirs; ++k) {
            std::uint64_t id = nodes.size();
            // The parent's path is copied into the new node before push_back, which may move the
            // whole vector.
            Node node{nodes[parent].path + "/" + directoryName(id), nodes[parent].depth + 1};
            makeDirectory(node.path);
            totals.depth = std::max(totals.depth, node.depth);
            nodes.push_back(std::move(node));
        }
    }
    totals.dirs = nodes.size() - 1;

    std::uint64_t serial = 0;
    for (std::uint64_t d = 1; d <= totals.dirs; ++d) {
        // The remainder goes to the first directories, one file each: 10 files in 3 directories
        // become 4, 3 and 3.
        std::uint64_t count = files / totals.dirs + (d - 1 < files % totals.dirs);
        bool caseClash = d % 50 == 0;
        for (std::uint64_t i = 0; i < count; ++i, ++serial) {
            std::uint32_t size = sizeOf(random);
            makeFile(nodes[d].path + "/" + fileName(serial, i, caseClash), size, timeOf(random),
                     content);
            totals.bytes += size;
            ++totals.files;
        }
    }
    return totals;
}

// Reports a failure but returns 0, because any other value would make nftw stop and leave the rest
// of the tree behind.
int removeEntry(const char* path, const struct stat*, int, FTW*) {
    if (::remove(path) != 0)
        std::fprintf(stderr, "find_first_bench: remove %s: %s\n", path, std::strerror(errno));
    return 0;
}

// FTW_DEPTH visits a directory after its contents, so that it is empty when its turn comes.
// FTW_PHYS keeps links from being followed: the link itself is removed, not what it points to.
void removeTree(const std::string& root) {
    ::nftw(root.c_str(), removeEntry, 64, FTW_DEPTH | FTW_PHYS);
}

std::string freshDirectory(const std::string& base) {
    std::string templ = base + "/find_first_bench.XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr)
        fail("mkdtemp in " + base + ": " + std::strerror(errno));
    return templ;
}

// CPU time of the whole process, all its threads: on a shared machine a steadier measure than the
// clock on the wall.
double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto secondsOf = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
}

// A directory's names are remembered by the layer only two seconds after its last change.
void letTheTreeSettle() {
    // More than a second beyond those two, so that the first timed walk already meets directories
    // old enough to be remembered.
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));
}

// --- the walk through the layer -----------------------------------------------------------------

std::uint32_t little16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

// Lowest byte first, whatever the host's own order: the bytes 78 56 34 12 (hex) give 0x12345678.
std::uint32_t little32(const std::uint8_t* p) {
    return little16(p) | little16(p + 2) << 16;
}

// What one walk through the layer saw. Only plain numbers may stand here, since runLayer sends the
// struct through a pipe as raw bytes.
struct Seen {
    std::uint64_t files = 0;
    std::uint64_t dirs = 0;
    std::uint64_t bytes = 0;
    std::uint64_t digest = 0xCBF29CE484222325ull; // of everything found, in the order found
};

// Each byte is xored in and the result multiplied before the next, so the digest depends on the
// order as well as the content. The same entries found in another order give another digest.
void mix(std::uint64_t& digest, const void* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        digest ^= static_cast<const unsigned char*>(data)[i];
        digest *= 0x100000001B3ull;
    }
}

// Describes a machine whose only drive, C:, is the given host directory. When the working
// directory cannot be read, "/" is passed in its place.
snt::MachineSettings settingsFor(const std::string& root) {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) std::strcpy(cwd, "/");
    snt::MachineSettingsResult settings = snt::readMachineSettings({"SNT_DRIVES=C=" + root}, cwd);
    if (!settings.error.empty()) fail("settings: " + settings.error);
    return settings.settings;
}

Seen walkLayer(snt::Dos& dos) {
    std::uint8_t dta[snt::diskTransferAreaSize] = {};
    // Must come before the first search: findFirst and findNext return only a status, and the
    // entry found is read out of this buffer.
    dos.setDiskTransferArea(dta);
    Seen seen;
    // Each queued path ends in a backslash, so that "*.*" or a name can be appended directly.
    std::deque<std::string> queue{"C:\\"};
    while (!queue.empty()) {
        std::string directory = std::move(queue.front());
        queue.pop_front();
        // The directory's own path goes in too, so equal listings under different directories do
        // not look alike.
        mix(seen.digest, directory.data(), directory.size());
        // Each search runs to its end before the next directory is taken from the queue. With one
        // transfer area, descending in the middle of a listing would overwrite the entry and the
        // state of the search still going on.
        for (snt::DosStatus status = dos.findFirst(directory + "*.*", 0x7F); status.ok();
             status = dos.findNext()) {
            std::uint8_t attribute = dta[snt::dta_offset::attribute];
            const char* name = reinterpret_cast<const char*>(dta + snt::dta_offset::name);
            // Nine bytes in a row in the DOS layout: attribute (1), time (2), date (2) and size
            // (4).
            mix(seen.digest, dta + snt::dta_offset::attribute, 9);
            mix(seen.digest, name, std::strlen(name));
            if (attribute & snt::dos_attribute::directory) {
                // Skips "." and "..", which would otherwise queue the same directory or its parent
                // without end. They are already in the digest but are not counted.
                if (name[0] == '.') continue;
                ++seen.dirs;
                queue.push_back(directory + name + "\\");
            } else {
                ++seen.files;
                seen.bytes += little32(dta + snt::dta_offset::size);
            }
        }
    }
    return seen;
}

struct LayerRun {
    double seconds = 0;
    double cpuSeconds = 0;
    Seen seen;
    std::int64_t peakBytes = 0; // above what the process held before the walk
};

// The field is compared with the start of the line, so it must be given with its colon, as in
// "VmRSS:". atoll passes over the blanks and stops before "kB". A field that is not there gives 0.
std::int64_t statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, std::strlen(field), field) == 0)
            return std::atoll(line.c_str() + std::strlen(field));
    return 0;
}

// In a child process, so that its peak memory is the walk's own.
LayerRun runLayer(const snt::MachineSettings& settings, unsigned threads) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) fail("pipe");
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) fail("fork");
    if (child == 0) {
        ::close(pipeFds[0]);
        LayerRun run;
        {
            snt::Dos dos(settings);
            dos.setReadAheadThreads(threads);
            std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts from here
            std::int64_t before = statusKiB("VmRSS:");
            const double cpuBefore = cpuSeconds();
            run.seconds = timed([&] { run.seen = walkLayer(dos); });
            run.cpuSeconds = cpuSeconds() - cpuBefore;
            run.peakBytes = (statusKiB("VmHWM:") - before) * 1024;
        }
        ssize_t written = ::write(pipeFds[1], &run, sizeof run);
        ::_exit(written == static_cast<ssize_t>(sizeof run) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    LayerRun run;
    ssize_t got = ::read(pipeFds[0], &run, sizeof run);
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) fail("waitpid");
    if (got != static_cast<ssize_t>(sizeof run) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("the walk through the layer failed");
    return run;
}

// --- the floor: a plain walk
// ----------------------------------------------------------------------

struct PlainCount {
    // Entries counts files and directories alike; dirs only those on the root's device, which are
    // also the ones walked into.
    std::uint64_t entries = 0, dirs = 0;
};

// Lists one directory: getdents64, then statx of every entry, as find does it. The directories
// found on the same device go to `found`.
void listPlain(const std::string& path, std::uint64_t device, PlainCount& count,
               const std::function<void(std::string)>& found) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that cannot be opened was already counted as an entry by its parent; only its
    // contents are left out.
    if (fd < 0) return;
    alignas(8) char buffer[32768];
    while (true) {
        ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        // 0 is the end of the directory and a negative value an error; both end the listing.
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            // Records differ in length, so each gives the step to the next. The step is taken
            // here, before the tests below can skip the entry; otherwise the loop would stay on
            // the same record.
            at += entry->d_reclen;
            const char* name = entry->d_name;
            // Only "." and ".." are skipped; a name such as ".config9" is kept.
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            struct statx stx {};
            // Looked up relative to the open directory, so the host need not resolve the whole
            // path again. Links are not followed: a link to a directory counts as an entry and is
            // not walked into.
            if (::statx(fd, name, AT_SYMLINK_NOFOLLOW,
                        STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME, &stx) != 0)
                continue;
            ++count.entries;
            // The device test keeps the walk on one file system. A directory with another one
            // mounted on it counts as an entry but is not entered.
            if (S_ISDIR(stx.stx_mode) && makedev(stx.stx_dev_major, stx.stx_dev_minor) == device) {
                ++count.dirs;
                found(path + "/" + name);
            }
        }
    }
    ::close(fd);
}

std::uint64_t deviceOf(const std::string& root) {
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) fail("stat " + root);
    return static_cast<std::uint64_t>(st.st_dev);
}

PlainCount walkPlain(const std::string& root) {
    const std::uint64_t device = deviceOf(root);
    PlainCount count;
    std::deque<std::string> queue{root};
    while (!queue.empty()) {
        std::string path = std::move(queue.front());
        queue.pop_front();
        listPlain(path, device, count, [&](std::string sub) { queue.push_back(std::move(sub)); });
    }
    return count;
}

// Several workers share one stack of directories still to list. Taking from the end makes the
// order vary from run to run, which does no harm because only counts are returned. At least one
// thread is needed.
PlainCount walkPlainThreads(const std::string& root, unsigned threads) {
    const std::uint64_t device = deviceOf(root);
    std::mutex mutex;
    std::condition_variable more;
    std::vector<std::string> stack{root};
    // Workers now listing a directory. An empty stack alone does not mean the end, as a busy
    // worker may still bring new directories; the walk is over when the stack is empty and nobody
    // is busy.
    unsigned busy = 0;
    // One slot for each worker, so counting needs no lock; they are summed after the threads are
    // joined.
    std::vector<PlainCount> counts(threads);
    auto worker = [&](unsigned index) {
        std::vector<std::string> found;
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            more.wait(lock, [&] { return !stack.empty() || busy == 0; });
            if (stack.empty()) return;
            std::string path = std::move(stack.back());
            stack.pop_back();
            // Must happen before the lock is let go. Otherwise another worker could see an empty
            // stack with nobody busy and leave too early.
            ++busy;
            lock.unlock();
            found.clear();
            listPlain(path, device, counts[index],
                      [&](std::string sub) { found.push_back(std::move(sub)); });
            lock.lock();
            --busy;
            // The count went down and the new directories go in under the same hold of the lock,
            // so no worker can see the moment between the two.
            for (std::string& sub : found)
                stack.push_back(std::move(sub));
            // Wakes the others for new work, and also when the last busy worker finishes, so that
            // those still waiting see the end and return.
            if (!found.empty() || busy == 0) more.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i)
        pool.emplace_back(worker, i);
    for (std::thread& thread : pool)
        thread.join();
    PlainCount total;
    for (const PlainCount& count : counts) {
        total.entries += count.entries;
        total.dirs += count.dirs;
    }
    return total;
}

// --- tools
// ------------------------------------------------------------------------------------------

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // Takes the list one part at a time: in "/usr/bin:/bin" the colon is at 8, so the second part
    // starts at 9. The last part has no colon and ends the loop; empty parts are skipped.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// The arguments are taken by value because posix_spawnp wants writable strings, and they must
// outlive the call. A tool that cannot start or exits with anything but 0 ends the benchmark.
void runTool(std::vector<std::string> arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawnp returns the error number itself, so that value and not errno goes to strerror.
    int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) fail("cannot run " + arguments[0] + ": " + std::strerror(error));
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) fail(std::string("waitpid: ") + std::strerror(errno));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(arguments[0] + " failed");
}

// --- the comparison
// ---------------------------------------------------------------------------------

struct Side {
    // One row of the result table. run does the work once and appends its own seconds to times.
    std::string name;
    std::function<void()> run;
    std::vector<double> times;
};

// Runs the sides in rounds, checks the layer's results after each and prints the table. `made` is
// null for a tree that was not made here, and then its totals cannot be checked. Returns 1 if a
// check failed, but still finishes the rounds and the table.
int compare(const Options& options, const std::string& root, const TreeTotals* made) {
    const snt::MachineSettings settings = settingsFor(root);
    const unsigned n = options.threads;
    LayerRun layerOff, layerOn;
    std::vector<double> peakPerFile;
    PlainCount plain;
    std::vector<Side> sides;
    auto addSide = [&](std::pair<std::string, std::function<void()>> side) {
        sides.emplace_back();
        sides.back().name = std::move(side.first);
        sides.back().run = std::move(side.second);
    };
    // Each side names its place in the vector by number, and the medians below use the same
    // numbers, so the order of these calls must stay as it is. A number is used and not a
    // reference because the vector moves its elements as it grows.
    addSide({"layer, read-ahead off", [&] {
                 layerOff = runLayer(settings, 0);
                 sides[0].times.push_back(layerOff.seconds);
             }});
    addSide({"layer, read-ahead on (" + std::to_string(n) + " threads)", [&] {
                 layerOn = runLayer(settings, n);
                 sides[1].times.push_back(layerOn.seconds);
                 peakPerFile.push_back(
                     static_cast<double>(layerOn.peakBytes) /
                     static_cast<double>(std::max<std::uint64_t>(1, layerOn.seen.files)));
             }});
    addSide({"floor, getdents64 + statx, 1 thread",
             [&] { sides[2].times.push_back(timed([&] { plain = walkPlain(root); })); }});
    addSide({"plain walk, " + std::to_string(n) + " threads",
             [&] { sides[3].times.push_back(timed([&] { walkPlainThreads(root, n); })); }});
    addSide({"find -printf", [&] {
                 sides[4].times.push_back(timed([&] {
                     runTool({"find", root, "-printf", "%s %T@ %m\n"});
                 }));
             }});
    // Last, because it may be missing: the other sides keep their numbers either way.
    if (onPath("mtree"))
        addSide({"mtree -c -k type,size,time,mode", [&] {
                     sides[5].times.push_back(timed([&] {
                         runTool({"mtree", "-c", "-k", "type,size,time,mode", "-p", root});
                     }));
                 }});

    // The warm-up round fills the caches and is not counted.
    for (Side& side : sides)
        side.run();
    // The sides record their warm-up times like any others, so these are thrown away here, and the
    // memory figures with them.
    for (Side& side : sides)
        side.times.clear();
    peakPerFile.clear();
    int exitCode = 0;
    for (int round = 0; round < options.runs; ++round) {
        // Round 1 of five sides runs 1, 2, 3, 4, 0, so that no side always profits from what the
        // one before it left in the caches.
        for (std::size_t k = 0; k < sides.size(); ++k)
            sides[(k + static_cast<std::size_t>(round)) % sides.size()].run();
        if (layerOff.seen.digest != layerOn.seen.digest ||
            layerOff.seen.files != layerOn.seen.files) {
            std::fprintf(stderr,
                         "find_first_bench: MISMATCH: the walks with the read-ahead off and "
                         "on differ\n");
            exitCode = 1;
        }
        // The digests can only show that two walks agree; this also catches both of them missing
        // the same entries.
        if (made != nullptr &&
            (layerOff.seen.files != made->files || layerOff.seen.dirs != made->dirs ||
             layerOff.seen.bytes != made->bytes)) {
            std::fprintf(stderr,
                         "find_first_bench: MISMATCH: the layer saw %llu files, %llu directories, "
                         "%llu bytes; the tree has %llu, %llu, %llu\n",
                         static_cast<unsigned long long>(layerOff.seen.files),
                         static_cast<unsigned long long>(layerOff.seen.dirs),
                         static_cast<unsigned long long>(layerOff.seen.bytes),
                         static_cast<unsigned long long>(made->files),
                         static_cast<unsigned long long>(made->dirs),
                         static_cast<unsigned long long>(made->bytes));
            exitCode = 1;
        }
    }

    std::printf("walked: %llu files, %llu directories through the layer (%llu entries, %llu "
                "directories on the host walk); %d rounds, medians\n",
                static_cast<unsigned long long>(layerOff.seen.files),
                static_cast<unsigned long long>(layerOff.seen.dirs),
                static_cast<unsigned long long>(plain.entries),
                static_cast<unsigned long long>(plain.dirs), options.runs);
    const double floor1 = median(sides[2].times);
    const double floorN = median(sides[3].times);
    const double find = median(sides[4].times);
    // 0 stands for "not installed" and makes the last column print a dash, which also avoids
    // dividing by it.
    const double mtree = sides.size() > 5 ? median(sides[5].times) : 0;
    std::printf("%-40s %9s %9s %9s %9s %9s\n", "", "seconds", "/floor", "/N floor", "/find",
                "/mtree");
    for (const Side& side : sides) {
        // Each ratio is this side's time over the reference's, so above 1 means slower: 0.6 s
        // against a floor of 0.2 s prints 3.00x. The reference's own row shows 1.00x.
        double t = median(side.times);
        std::printf("%-40s %9.3f %8.2fx %8.2fx %8.2fx", side.name.c_str(), t, t / floor1,
                    t / floorN, t / find);
        if (mtree > 0)
            std::printf(" %8.2fx\n", t / mtree);
        else
            std::printf(" %9s\n", "-");
    }
    // The two figures are taken differently: with the read-ahead on each counted round gives a
    // value, with it off only the last round's is kept. A walk that saw no files is divided by 1.
    std::printf("layer peak memory, read-ahead on: %.0f bytes per file (median); read-ahead off: "
                "%.0f bytes per file (last round)\n",
                median(peakPerFile),
                static_cast<double>(layerOff.peakBytes) /
                    static_cast<double>(std::max<std::uint64_t>(1, layerOff.seen.files)));
    return exitCode;
}

// --- growth
// -----------------------------------------------------------------------------------------

double medianOf(int runs, const std::function<double()>& once) {
    std::vector<double> times;
    once(); // warm-up
    for (int i = 0; i < runs; ++i)
        times.push_back(once());
    return median(times);
}

void growth(const Options& options) {
    std::vector<char> content(16, 'z');
    bool header = false;
    auto row = [&header](const std::string& shape, std::uint64_t entries, double t) {
        if (!header)
            std::printf("%-52s %12s %12s %14s\n", "shape", "entries", "seconds", "us per entry");
        header = true;
        std::printf("%-52s %12llu %12.4f %14.3f\n", shape.c_str(),
                    static_cast<unsigned long long>(entries), t,
                    t * 1e6 / static_cast<double>(entries));
        std::fflush(stdout);
    };
    auto walkOnce = [](const snt::MachineSettings& settings, unsigned threads) {
        snt::Dos dos(settings);
        dos.setReadAheadThreads(threads);
        return timed([&] { walkLayer(dos); });
    };

    auto part = [&](const char* name) {
        return options.growthPart == "all" || options.growthPart == name;
    };
    // One link beside N subdirectories: each subdirectory's search finds its way through a
    // directory that holds a link.
    for (std::uint64_t n : {1000, 2000, 4000, 8000}) {
        if (!part("links")) break;
        std::string root = freshDirectory(options.base);
        treeToRemove = root;
        makeDirectory(root + "/wide");
        makeFile(root + "/target.txt", 4, 1000000000, content);
        if (::symlink("../target.txt", (root + "/wide/link.txt").c_str()) != 0) fail("symlink");
        for (std::uint64_t i = 0; i < n; ++i)
            makeDirectory(root + "/wide/Sub Directory " + std::to_string(i));
        letTheTreeSettle();
        snt::MachineSettings settings = settingsFor(root);
        for (unsigned threads : {0u, options.threads})
            row("one link beside " + std::to_string(n) + " subdirectories, " +
                    (threads ? "read-ahead on" : "read-ahead off"),
                n, medianOf(options.runs, [&] { return walkOnce(settings, threads); }));
        removeTree(root);
    }

    // The number of files, the tree's shape kept (sixteen to a directory, ten directories to a
    // parent).
    for (std::uint64_t files : {100000, 300000, 1000000}) {
        if (!part("files")) break;
        std::string root = freshDirectory(options.base);
        treeToRemove = root;
        TreeTotals totals = makeTree(root, files, files * 3 / 50);
        letTheTreeSettle();
        snt::MachineSettings settings = settingsFor(root);
        for (unsigned threads : {0u, options.threads})
            row(std::to_string(totals.files) + " files in " + std::to_string(totals.dirs) +
                    " directories, " + (threads ? "read-ahead on" : "read-ahead off"),
                totals.files, medianOf(options.runs, [&] { return walkOnce(settings, threads); }));
        removeTree(root);
    }

    // Opening every file of one directory of hashed names by its short name.
    for (std::uint64_t n : {5000, 10000, 20000}) {
        if (!part("opens")) break;
        std::string root = freshDirectory(options.base);
        treeToRemove = root;
        for (std::uint64_t i = 0; i < n; ++i)
            makeFile(root + "/Quarterly Report " + std::to_string(i) + ".xlsx", 16, 1000000000,
                     content);
        letTheTreeSettle();
        snt::MachineSettings settings = settingsFor(root);
        snt::Dos dos(settings);
        std::vector<std::string> names;
        std::uint8_t dta[snt::diskTransferAreaSize] = {};
        dos.setDiskTransferArea(dta);
        for (snt::DosStatus s = dos.findFirst("C:\\*.*", 0x7F); s.ok(); s = dos.findNext())
            names.push_back(std::string("C:\\") +
                            reinterpret_cast<const char*>(dta + snt::dta_offset::name));
        if (names.size() != n) fail("the directory of hashed names lists wrong");
        // The host's own cost of the same opens, by host name in the same order, for scale.
        std::vector<std::string> hostNames;
        for (const std::string& name : names)
            hostNames.push_back(dos.hostPathOf(name).value_or(""));
        row("  the host opening and closing the same files", n, medianOf(options.runs, [&] {
                return timed([&] {
                    for (const std::string& path : hostNames) {
                        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                        if (fd < 0) fail("open " + path);
                        ::close(fd);
                    }
                });
            }));
        row("opening each of " + std::to_string(n) + " hashed names in one directory", n,
            medianOf(options.runs, [&] {
                return timed([&] {
                    for (const std::string& name : names) {
                        snt::DosResult<std::uint16_t> opened = dos.openFile(name, 0);
                        if (opened.carry()) fail("open " + name);
                        dos.closeFile(opened.value);
                    }
                });
            }));
        removeTree(root);
    }

    // One directory of N files, half of them named in 8.3 and half not: neither the CPU time of
    // an entry nor its memory may grow with the size of one directory. The walk through the
    // layer runs in a process of its own (its peak memory is its own), beside the host's floor
    // (getdents64 and statx of every entry) on the same directory.
    bool wideHeader = false;
    for (std::uint64_t n : {10000, 50000, 100000, 200000, 500000, 1000000}) {
        if (!part("wide")) break;
        if (!wideHeader) {
            std::printf("\none directory on %s, read-ahead off; CPU time (user + system), medians "
                        "of %d runs\n%12s %14s %14s %9s %14s\n",
                        options.base.c_str(), options.runs, "entries", "layer us/entry",
                        "floor us/entry", "/floor", "bytes/entry");
            wideHeader = true;
        }
        std::string root = freshDirectory(options.base);
        treeToRemove = root;
        for (std::uint64_t i = 0; i < n; ++i)
            makeFile(root + "/" + wideName(i), 0, 1000000000 + static_cast<std::int64_t>(i),
                     content);
        letTheTreeSettle();
        snt::MachineSettings settings = settingsFor(root);
        std::vector<double> layer, floor, bytes;
        for (int run = 0; run <= options.runs; ++run) { // the first warms the caches
            LayerRun walked = runLayer(settings, 0);
            if (walked.seen.files != n) fail("the wide directory lists wrong");
            const double before = cpuSeconds();
            walkPlain(root);
            if (run == 0) continue;
            floor.push_back(cpuSeconds() - before);
            layer.push_back(walked.cpuSeconds);
            bytes.push_back(static_cast<double>(walked.peakBytes));
        }
        const double entries = static_cast<double>(n);
        std::printf("%12llu %14.3f %14.3f %8.2fx %14.0f\n", static_cast<unsigned long long>(n),
                    median(layer) * 1e6 / entries, median(floor) * 1e6 / entries,
                    median(layer) / median(floor), median(bytes) / entries);
        std::fflush(stdout);
        removeTree(root);
    }
    treeToRemove.clear();
}

} // namespace

int main(int argc, char** argv) {
    Options options = parseOptions(argc, argv);
    if (options.growth) {
        growth(options);
        return 0;
    }

    std::string root = options.tree;
    TreeTotals totals;
    const TreeTotals* made = nullptr;
    if (root.empty()) {
        root = freshDirectory(options.base);
        if (!options.keep) treeToRemove = root;
        double seconds = timed([&] { totals = makeTree(root, options.files, options.dirs); });
        made = &totals;
        std::printf("tree: %llu files in %llu directories (depth %d), %llu bytes, under %s "
                    "(made in %.1f s)\n",
                    static_cast<unsigned long long>(totals.files),
                    static_cast<unsigned long long>(totals.dirs), totals.depth,
                    static_cast<unsigned long long>(totals.bytes), root.c_str(), seconds);
        letTheTreeSettle();
    } else {
        std::printf("tree: %s\n", root.c_str());
    }
    std::fflush(stdout);

    int exitCode = 0;
    if (options.layerOnly) {
        snt::Dos dos(settingsFor(root));
        dos.setReadAheadThreads(options.readAhead < 0 ? options.threads
                                                      : static_cast<unsigned>(options.readAhead));
        Seen seen;
        double t = timed([&] { seen = walkLayer(dos); });
        std::printf("layer: %.3f s, %llu files, %llu directories; directories listed here %llu, "
                    "read ahead %llu, names read to resolve paths %llu\n",
                    t, static_cast<unsigned long long>(seen.files),
                    static_cast<unsigned long long>(seen.dirs),
                    static_cast<unsigned long long>(dos.hostReads().listings),
                    static_cast<unsigned long long>(dos.hostReads().readAhead),
                    static_cast<unsigned long long>(dos.hostReads().nameMaps));
    } else {
        exitCode = compare(options, root, made);
    }

    if (!treeToRemove.empty())
        removeTree(treeToRemove);
    else if (options.keep && made != nullptr)
        std::printf("tree kept: %s\n", root.c_str());
    return exitCode;
}
