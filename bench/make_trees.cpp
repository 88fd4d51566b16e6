// Makes the benchmarks' trees on disk, once, for every benchmark and every engineer to read:
//
//   make_trees generate DIR [--seed N] [--files N] [--dirs N] [--huge N] [--huge-files N]
//   make_trees replicate SOURCE DIR
//
// `generate` makes a tree shaped like a user's disk, the same for the same seed and counts
// (default seed 24, 1,000,000 files in 60,000 directories, of them 3 directories of 100,000 files):
// names of every kind (8.3 names, lower case, long names with spaces, dot files, names alike but
// for case, non-ASCII), so that most entries are seen through aliases; chains of directories deep
// enough that about half the directories have DOS paths longer than 60 characters (kept under a
// key, as 43% of the directories of /usr have); sizes from empty to several GiB (a few over 4 GiB),
// mtimes over ten years, modes with read-only and executable files, and a few links to files. The
// files are sparse (ftruncate): no data blocks, so the tree costs inodes, not gigabytes.
//
// `replicate` copies a tree's shape without its data: every directory, regular file and symbolic
// link of SOURCE (not crossing into other file systems, SOURCE itself never written), with its
// name, size (sparse, by ftruncate), mtime and mode (without set-user-ID and set-group-ID); links
// keep their targets as they stand. Hard links become files of their own. Other kinds (sockets,
// FIFOs, devices) are left out.
//
// Both refuse a DIR that exists, and leave the tree's directories dated as their sources (or the
// plan) say, so that the tree looks as old as it claims. Whatever is generated is chosen before
// anything is written, from one random stream that depends on nothing but the seed; the files
// of one directory are created by one thread in plan order, so that the same names meet in the
// same order of age at every generation.

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.h"

namespace {

using namespace bench;

// splitmix64: a small generator whose output is fixed by its seed on every platform and library
// (the standard distributions are not).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t below(std::uint64_t n) { return next() % n; }
    // A number in [0, n) drawn towards 0: the smallest of `k` draws.
    std::uint64_t low(std::uint64_t n, int k) {
        std::uint64_t best = below(n);
        for (int i = 1; i < k; ++i)
            best = std::min(best, below(n));
        return best;
    }

private:
    std::uint64_t state_;
};

constexpr std::int64_t oldest = 1'420'070'400; // 2015-01-01
constexpr std::int64_t tenYears = 315'360'000;

struct PlannedFile {
    std::string name;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    mode_t mode = 0644;
    bool link = false; // a symbolic link to the file planned just before it in its directory
};

struct PlannedDirectory {
    std::string path; // from the tree's root, "" for the root
    std::int64_t mtime = 0;
    std::vector<PlannedFile> files;
};

std::string fileName(Random& random, std::uint64_t n) {
    static const char* const stems[] = {"main",   "README", "Makefile", "index",  "__init__",
                                        "config", "libfoo", "test",     "résumé", "CHANGES",
                                        "IMG",    "report", "setup",    "Notes",  "data"};
    static const char* const extensions[] = {".c",   ".h",      ".txt", ".py",  ".html", ".so.6",
                                             "",     ".JPG",    ".gz",  ".md",  ".json", ".o",
                                             ".EXE", ".tar.gz", ".js",  ".png", ".DLL",  ".cpp"};
    const std::string number = std::to_string(n % 1000);
    const char* extension = extensions[random.below(std::size(extensions))];
    switch (random.below(10)) {
    case 0:
    case 1:
        return "FILE" + std::to_string(n % 10000) + ".TXT"; // already 8.3
    case 2:
        return std::string(stems[random.below(std::size(stems))]) + extension;
    case 3:
        return "Some Long File Name " + number + extension;
    case 4:
        return "." + std::string(stems[random.below(std::size(stems))]) + "rc"; // hidden
    case 5:
        return std::string(random.below(2) ? "Makefile" : "makefile") + number; // alike but case
    case 6:
        return "data-" + number + "-" + std::to_string(random.below(100)) + ".bin";
    case 7:
        return "f" + number + ".c"; // lower case 8.3: the same name upper-cased
    default:
        return std::string(stems[random.below(std::size(stems))]) + number + extension;
    }
}

std::string directoryName(Random& random, std::uint64_t n) {
    static const char* const names[] = {
        "src",       "Program Files", "node_modules", "include",      "x86_64-linux-gnu",
        "share",     "doc",           "lib",          "python3.11",   "site-packages",
        "Übersicht", "tests",         "My Documents", "build.output", "very long directory name"};
    const std::string number = std::to_string(n);
    switch (random.below(4)) {
    case 0:
        return "D" + number; // 8.3
    case 1:
        return names[random.below(std::size(names))] + std::string("-") + number;
    default:
        return std::string(names[random.below(std::size(names))]) + number;
    }
}

