// What a user runs, timed as whole processes on trees on disk, beside the tools a user would pick
// instead, in one run: the table of the README's performance section.
//
//   user_table [--trees DIR] [--runs N] [--cold-runs N] [--threads N] [--changes N]
//              [--cpus LIST] [--snt-threads N] [--snt PATH] [--only WORD]... [--limit SECONDS]
//              [TREE...]
//
// TREE names trees under --trees (default /work/trees: files-1m and usr-copy, made by
// make_trees; see its README there); a TREE with a slash is taken as it stands. Each tree is only
// read. On each, interleaved (each round in another order), --runs rounds (default 5) of:
//
//   floor, 1 thread / N threads   floor_walk: getdents64 + statx, what a tracker file records
//   find                          find TREE -printf '%s %T@ %m %p\n'
//   mtree -c                      mtree -c -k type,size,time,mode -p TREE
//   mtree -f                      mtree -f MANIFEST -k type,size,time,mode -p TREE, the
//                                 MANIFEST of mtree -c with the changes below made to it
//   snt /SCAN /QUIET              the daily job as cron runs it: no terminal
//   snt /SCAN                     the same on a terminal, its progress window shown
//   menu D                        Determine Drive Changes from the main menu on a terminal: the
//                                 Enter that accepts the dialog, Enter on the pick of the tracker
//                                 file, the scan, the sort and the report, to the printer choice
//   two-file report               the same dialog with N to "Scan the drives now?": the tracker
//                                 file with the changes compared with a fresh one of the tree, no
//                                 scan: the report's own time, from the Enter on the second pick
//
// The changes (default 1,000) are made to the older state, never to the tree: the tracker file
// that menu D compares with, and mtree's manifest, have a quarter of their files removed
// (new on disk), a quarter dated two seconds later, a quarter one byte larger, and a quarter of
// files added that the tree does not hold (missing on disk). The report must list them all.
//
// The terminal is a pseudo-terminal of this program's, 80 x 25, that says it shows 24-bit colour
// (TERM=xterm-256color, COLORTERM=truecolor) and reads everything at once: a fast terminal,
// whose own drawing costs nothing here. For every row: the median wall time (for menu D and the
// two-file report the user's wait as above, else the whole process), CPU time (user + system of
// the whole process) and peak memory (ru_maxrss), then the ratios. Then, where the host lets it
// drop its caches (root, /proc/sys/vm/drop_caches), --cold-runs rounds (default 3; 0: none) of
// the floors, find and snt /SCAN /QUIET with the caches dropped before each run.
//
// A program that takes longer than --limit seconds (default 60) is stopped and not run again
// (snt on the terminal is waited for: its screens are):
// its figures are then lower bounds, marked ">" (mtree -f, whose look-up of each file's entry
// grows with the size of its directory, takes many minutes on a directory of 100,000 files).
// --only WORD keeps the rows whose names hold WORD (and the floors).
//
// --threads is the floor's N (default: as many threads as snt's read-ahead takes, the processors
// this process may use, at most 8). --cpus runs every program under taskset -c LIST, as a user
// on a small machine would run it. --snt-threads sets SNT_THREADS for snt (the machine setting of
// how many read-ahead workers a scan takes, 0 = none; a build without it ignores it).

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_common.h"
#include "pty_session.h"

namespace {

using namespace bench;

struct Options {
    std::string trees = "/work/trees";
    std::vector<std::string> names;
    int runs = 5, coldRuns = 3;
    unsigned threads = 0;
    std::uint32_t changes = 1000;
    std::string cpus, sntThreads, snt, self;
    std::vector<std::string> only; // rows whose names hold one of these words; empty: all
};

// One run of one row.
struct Sample {
    double wall = 0, cpu = 0;
    long peakKiB = 0;
    bool stopped = false; // stopped at the time limit: wall and CPU are lower bounds
};

std::string programDirectory() {
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) fail("cannot find this program");
    self[length] = 0;
    return std::filesystem::path(self).parent_path().string();
}

unsigned usableProcessors() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(CPU_COUNT(&set));
}

// Every program timed is started by a launcher: this program again, small, with --launch. A
// child's peak memory (ru_maxrss) counts the memory of the process it was forked from, so a
// program forked straight from this one, which holds a changed tracker file and mtree's
// manifest, would seem to take that too.
std::string launcherPath;
std::string launchResultPath;
std::string timeLimit = "60"; // seconds a program may take before it is stopped