// Most files small, some large, one in 10,000 past 4 GiB (which a DOS size field shows as
// FFFFFFFFh).
std::uint64_t fileSize(Random& random) {
    const std::uint64_t kind = random.below(10000);
    if (kind < 500) return 0;
    if (kind < 7000) return random.below(16384);
    if (kind < 9800) return random.below(1u << 20);
    if (kind < 9994) return random.below(16u << 20);
    if (kind < 9999) return random.below(1ull << 30);
    return (4ull << 30) + random.below(4ull << 30);
}

mode_t fileMode(Random& random) {
    const std::uint64_t kind = random.below(20);
    return kind == 0 ? 0444 : kind < 4 ? 0755 : 0644;
}

// Directories each under a parent picked at random, the earlier (shallower) ones more often, or,
// one time in twenty, under the one made just before (so that chains grow deep); the `huge`
// directories of their own, near the top; files spread over all the others. A name taken twice
// in one directory is made unique by its number.
std::vector<PlannedDirectory> planTree(std::uint64_t seed, std::uint64_t files,
                                       std::uint64_t directories, std::uint64_t huge,
                                       std::uint64_t hugeFiles) {
    Random random(seed);
    std::vector<PlannedDirectory> plan(1);
    plan.reserve(directories);
    std::vector<std::uint32_t> parents{0}; // directories that take subdirectories and files
    std::vector<std::vector<std::string>> childNames(1);
    auto unique = [](std::vector<std::string>& taken, std::string name, std::uint64_t n) {
        for (const std::string& other : taken)
            if (other == name) {
                name += "-" + std::to_string(n);
                break;
            }
        taken.push_back(name);
        return name;
    };
    const std::uint64_t ordinary = directories > huge + 1 ? directories - huge - 1 : 0;
    for (std::uint64_t d = 1; d <= ordinary; ++d) {
        const std::uint32_t parent =
            random.below(20) == 0 ? parents.back() : parents[random.low(parents.size(), 3)];
        std::string name = unique(childNames[parent], directoryName(random, d), d);
        PlannedDirectory directory;
        directory.path = plan[parent].path.empty() ? name : plan[parent].path + "/" + name;
        if (directory.path.size() > 3500) continue; // far below PATH_MAX, deep enough
        directory.mtime = oldest + static_cast<std::int64_t>(random.below(tenYears));
        parents.push_back(static_cast<std::uint32_t>(plan.size()));
        plan.push_back(std::move(directory));
        childNames.emplace_back();
    }
    static const char* const hugeNames[] = {
        "Maildir cur", "node_modules cache", "photos", "objects", "spool", "sessions"};
    std::vector<std::uint32_t> hugeDirectories;
    for (std::uint64_t h = 0; h < huge; ++h) {
        const std::uint32_t parent =
            parents[random.below(std::min<std::size_t>(parents.size(), 8))];
        std::string name =
            unique(childNames[parent], hugeNames[h % std::size(hugeNames)] + std::to_string(h), h);
        PlannedDirectory directory;
        directory.path = plan[parent].path.empty() ? name : plan[parent].path + "/" + name;
        directory.mtime = oldest + static_cast<std::int64_t>(random.below(tenYears));
        hugeDirectories.push_back(static_cast<std::uint32_t>(plan.size()));
        plan.push_back(std::move(directory));
    }
    std::vector<std::vector<std::string>> fileNames(plan.size());
    auto addFile = [&](std::uint32_t at, std::uint64_t n) {
        PlannedFile file;
        file.name = fileName(random, n);
        if (hugeDirectories.size() && at >= hugeDirectories.front()) {
            // a huge directory holds names of its own kind, all different
            file.name = "msg" + std::to_string(n) + (random.below(3) ? ".eml" : "");
            fileNames[at].clear();
        } else {
            file.name = unique(fileNames[at], file.name, n);
        }
        file.size = fileSize(random);
        file.mtime = oldest + static_cast<std::int64_t>(random.below(tenYears));
        file.mode = fileMode(random);
        const bool link = random.below(500) == 0;
        plan[at].files.push_back(std::move(file));
        if (link) {
            PlannedFile alias;
            alias.name = unique(fileNames[at], "link to " + plan[at].files.back().name, n);
            alias.link = true;
            plan[at].files.push_back(std::move(alias));
        }
    };
    const std::uint64_t inHuge = std::min(files, huge * hugeFiles);
    std::uint64_t n = 0;
    for (std::uint32_t at : hugeDirectories)
        for (std::uint64_t i = 0; i < hugeFiles && n < inHuge; ++i, ++n)
            addFile(at, n);
    for (; n < files; ++n)
        addFile(parents[random.below(parents.size())], n);
    return plan;
}