// `limited`: stopped at the time limit (the timed runs), else waited for however long it takes
// (what the runs need made first: a tracker file, mtree's manifest).
std::vector<std::string> launched(std::vector<std::string> arguments, bool limited = true) {
    arguments.insert(arguments.begin(),
                     {launcherPath, "--launch", launchResultPath, limited ? timeLimit : "0", "--"});
    return arguments;
}

// The launcher: runs the program, waits for it (at most LIMIT seconds: then it is killed),
// writes its wall time, CPU time, peak memory, exit code and whether it was stopped to RESULT,
// and ends with its exit code.
int launch(int argc, char** argv) {
    if (argc < 6 || std::strcmp(argv[4], "--") != 0) return 125;
    const int limitMs = std::atoi(argv[3]) * 1000;
    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child < 0) return 125;
    if (child == 0) {
        ::execvp(argv[5], argv + 5);
        ::_exit(127);
    }
    bool stopped = false;
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (handle >= 0) {
        pollfd ended{handle, POLLIN, 0};
        if (::poll(&ended, 1, limitMs > 0 ? limitMs : -1) == 0) {
            ::kill(child, SIGKILL);
            stopped = true;
        }
        ::close(handle);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) return 125;
    const double wall = secondsSince(start);
    const Usage used = usageOf(status, usage);
    std::FILE* result = std::fopen(argv[2], "w");
    if (result == nullptr) return 125;
    std::fprintf(result, "%.6f %.6f %ld %d %d\n", wall, used.cpuSeconds, used.peakKiB,
                 used.exitCode, stopped ? 1 : 0);
    std::fclose(result);
    return stopped ? 124 : used.exitCode < 0 ? 128 : used.exitCode;
}

// What the launcher wrote.
Sample launchResult(int& exitCode) {
    Sample sample;
    int stopped = 0;
    std::FILE* result = std::fopen(launchResultPath.c_str(), "r");
    if (result == nullptr || std::fscanf(result, "%lf %lf %ld %d %d", &sample.wall, &sample.cpu,
                                         &sample.peakKiB, &exitCode, &stopped) != 5)
        fail("the launcher left no result");
    sample.stopped = stopped != 0;
    if (sample.stopped) exitCode = 0; // not a failure: the row says it
    std::fclose(result);
    std::remove(launchResultPath.c_str());
    return sample;
}

// Runs a program to its end in `directory` with `environment`, its output to `output`.
Sample runProcess(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment, const std::string& directory,
                  const std::string& output, int* exitCode = nullptr, bool limited = true) {
    const std::vector<std::string> command = launched(arguments, limited);
    std::vector<char*> argv = execStrings(command), envp = execStrings(environment);
    const pid_t child = ::fork();
    if (child < 0) fail("fork");
    if (child == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int error = ::open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || error < 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(error, 2);
        ::setsid(); // no controlling terminal, as under cron
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    int code = 0;
    const Sample sample = launchResult(code);
    if (exitCode != nullptr)
        *exitCode = code;
    else if (code != 0)
        fail(arguments[0] + " failed (exit code " + std::to_string(code) + ")");
    return sample;
}

// --- the PCs: a tracker directory and a configuration each ------------------------------------

struct Pc {
    std::string directory; // drive D:, the current directory
    std::string trackers;  // its tracker directory on the host
    std::vector<std::string> environment;
};

void writeConfiguration(const std::string& path, const std::string& pcName) {
    static constexpr std::size_t lengths[] = {36, 36, 9, 13, 36, 36, 2, 3, 2, 2, 2, 2};
    // scan directory, report directory, PC name, viewer (none), include, exclude (D: itself),
    // detailed, page length, modified, new, missing, attributes
    const std::string texts[] = {"D:\\SNT", "D:\\", pcName, "",  "",  "D",
                                 "Y",       "59",   "Y",    "Y", "Y", "Y"};
    std::string record;
    for (std::size_t f = 0; f < std::size(lengths); ++f)
        record += texts[f] + std::string(lengths[f] - texts[f].size(), '\0');
    std::ofstream(path, std::ios::binary) << record;
}

Pc makePc(const std::string& work, const std::string& tree, const std::string& name,
          const Options& options) {
    Pc pc;
    pc.directory = work + "/" + name;
    pc.trackers = pc.directory + "/SNT/" + name;
    std::filesystem::create_directories(pc.trackers);
    std::filesystem::create_directories(work + "/home");
    std::filesystem::create_directories(work + "/config");
    writeConfiguration(pc.directory + "/SNT.CFG", name);
    pc.environment = {"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin"),
                      "HOME=" + work,
                      "XDG_DATA_HOME=" + work + "/home",
                      "XDG_CONFIG_HOME=" + work + "/config",
                      "SNT_PATH=",
                      "SNT_DRIVES=C=" + tree + ";D=" + pc.directory,
                      "TERM=xterm-256color",
                      "COLORTERM=truecolor",
                      "LANG=C.UTF-8"};
    if (!options.sntThreads.empty()) pc.environment.push_back("SNT_THREADS=" + options.sntThreads);
    return pc;
}