[[noreturn]] void failErrno(const std::string& what) {
    fail(what + ": " + std::strerror(errno));
}

void setTimes(int directoryFd, const char* name, std::int64_t mtime, int flags) {
    const timespec times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
    if (::utimensat(directoryFd, name, times, flags) != 0)
        failErrno(std::string("utimensat ") + name);
}

void makeFiles(const std::string& root, const PlannedDirectory& directory) {
    const std::string path = directory.path.empty() ? root : root + "/" + directory.path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) failErrno("open " + path);
    const PlannedFile* target = nullptr;
    for (const PlannedFile& file : directory.files) {
        if (file.link) {
            if (::symlinkat(target->name.c_str(), fd, file.name.c_str()) != 0)
                failErrno("symlink " + file.name);
            setTimes(fd, file.name.c_str(), file.mtime, AT_SYMLINK_NOFOLLOW);
            continue;
        }
        const int out =
            ::openat(fd, file.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, file.mode);
        if (out < 0) failErrno("create " + path + "/" + file.name);
        if (file.size > 0 && ::ftruncate(out, static_cast<off_t>(file.size)) != 0)
            failErrno("ftruncate");
        if (::fchmod(out, file.mode) != 0) failErrno("fchmod");
        const timespec times[2] = {{static_cast<time_t>(file.mtime), 0},
                                   {static_cast<time_t>(file.mtime), 0}};
        if (::futimens(out, times) != 0) failErrno("futimens");
        ::close(out);
        target = &file;
    }
    ::close(fd);
}

// Runs work(i) for i in [0, count) on up to eight threads, each taking the next i.
template <class Work> void inParallel(std::size_t count, Work work) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (unsigned t = 0; t < n; ++t)
        threads.emplace_back([&] {
            for (std::size_t i; (i = next++) < count;)
                work(i);
        });
    for (std::thread& thread : threads)
        thread.join();
}

int generate(const std::string& root, std::uint64_t seed, std::uint64_t files,
             std::uint64_t directories, std::uint64_t huge, std::uint64_t hugeFiles) {
    Clock::time_point start = Clock::now();
    const std::vector<PlannedDirectory> plan = planTree(seed, files, directories, huge, hugeFiles);
    if (::mkdir(root.c_str(), 0755) != 0) failErrno("mkdir " + root);
    std::uint64_t deep = 0, made = 0;
    for (std::size_t d = 1; d < plan.size(); ++d) {
        const std::string path = root + "/" + plan[d].path;
        if (::mkdir(path.c_str(), 0755) != 0) failErrno("mkdir " + path);
        // An 8.3 alias at most 12 characters, a name 8.3 already as long as it is.
        std::size_t dosLength = 3, component = 0;
        for (char c : plan[d].path + "/") {
            if (c != '/') {
                ++component;
                continue;
            }
            dosLength += std::min<std::size_t>(component, 12) + 1;
            component = 0;
        }
        deep += dosLength > 60;
    }
    inParallel(plan.size(), [&](std::size_t d) { makeFiles(root, plan[d]); });
    for (const PlannedDirectory& directory : plan)
        made += directory.files.size();
    // Dated last, deepest first, so that no later step changes them again.
    for (std::size_t d = plan.size(); d-- > 0;)
        setTimes(AT_FDCWD, (plan[d].path.empty() ? root : root + "/" + plan[d].path).c_str(),
                 plan[d].mtime ? plan[d].mtime : oldest + tenYears, 0);
    std::printf("%s: %llu entries (files and links) in %zu directories, %llu in %llu directories "
                "of %llu; about %llu directories with DOS paths over 60 characters; %.1f s\n",
                root.c_str(), static_cast<unsigned long long>(made), plan.size(),
                static_cast<unsigned long long>(std::min(files, huge * hugeFiles)),
                static_cast<unsigned long long>(huge), static_cast<unsigned long long>(hugeFiles),
                static_cast<unsigned long long>(deep), secondsSince(start));
    return 0;
}

// --- replicate --------------------------------------------------------------------------------

struct Entry {
    std::string path; // from the source's root
    struct stat st {};
    std::string target; // of a link
};