std::vector<std::string> withCpus(const Options& options, std::vector<std::string> arguments) {
    if (options.cpus.empty()) return arguments;
    arguments.insert(arguments.begin(), {"taskset", "-c", options.cpus});
    return arguments;
}

void removeTrackers(const Pc& pc) {
    for (const auto& entry : std::filesystem::directory_iterator(pc.trackers))
        std::filesystem::remove(entry.path());
    std::filesystem::remove(pc.directory + "/HARDDRIV.RPT");
}

// --- the changes, made to the older state ---------------------------------------------------

constexpr std::size_t directoryLine = 82, fileLine = 26;

struct ChangeCounts {
    std::uint32_t removed = 0, redated = 0, resized = 0, added = 0;
};

bool fileEntryBefore(const std::string& a, const std::string& b) {
    const int names = std::memcmp(a.data(), b.data(), 12);
    if (names != 0) return names < 0;
    const unsigned pa = static_cast<unsigned char>(a[12]) | static_cast<unsigned char>(a[13]) << 8;
    const unsigned pb = static_cast<unsigned char>(b[12]) | static_cast<unsigned char>(b[13]) << 8;
    if (pa != pb) return pa < pb;
    return std::memcmp(a.data() + 14, b.data() + 14, 10) < 0;
}

// The tracker file at `from`, changed, written to `to`: every change spread over the file section.
ChangeCounts changeTrackerFile(const std::string& from, const std::string& to,
                               std::uint32_t changes) {
    std::ifstream in(from, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = 0;
    while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) != 0xFF)
        at += directoryLine;
    const std::size_t directories = at / directoryLine;
    const std::string head = bytes.substr(0, at + 2);
    std::vector<std::string> files;
    for (std::size_t line = at + 2; line + fileLine <= bytes.size(); line += fileLine)
        files.push_back(bytes.substr(line, fileLine));
    const std::uint32_t quarter = changes / 4;
    if (files.size() < 4 * static_cast<std::size_t>(quarter) + 1) fail("too few files to change");
    const std::size_t step = files.size() / (3 * quarter + 1);
    ChangeCounts counts;
    std::vector<bool> remove(files.size(), false);
    for (std::uint32_t i = 0; i < 3 * quarter; ++i) {
        std::string& entry = files[step / 2 + i * step];
        if (i % 3 == 0) {
            remove[step / 2 + i * step] = true;
            ++counts.removed;
        } else if (i % 3 == 1) {
            auto& low = reinterpret_cast<unsigned char&>(entry[15]);
            low = static_cast<unsigned char>((low & 0xE0) |
                                             ((low & 0x1F) == 29 ? 28 : (low & 0x1F) + 1));
            ++counts.redated;
        } else {
            for (int b = 19; b < 23 && ++reinterpret_cast<unsigned char&>(entry[b]) == 0; ++b) {
            }
            ++counts.resized;
        }
    }
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!remove[i]) kept.push_back(std::move(files[i]));
    for (std::uint32_t i = 0;
         counts.removed + counts.redated + counts.resized + counts.added < changes;
         ++i, ++counts.added) {
        char name[13];
        std::snprintf(name, sizeof name, "GONE%04u.DAT", i % 10000);
        std::string entry = kept[i * 7 % kept.size()]; // its date and attributes
        std::memcpy(entry.data(), name, 12);
        const unsigned position = 1 + i * 31 % directories;
        entry[12] = static_cast<char>(position & 0xFF);
        entry[13] = static_cast<char>(position >> 8);
        kept.push_back(entry);
    }
    std::sort(kept.begin(), kept.end(), fileEntryBefore);
    std::ofstream out(to, std::ios::binary);
    out << head;
    for (const std::string& entry : kept)
        out << entry;
    if (!out) fail("cannot write " + to);
    return counts;
}

// mtree's manifest changed the same way: a file's line (with its continuation) dropped,
// its time or size changed, or a line of a file the tree does not hold added.
ChangeCounts changeManifest(const std::string& from, const std::string& to, std::uint32_t changes) {
    std::ifstream in(from);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::vector<std::size_t> files; // the first line of each file's entry
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.size() < 5 || line.compare(0, 4, "    ") != 0 || line[4] == ' ') continue;
        std::string entry = line;
        if (line.back() == '\\' && i + 1 < lines.size()) entry += lines[i + 1];
        if (entry.find("size=") != std::string::npos && entry.find("type=") == std::string::npos)
            files.push_back(i);
    }
    const std::uint32_t quarter = changes / 4;
    if (files.size() < 4 * static_cast<std::size_t>(quarter) + 1) fail("too few files to change");
    const std::size_t step = files.size() / (3 * quarter + 1);
    ChangeCounts counts;
    std::vector<bool> drop(lines.size(), false);
    std::map<std::size_t, std::string> addAfter;
    auto change = [&](std::size_t first, const char* key, auto edit) {
        for (std::size_t l = first; l <= first + 1 && l < lines.size(); ++l) {
            const std::size_t at = lines[l].find(key);
            if (at == std::string::npos) continue;
            const std::size_t value = at + std::strlen(key);
            const std::size_t end = lines[l].find_first_of(". ", value);
            const long long number = std::stoll(lines[l].substr(value, end - value));
            lines[l].replace(value, end - value, std::to_string(edit(number)));
            return;
        }
    };
    for (std::uint32_t i = 0; i < 3 * quarter; ++i) {
        const std::size_t first = files[step / 2 + i * step];
        if (i % 3 == 0) {
            drop[first] = true;
            if (lines[first].back() == '\\') drop[first + 1] = true;
            ++counts.removed;
        } else if (i % 3 == 1) {
            change(first, "time=", [](long long t) { return t + 2; });
            ++counts.redated;
        } else {
            change(first, "size=", [](long long s) { return s + 1; });
            ++counts.resized;
        }
    }
    for (std::uint32_t i = 0;
         counts.removed + counts.redated + counts.resized + counts.added < changes;
         ++i, ++counts.added) {
        std::size_t after = files[(i * 7919 + 3) % files.size()];
        if (lines[after].back() == '\\') ++after;
        addAfter[after] += "\n    gone" + std::to_string(i) + ".dat size=1 time=1500000000.0";
    }
    std::ofstream out(to);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!drop[i]) out << lines[i];
        if (addAfter.count(i)) out << addAfter[i];
        if (!drop[i] || addAfter.count(i)) out << '\n';
    }
    return counts;
}

// --- the rows -------------------------------------------------------------------------------

// The screens the user waits for, by words of theirs that reach the terminal in one piece.
constexpr std::string_view mainMenu = "Esc or X leaves", dialog = "Scan directory of the tracker",
                           pickList = "Compare With", secondPick = "Pick",
                           printerChoice = "No Printing - Continue", leave = "Leave";

// Types a key and waits until the program has drawn its answer (a field's cursor moved, a
// highlight) and has been quiet for a moment: by then its next key read has begun, which drops
// keys typed before it. A key that brought nothing at all is typed again.
std::size_t typeAndSettle(PtySession& session, std::string_view key) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::size_t before = session.outputSize();
        session.type(key);
        // An empty text: any byte after `before`.
        if (session.waitUpTo("", before + 1, std::chrono::seconds(2)) == std::string::npos)
            continue;
        session.settle(std::chrono::milliseconds(80));
        return session.outputSize();
    }
    const std::string& shown = session.output();
    fail("the program does not answer the key " + std::string(key == "\x1b" ? "Esc" : key) +
         "; the end of its output:\n" +
         shown.substr(shown.size() > 1500 ? shown.size() - 1500 : 0));
}

// Escape on the printer choice, then X and Enter on the main menu and Y to the question: typed
// again should a key have come before its key read.
void leaveProgram(PtySession& session) {
    std::size_t at = typeAndSettle(session, "\x1b");
    for (int attempt = 0;; ++attempt) {
        if (attempt == 10) fail("the program would not be left");
        session.type("X"); // on the menu as it comes back it may move nothing
        session.settle(std::chrono::milliseconds(80));
        at = session.outputSize();
        session.type("\r");
        const std::size_t asked = session.waitUpTo(leave, at, std::chrono::seconds(2));
        if (asked == std::string::npos) continue;
        at = asked;
        break;
    }
    session.type("Y");
    // The answer field may want Enter after the letter.
    session.waitUpTo("\x01never", at, std::chrono::seconds(2));
    if (session.running()) session.type("\r");
}