int replicate(const std::string& source, const std::string& root) {
    Clock::time_point start = Clock::now();
    static std::vector<Entry>* found;
    std::vector<Entry> entries;
    found = &entries;
    static std::size_t prefix;
    prefix = source.size();
    // nftw in FTW_PHYS | FTW_MOUNT: links not followed, other file systems not entered.
    if (::nftw(
            source.c_str(),
            [](const char* path, const struct stat* st, int kind, FTW*) {
                if (kind != FTW_F && kind != FTW_D && kind != FTW_SL && kind != FTW_SLN &&
                    kind != FTW_DP)
                    return 0;
                if (!S_ISDIR(st->st_mode) && !S_ISREG(st->st_mode) && !S_ISLNK(st->st_mode))
                    return 0;
                Entry entry;
                entry.path = path + prefix;
                entry.st = *st;
                if (S_ISLNK(st->st_mode)) {
                    char target[4096];
                    const ssize_t n = ::readlink(path, target, sizeof target - 1);
                    if (n < 0) return 0;
                    entry.target.assign(target, static_cast<std::size_t>(n));
                }
                found->push_back(std::move(entry));
                return 0;
            },
            64, FTW_PHYS | FTW_MOUNT) != 0)
        failErrno("walk " + source);
    if (::mkdir(root.c_str(), 0755) != 0) failErrno("mkdir " + root);
    std::uint64_t files = 0, links = 0, directories = 0;
    for (const Entry& entry : entries)
        if (S_ISDIR(entry.st.st_mode) && !entry.path.empty()) {
            const std::string path = root + entry.path;
            if (::mkdir(path.c_str(), 0755) != 0) failErrno("mkdir " + path);
        }
    inParallel(entries.size(), [&](std::size_t i) {
        const Entry& entry = entries[i];
        const std::string path = root + entry.path;
        if (S_ISLNK(entry.st.st_mode)) {
            if (::symlink(entry.target.c_str(), path.c_str()) != 0) failErrno("symlink " + path);
            setTimes(AT_FDCWD, path.c_str(), entry.st.st_mtime, AT_SYMLINK_NOFOLLOW);
        } else if (S_ISREG(entry.st.st_mode)) {
            const mode_t mode = entry.st.st_mode & 01777;
            const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (out < 0) failErrno("create " + path);
            if (entry.st.st_size > 0 && ::ftruncate(out, entry.st.st_size) != 0)
                failErrno("ftruncate " + path);
            if (::fchmod(out, mode) != 0) failErrno("fchmod " + path);
            const timespec times[2] = {entry.st.st_mtim, entry.st.st_mtim};
            if (::futimens(out, times) != 0) failErrno("futimens " + path);
            ::close(out);
        }
    });
    // Directories last, their modes and times as the source's: nftw listed each before what it
    // holds, so walked backwards every directory comes after everything below it.
    for (std::size_t i = entries.size(); i-- > 0;) {
        const Entry& entry = entries[i];
        if (S_ISREG(entry.st.st_mode)) ++files;
        if (S_ISLNK(entry.st.st_mode)) ++links;
        if (!S_ISDIR(entry.st.st_mode)) continue;
        ++directories;
        const std::string path = root + entry.path;
        if (::chmod(path.c_str(), entry.st.st_mode & 01777) != 0) failErrno("chmod " + path);
        const timespec times[2] = {entry.st.st_mtim, entry.st.st_mtim};
        if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) failErrno("utimensat " + path);
    }
    std::printf("%s: %llu files, %llu links, %llu directories of %s (sizes sparse); %.1f s\n",
                root.c_str(), static_cast<unsigned long long>(files),
                static_cast<unsigned long long>(links),
                static_cast<unsigned long long>(directories), source.c_str(), secondsSince(start));
    return 0;
}

[[noreturn]] void usage() {
    fail("usage: make_trees generate DIR [--seed N] [--files N] [--dirs N] [--huge N] "
         "[--huge-files N]\n       make_trees replicate SOURCE DIR");
}

} // namespace

int main(int argc, char** argv) {
    benchName = "make_trees";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc >= 3 && std::strcmp(argv[1], "generate") == 0) {
        std::uint64_t seed = 24, files = 1'000'000, directories = 60'000, huge = 3,
                      hugeFiles = 100'000;
        for (int i = 3; i < argc; ++i) {
            const std::string argument = argv[i];
            if (i + 1 >= argc) usage();
            const std::uint64_t value = std::strtoull(argv[++i], nullptr, 10);
            if (argument == "--seed")
                seed = value;
            else if (argument == "--files")
                files = value;
            else if (argument == "--dirs")
                directories = value;
            else if (argument == "--huge")
                huge = value;
            else if (argument == "--huge-files")
                hugeFiles = value;
            else
                usage();
        }
        return generate(argv[2], seed, files, directories, huge, hugeFiles);
    }
    if (argc == 4 && std::strcmp(argv[1], "replicate") == 0) {
        std::string source = argv[2];
        while (source.size() > 1 && source.back() == '/')
            source.pop_back();
        return replicate(source, argv[3]);
    }
    usage();
}