struct Interactive {
    std::string snt;
    Options options;

    // The main menu, D, the dialog's fields by Enter; `twoFiles` answers N to the scan.
    Sample menuD(const Pc& pc, bool twoFiles) const {
        std::filesystem::remove(pc.directory + "/HARDDRIV.RPT");
        PtySession session(launched(withCpus(options, {snt}), false), pc.environment, pc.directory);
        std::size_t at = session.waitFor(mainMenu);
        session.settle(std::chrono::milliseconds(80));
        at = typeAndSettle(session, "D");
        session.type("\r");
        at = session.waitFor(dialog, at);
        session.settle(std::chrono::milliseconds(80));
        for (int field = 1; field <= 6; ++field)
            at = typeAndSettle(session, twoFiles && field == 4 ? "N" : "\r");
        Clock::time_point accepted = Clock::now();
        session.type("\r"); // the last field: the dialog is accepted
        at = session.waitFor(pickList, at);
        session.settle(std::chrono::milliseconds(80));
        if (twoFiles) {
            session.type("\r");
            at = session.waitFor(secondPick, at);
            session.settle(std::chrono::milliseconds(80));
            at = typeAndSettle(session, "\x1b[B"); // the second file: the fresh one
            accepted = Clock::now();
        }
        session.type("\r");
        at = session.waitFor(printerChoice, at);
        const double waited = secondsSince(accepted);
        leaveProgram(session);
        double wall = 0;
        session.finish(wall);
        int exitCode = 0;
        Sample sample = launchResult(exitCode);
        if (exitCode != 0) fail("snt ended with " + std::to_string(exitCode));
        sample.wall = waited;
        return sample;
    }

    Sample scanOnTerminal(const Pc& pc) const {
        removeTrackers(pc);
        PtySession session(launched(withCpus(options, {snt, "/SCAN"}), false), pc.environment,
                           pc.directory);
        double wall = 0;
        session.finish(wall);
        int exitCode = 0;
        const Sample sample = launchResult(exitCode);
        if (exitCode != 0) fail("snt /SCAN ended with " + std::to_string(exitCode));
        return sample;
    }
};

// Counts of the report's lines that name a file added to the older state (missing on disk).
std::uint32_t missingInReport(const Pc& pc) {
    std::ifstream in(pc.directory + "/HARDDRIV.RPT", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::uint32_t count = 0;
    for (std::size_t at = 0; (at = text.find("GONE", at)) != std::string::npos; ++at)
        ++count;
    return count;
}

struct Row {
    std::string name;
    std::function<Sample()> run;
    std::vector<Sample> samples;
    double median(double Sample::*field) const {
        std::vector<double> values;
        for (const Sample& sample : samples)
            values.push_back(sample.*field);
        return bench::median(values);
    }
    bool stopped() const {
        return std::any_of(samples.begin(), samples.end(),
                           [](const Sample& sample) { return sample.stopped; });
    }
    double peakMiB() const {
        std::vector<double> values;
        for (const Sample& sample : samples)
            values.push_back(static_cast<double>(sample.peakKiB) / 1024);
        return bench::median(values);
    }
};

bool canDropCaches() {
    return ::geteuid() == 0 && ::access("/proc/sys/vm/drop_caches", W_OK) == 0;
}

void dropCaches() {
    ::sync();
    std::ofstream("/proc/sys/vm/drop_caches") << "3\n";
}

// Each round in another order, so that no row always follows the same one.
void runRounds(std::vector<Row>& rows, int rounds, bool cold) {
    for (int r = 0; r < rounds; ++r)
        for (std::size_t k = 0; k < rows.size(); ++k) {
            Row& row = rows[(k + static_cast<std::size_t>(r)) % rows.size()];
            // A program stopped at the time limit once is not run again: it would be again.
            if (row.stopped()) {
                row.samples.push_back(row.samples.back());
                continue;
            }
            if (cold) dropCaches();
            row.samples.push_back(row.run());
        }
}

const Row& rowNamed(const std::vector<Row>& rows, const std::string& name) {
    for (const Row& row : rows)
        if (row.name == name) return row;
    fail("no row " + name);
}

void printRows(const std::vector<Row>& rows, const std::string& one, const std::string& many) {
    const double floorOne = rowNamed(rows, one).median(&Sample::wall);
    const double floorMany = rowNamed(rows, many).median(&Sample::wall);
    std::printf("  %-34s %9s %9s %9s %9s %9s\n", "", "wall s", "CPU s", "peak MiB", "/floor 1",
                "/floor N");
    for (const Row& row : rows) {
        const double wall = row.median(&Sample::wall);
        const char* over = row.stopped() ? ">" : " ";
        std::printf("  %-34s %s%8.3f %s%8.3f %9.1f %s%8.2f %s%8.2f\n", row.name.c_str(), over, wall,
                    over, row.median(&Sample::cpu), row.peakMiB(), over, wall / floorOne, over,
                    wall / floorMany);
    }
    for (const Row& row : rows)
        if (row.stopped())
            std::printf("  (%s was stopped at the limit of %s s: its figures are lower bounds)\n",
                        row.name.c_str(), timeLimit.c_str());
}

// The ratios the goals are set in, each where its rows were run.
void printRatios(const std::vector<Row>& rows, const std::string& one, const std::string& many,
                 const std::string& threads) {
    auto has = [&](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (std::none_of(rows.begin(), rows.end(),
                             [&](const Row& row) { return row.name == name; }))
                return false;
        return true;
    };
    auto wall = [&](const std::string& name) { return rowNamed(rows, name).median(&Sample::wall); };
    auto cpu = [&](const std::string& name) { return rowNamed(rows, name).median(&Sample::cpu); };
    const char* quiet = "snt /SCAN /QUIET";
    const char* window = "snt /SCAN, progress window";
    const char* menu = "menu D: dialog Enter to printer";
    const char* report = "two-file report: Enter to printer";
    const char* mtree = "mtree -f (the changes)";
    if (has({quiet, window}))
        std::printf("  snt /SCAN with its window / without: wall %.2fx, CPU %.2fx (goal: at most "
                    "1.10x)\n",
                    wall(window) / wall(quiet), cpu(window) / cpu(quiet));
    if (has({quiet, menu, report}))
        std::printf("  menu D / (snt /SCAN /QUIET + the two-file report): %.3f / (%.3f + %.3f) = "
                    "%.2fx (goal: at most 1.3x); CPU %.3f s against %.3f + %.3f s\n",
                    wall(menu), wall(quiet), wall(report),
                    wall(menu) / (wall(quiet) + wall(report)), cpu(menu), cpu(quiet), cpu(report));
    if (has({menu, mtree}))
        std::printf("  mtree -f / menu D: %s%.2fx (goal: at least 4x)\n",
                    rowNamed(rows, mtree).stopped() ? "more than " : "", wall(mtree) / wall(menu));
    if (has({quiet, "find -printf"}))
        std::printf("  snt /SCAN /QUIET / floor: %.2fx one thread, %.2fx %s threads; find / snt "
                    "/SCAN /QUIET: %.2fx\n",
                    wall(quiet) / wall(one), wall(quiet) / wall(many), threads.c_str(),
                    wall("find -printf") / wall(quiet));
}

void measureTree(const Options& options, const std::string& tree, const std::string& label) {
    char pattern[] = "/tmp/snt-user-table-XXXXXX"; // on the disk, as the tracker files are
    if (::mkdtemp(pattern) == nullptr) fail("mkdtemp");
    const std::string work = pattern;
    workToRemove = work;
    launchResultPath = work + "/launch.result";
    const Pc scan = makePc(work, tree, "SCAN", options);
    const Pc menu = makePc(work, tree, "MENUD", options);
    const Pc two = makePc(work, tree, "TWO", options);
    const Interactive interactive{options.snt, options};
    const std::string threads = std::to_string(options.threads);

    // The counts, and a warm cache.
    const std::string floorOutput = work + "/floor.out";
    runProcess({options.self + "/floor_walk", tree}, scan.environment, work, floorOutput, nullptr,
               false);
    std::ifstream floorText(floorOutput);
    std::string counts;
    std::getline(floorText, counts);
    std::printf("\n%s (%s): %s\n", label.c_str(), tree.c_str(), counts.c_str());

    // The older state: a tracker file of the tree and mtree's manifest, changed.
    runProcess(withCpus(options, {options.snt, "/SCAN", "/QUIET"}), scan.environment,
               scan.directory, "/dev/null", nullptr, false);
    const auto fresh = std::filesystem::directory_iterator(scan.trackers)->path();
    const ChangeCounts changed =
        changeTrackerFile(fresh, menu.trackers + "/D991231A.SNT", options.changes);
    std::filesystem::copy_file(menu.trackers + "/D991231A.SNT", two.trackers + "/D991231A.SNT");
    std::filesystem::copy_file(fresh, two.trackers + "/D000101A.SNT");
    const std::string manifest = work + "/tree.mtree", changedManifest = work + "/changed.mtree";
    const std::vector<std::string> mtreeKeys = {"-k", "type,size,time,mode", "-p", tree};
    std::vector<std::string> mtreeCreate = {"mtree", "-c"};
    mtreeCreate.insert(mtreeCreate.end(), mtreeKeys.begin(), mtreeKeys.end());
    runProcess(withCpus(options, mtreeCreate), scan.environment, work, manifest, nullptr, false);
    changeManifest(manifest, changedManifest, options.changes);
    std::printf("  changes to the older state: %u files gone from it, %u dated later, %u larger, "
                "%u added\n",
                changed.removed, changed.redated, changed.resized, changed.added);

    std::vector<std::string> mtreeCheck = {"mtree", "-f", changedManifest};
    mtreeCheck.insert(mtreeCheck.end(), mtreeKeys.begin(), mtreeKeys.end());
    const std::vector<std::string> find = {"find", tree, "-printf", "%s %T@ %m %p\n"};
    auto process = [&](std::vector<std::string> arguments, const Pc& pc, bool differences = false) {
        return [arguments, &pc, &options, work, differences] {
            int exitCode = 0;
            Sample sample = runProcess(withCpus(options, arguments), pc.environment, pc.directory,
                                       work + "/out", &exitCode);
            if (exitCode != 0 && !(differences && exitCode == 2))
                fail(arguments[0] + " failed (exit code " + std::to_string(exitCode) + ")");
            return sample;
        };
    };
    auto quiet = [&] {
        removeTrackers(scan);
        return process({options.snt, "/SCAN", "/QUIET"}, scan)();
    };
    auto checkReport = [&](const Pc& pc, bool twoFiles) {
        return [&interactive, &pc, twoFiles, changed] {
            Sample sample = interactive.menuD(pc, twoFiles);
            if (missingInReport(pc) != changed.added)
                fail("the report names " + std::to_string(missingInReport(pc)) +
                     " of the files added, not " + std::to_string(changed.added));
            return sample;
        };
    };
    const std::string one = "floor, 1 thread", many = "floor, " + threads + " threads";
    std::vector<Row> rows = {
        {one, process({options.self + "/floor_walk", tree}, scan), {}},
        {many, process({options.self + "/floor_walk", "--threads", threads, tree}, scan), {}},
        {"find -printf", process(find, scan), {}},
        {"mtree -c", process(mtreeCreate, scan), {}},
        {"mtree -f (the changes)", process(mtreeCheck, scan, true), {}},
        {"snt /SCAN /QUIET", quiet, {}},
        {"snt /SCAN, progress window", [&] { return interactive.scanOnTerminal(scan); }, {}},
        {"menu D: dialog Enter to printer", checkReport(menu, false), {}},
        {"two-file report: Enter to printer", checkReport(two, true), {}},
    };
    if (!options.only.empty()) {
        std::vector<Row> chosen;
        for (Row& row : rows)
            for (const std::string& word : options.only)
                if (row.name.find(word) != std::string::npos || row.name == one ||
                    row.name == many) {
                    chosen.push_back(std::move(row));
                    break;
                }
        rows = std::move(chosen);
    }
    runRounds(rows, options.runs, false);
    std::printf("  warm cache, medians of %d interleaved runs:\n", options.runs);
    printRows(rows, one, many);

    printRatios(rows, one, many, threads);

    if (options.coldRuns > 0 && canDropCaches()) {
        std::vector<Row> cold = {
            {one, process({options.self + "/floor_walk", tree}, scan), {}},
            {many, process({options.self + "/floor_walk", "--threads", threads, tree}, scan), {}},
            {"find -printf", process(find, scan), {}},
            {"snt /SCAN /QUIET", quiet, {}},
        };
        runRounds(cold, options.coldRuns, true);
        std::printf("  cold cache (caches dropped before each run), medians of %d interleaved "
                    "runs:\n",
                    options.coldRuns);
        printRows(cold, one, many);
    } else if (options.coldRuns > 0) {
        std::printf("  cold cache: not measured (this host does not let the benchmark drop its "
                    "caches: it needs root and a writable /proc/sys/vm/drop_caches)\n");
    }
    std::filesystem::remove_all(work);
    workToRemove.clear();
}

std::string firstLine(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, key.size(), key) == 0) {
            const std::size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    return "?";
}

// The machine: processors, their model, the disk under the trees, the load.
void printMachine(const Options& options) {
    std::string device = "?", rotational = "?";
    struct stat st {};
    if (::stat(options.trees.c_str(), &st) == 0) {
        const std::string block = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                                  std::to_string(minor(st.st_dev));
        std::error_code ignored;
        device = std::filesystem::canonical(block, ignored).filename().string();
        std::ifstream rot("/sys/block/" + device + "/queue/rotational");
        std::getline(rot, rotational);
    }
    struct statfs fs {};
    ::statfs(options.trees.c_str(), &fs);
    const char* type = fs.f_type == 0xEF53 ? "ext4" : fs.f_type == 0x01021994 ? "tmpfs" : "other";
    double load[3] = {};
    ::getloadavg(load, 3);
    std::printf("machine: %u processors usable (nproc), %s; trees on %s (%s, %s), load average "
                "%.2f %.2f %.2f\n",
                usableProcessors(), firstLine("/proc/cpuinfo", "model name").c_str(),
                device.c_str(), type,
                rotational == "1"   ? "reported rotational (a virtual disk reports so)"
                : rotational == "0" ? "solid state"
                                    : "kind unknown",
                load[0], load[1], load[2]);
    if (!options.cpus.empty())
        std::printf("every program runs under taskset -c %s\n", options.cpus.c_str());
    if (!options.sntThreads.empty())
        std::printf("snt runs with SNT_THREADS=%s\n", options.sntThreads.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--launch") == 0) return launch(argc, argv);
    benchName = "user_table";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options options;
    options.self = programDirectory();
    launcherPath = options.self + "/user_table";
    options.snt = options.self + "/../snt";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&] {
            if (i + 1 >= argc) fail("a value is missing after " + argument);
            return std::string(argv[++i]);
        };
        if (argument == "--trees")
            options.trees = value();
        else if (argument == "--runs")
            options.runs = std::max(1, std::stoi(value()));
        else if (argument == "--cold-runs")
            options.coldRuns = std::max(0, std::stoi(value()));
        else if (argument == "--threads")
            options.threads = static_cast<unsigned>(std::stoul(value()));
        else if (argument == "--changes")
            options.changes = static_cast<std::uint32_t>(std::stoul(value()));
        else if (argument == "--cpus")
            options.cpus = value();
        else if (argument == "--snt-threads")
            options.sntThreads = value();
        else if (argument == "--snt")
            options.snt = value();
        else if (argument == "--only")
            options.only.push_back(value());
        else if (argument == "--limit")
            timeLimit = std::to_string(std::max(1, std::stoi(value())));
        else if (!argument.empty() && argument[0] == '-')
            fail("usage: user_table [--trees DIR] [--runs N] [--cold-runs N] [--threads N] "
                 "[--changes N] [--cpus LIST] [--snt-threads N] [--snt PATH] [--only WORD]... "
                 "[--limit SECONDS] "
                 "[TREE...]");
        else
            options.names.push_back(argument);
    }
    if (options.changes < 4) fail("at least 4 changes");
    options.snt = std::filesystem::weakly_canonical(options.snt).string();
    if (::access(options.snt.c_str(), X_OK) != 0)
        fail("no snt at " + options.snt + " (build first)");
    if (options.threads == 0) options.threads = std::clamp(usableProcessors(), 1u, 8u);
    if (options.names.empty()) options.names = {"files-1m", "usr-copy"};
    const Clock::time_point start = Clock::now();
    printMachine(options);
    for (const std::string& name : options.names) {
        const std::string tree =
            name.find('/') != std::string::npos ? name : options.trees + "/" + name;
        if (!std::filesystem::is_directory(tree))
            fail(tree + " is not there (bench/make_trees.cpp says how to make it)");
        measureTree(options, tree, std::filesystem::path(tree).filename().string());
    }
    std::printf("\nthe whole table in %.0f s\n", secondsSince(start));
    return 0;
}
